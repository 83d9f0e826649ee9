import QtQuick
import Qt5Compat.GraphicalEffects
import Theme
import VXBasicComponents

// Pan-tilt control: a knob that sends speeds every 100 ms while held, over a
// direction ring for single steps and held moves.
Item {
    id: root

    property real pWidth: 160
    property real pHeight: 160
    property real maxJoyDistance: 62
    property real joySize: 36
    property real baseSpeed: 30
    property real inputEnabledOpacity: 0.5
    property color boundaryRingColor: Color.neutral.fill.c9
    property color joyStickColor: Color.ext.joystickCenterBg
    property bool longPressActive: false
    readonly property int topDirect: 0
    readonly property int downDirect: 1
    readonly property int leftDirect: 2
    readonly property int rightDirect: 3
    // Accepted; no effect.
    property real dotSize: 4
    property real clickAreaSize: 16
    property real buttonMargin: 28

    signal manualControl(real hSpeed, real vSpeed, real fSpeed)
    signal buttonControl(int direction, bool isLongPress)
    signal positionReset()

    // The knob's offset from the centre.
    property real offsetX_: 0
    property real offsetY_: 0
    property bool dragging_: false
    property point pressOrigin_: Qt.point(0, 0)
    readonly property alias tickTimer_: tickTimer
    readonly property alias returnAnimation_: returnAnimation
    // The ring's segments (up, right, down, left) as direction codes.
    readonly property var segmentCodes_: [topDirect, rightDirect, downDirect, leftDirect]

    // The speeds sent for a knob offset: right gives a negative horizontal
    // speed, up a positive vertical one.
    function speedsFor(x, y) {
        const r = Math.min(Math.sqrt(x * x + y * y), 62)
        const a = Math.atan2(-y, x)
        const ratio = r / 62
        const h = baseSpeed * Math.cos(a) * ratio
        const v = baseSpeed * Math.sin(a) * ratio
        const round2 = value => Math.round(value * 100) / 100
        return { h: round2(-h) + 0, v: round2(v) + 0 }
    }

    // Each axis within ±62 px, then back onto the circle of the maximum
    // distance.
    function placeKnob_(x, y) {
        x = Math.max(-62, Math.min(62, x))
        y = Math.max(-62, Math.min(62, y))
        const d = Math.sqrt(x * x + y * y)
        if (d > maxJoyDistance && d > 0) {
            x = x * maxJoyDistance / d
            y = y * maxJoyDistance / d
        }
        offsetX_ = x
        offsetY_ = y
    }

    function endDrag_() {
        if (!dragging_)
            return
        dragging_ = false
        longPressActive = false
        tickTimer.stop()
        manualControl(0, 0, 0)
        returnAnimation.restart()
    }

    onEnabledChanged: {
        if (!enabled)
            endDrag_()
    }

    width: pWidth
    height: pHeight
    implicitWidth: pWidth
    implicitHeight: pHeight

    Accessible.role: Accessible.Slider
    Accessible.name: objectName

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.boundaryRingColor
        opacity: root.enabled ? 1 : root.inputEnabledOpacity
    }

    VXRingControl {
        id: ring
        objectName: root.objectName !== "" ? root.objectName + "_ring" : ""
        anchors.centerIn: parent
        outerRadius: 80
        innerRadius: 20
        onSegmentClicked: function(segment) {
            if (segment >= 0)
                root.buttonControl(root.segmentCodes_[segment], false)
        }
        onSegmentLongPress: function(segment) {
            if (segment >= 0)
                root.buttonControl(root.segmentCodes_[segment], true)
        }
    }

    Rectangle {
        id: knob
        objectName: root.objectName !== "" ? root.objectName + "_knob" : ""
        width: root.joySize
        height: root.joySize
        radius: width / 2
        x: root.width / 2 + root.offsetX_ - width / 2
        y: root.height / 2 + root.offsetY_ - height / 2
        color: root.joyStickColor
        opacity: root.enabled ? 1 : root.inputEnabledOpacity
        scale: root.dragging_ ? 1.01 : 1
        // Made as it shows, as the shadows of closed dialogs are.
        layer.enabled: visible
        layer.effect: DropShadow {
            color: Color.ext.joystickShadowColor
            radius: Number(Color.ext.joystickShadowRadius)
            samples: 2 * radius + 1
            transparentBorder: true
        }

        MouseArea {
            id: knobArea
            anchors.fill: parent
            preventStealing: true
            cursorShape: Qt.PointingHandCursor
            onPressed: function(mouse) {
                returnAnimation.stop()
                const p = mapToItem(root, mouse.x, mouse.y)
                root.pressOrigin_ = Qt.point(p.x - root.offsetX_, p.y - root.offsetY_)
                root.dragging_ = true
                tickTimer.start()
            }
            onPositionChanged: function(mouse) {
                if (!root.dragging_)
                    return
                const p = mapToItem(root, mouse.x, mouse.y)
                root.placeKnob_(p.x - root.pressOrigin_.x, p.y - root.pressOrigin_.y)
            }
            onReleased: root.endDrag_()
            onCanceled: root.endDrag_()
        }
    }

    Timer {
        id: tickTimer
        objectName: "tickTimer_"
        interval: 100
        repeat: true
        onTriggered: {
            root.longPressActive = true
            const speeds = root.speedsFor(root.offsetX_, root.offsetY_)
            root.manualControl(speeds.h, speeds.v, 0)
        }
    }

    ParallelAnimation {
        id: returnAnimation
        NumberAnimation { target: root; property: "offsetX_"; to: 0; duration: 200; easing.type: Easing.OutBack }
        NumberAnimation { target: root; property: "offsetY_"; to: 0; duration: 200; easing.type: Easing.OutBack }
        onFinished: root.positionReset()
    }
}
