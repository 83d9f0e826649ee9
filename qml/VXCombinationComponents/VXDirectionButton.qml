import QtQuick
import Theme

// One direction's tap target: a short press steps once, a held one repeats
// after a delay until released.
Item {
    id: root

    property string direction: "up"
    property real dotSize: 4
    // Accepted; no effect.
    property real clickAreaSize: 16
    property real buttonMargin: 28

    signal buttonControl(string dir, bool longPress)

    property bool held_: false
    property bool longFired_: false
    readonly property alias holdTimer_: holdTimer
    readonly property alias repeatTimer_: repeatTimer

    function end_() {
        if (!held_)
            return
        held_ = false
        holdTimer.stop()
        repeatTimer.stop()
        if (!longFired_)
            buttonControl(direction, false)
        longFired_ = false
    }

    implicitWidth: 24
    implicitHeight: 24

    Accessible.role: Accessible.Button
    Accessible.name: objectName

    Rectangle {
        anchors.centerIn: parent
        width: root.dotSize
        height: root.dotSize
        radius: width / 2
        color: Color.neutral.text.c2
    }

    MouseArea {
        objectName: root.objectName !== "" ? root.objectName + "_click" : ""
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: {
            root.held_ = true
            root.longFired_ = false
            holdTimer.start()
        }
        onReleased: root.end_()
        onCanceled: root.end_()
        onExited: root.end_()
    }

    Timer {
        id: holdTimer
        objectName: "holdTimer_"
        interval: 1500
        onTriggered: {
            root.longFired_ = true
            root.buttonControl(root.direction, true)
            repeatTimer.start()
        }
    }

    Timer {
        id: repeatTimer
        objectName: "repeatTimer_"
        interval: 200
        repeat: true
        onTriggered: root.buttonControl(root.direction, true)
    }
}
