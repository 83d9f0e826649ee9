import QtQuick
import QtQuick.Shapes
import Theme

// A four-way direction ring: segments 0 up, 1 right, 2 down, 3 left; -1 is
// outside the ring. Holding a segment repeats it.
Item {
    id: root

    property real outerRadius: 80
    property real innerRadius: 55
    property color normalColor: Color.neutral.fill.c9
    property color hoverColor: Color.neutral.fill.c8
    property color clickColor: Color.neutral.fill.c7
    property color disEnableColor: Qt.rgba(normalColor.r, normalColor.g, normalColor.b, normalColor.a * 0.5)
    readonly property int hoveredSegment: hoveredSegment_

    signal segmentClicked(int segment)
    signal segmentHovered(int segment)
    signal segmentPressed(int segment)
    signal segmentLongPress(int segment)

    property int hoveredSegment_: -1
    property int pressedSegment_: -1
    // The segment a hold began on; repeated until the release.
    property int longPressSegment_: -1

    // Angles from 3 o'clock, clockwise on screen (y downwards).
    function segmentAt(px, py) {
        const dx = px - outerRadius
        const dy = py - outerRadius
        const d = Math.sqrt(dx * dx + dy * dy)
        if (d < innerRadius || d > outerRadius)
            return -1
        const a = Math.atan2(dy, dx) * 180 / Math.PI
        if (a > -45 && a <= 45)
            return 1
        if (a > 45 && a <= 135)
            return 2
        if (a > -135 && a <= -45)
            return 0
        return 3
    }

    function fillOf_(segment) {
        if (!enabled)
            return disEnableColor
        if (hoveredSegment_ === segment && pressedSegment_ === segment)
            return clickColor
        if (hoveredSegment_ === segment)
            return hoverColor
        return normalColor
    }

    function endHold_() {
        holdTimer.stop()
        repeatTimer.stop()
        longPressSegment_ = -1
    }

    width: 2 * outerRadius
    height: 2 * outerRadius
    implicitWidth: width
    implicitHeight: height

    Accessible.role: Accessible.Grouping
    Accessible.name: objectName

    // One annulus sector: the outer arc clockwise, a line inwards, the inner
    // arc back anticlockwise; no stroke.
    component SegmentPath: ShapePath {
        property int segment: -1
        property real startAngle: 0
        readonly property real from_: startAngle * Math.PI / 180
        readonly property real to_: (startAngle + 90) * Math.PI / 180

        strokeWidth: -1
        strokeColor: "transparent"
        fillColor: root.fillOf_(segment)
        startX: root.outerRadius + root.outerRadius * Math.cos(from_)
        startY: root.outerRadius + root.outerRadius * Math.sin(from_)
        PathArc {
            x: root.outerRadius + root.outerRadius * Math.cos(to_)
            y: root.outerRadius + root.outerRadius * Math.sin(to_)
            radiusX: root.outerRadius
            radiusY: root.outerRadius
            direction: PathArc.Clockwise
        }
        PathLine {
            x: root.outerRadius + root.innerRadius * Math.cos(to_)
            y: root.outerRadius + root.innerRadius * Math.sin(to_)
        }
        PathArc {
            x: root.outerRadius + root.innerRadius * Math.cos(from_)
            y: root.outerRadius + root.innerRadius * Math.sin(from_)
            radiusX: root.innerRadius
            radiusY: root.innerRadius
            direction: PathArc.Counterclockwise
        }
    }

    Shape {
        anchors.fill: parent

        SegmentPath { segment: 0; startAngle: 225 }
        SegmentPath { segment: 1; startAngle: 315 }
        SegmentPath { segment: 2; startAngle: 45 }
        SegmentPath { segment: 3; startAngle: 135 }
    }

    // The four direction dots, 22 px inside the edges.
    Repeater {
        model: [Qt.point(root.outerRadius, 22), Qt.point(2 * root.outerRadius - 22, root.outerRadius),
                Qt.point(root.outerRadius, 2 * root.outerRadius - 22), Qt.point(22, root.outerRadius)]

        Rectangle {
            required property point modelData
            width: 4
            height: 4
            radius: 2
            x: modelData.x - 2
            y: modelData.y - 2
            color: root.enabled ? Color.neutral.fill.c2
                                : Qt.rgba(Color.neutral.fill.c2.r, Color.neutral.fill.c2.g, Color.neutral.fill.c2.b, 0.5)
        }
    }

    MouseArea {
        id: mouseArea
        objectName: root.objectName !== "" ? root.objectName + "_area" : ""
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.hoveredSegment_ >= 0 ? Qt.PointingHandCursor : Qt.ArrowCursor

        onPositionChanged: mouse => {
            const segment = root.segmentAt(mouse.x, mouse.y)
            if (segment !== root.hoveredSegment_) {
                root.hoveredSegment_ = segment
                root.segmentHovered(segment)
            }
        }
        onExited: {
            if (root.hoveredSegment_ !== -1) {
                root.hoveredSegment_ = -1
                root.segmentHovered(-1)
            }
        }
        onPressed: mouse => {
            const segment = root.segmentAt(mouse.x, mouse.y)
            root.pressedSegment_ = segment
            if (segment < 0)
                return
            root.segmentPressed(segment)
            root.longPressSegment_ = segment
            holdTimer.restart()
        }
        onReleased: {
            root.pressedSegment_ = -1
            root.endHold_()
        }
        onCanceled: {
            root.pressedSegment_ = -1
            root.endHold_()
        }
        onClicked: mouse => {
            const segment = root.segmentAt(mouse.x, mouse.y)
            if (segment >= 0)
                root.segmentClicked(segment)
        }
    }

    Timer {
        id: holdTimer
        objectName: "holdTimer_"
        interval: 800
        onTriggered: {
            if (root.longPressSegment_ >= 0)
                repeatTimer.start()
        }
    }

    Timer {
        id: repeatTimer
        objectName: "repeatTimer_"
        interval: 100
        repeat: true
        onTriggered: {
            if (root.longPressSegment_ >= 0)
                root.segmentLongPress(root.longPressSegment_)
        }
    }
}
