import QtQuick
import Theme

// A zoom track with a knob at `fraction` (0 at the left, 1 at the right);
// a press on the track or a drag of the knob reports the position.
Item {
    id: root

    property real fraction: 0
    // Tick marks spread evenly over the track, ends included; 0 for none.
    property int ticks: 0

    signal moved(real fraction)

    implicitHeight: 20

    Rectangle {
        id: groove_
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4
        radius: 2
        color: Color.neutral.fill.c6

        Rectangle {
            width: root.fraction * parent.width
            height: parent.height
            radius: parent.radius
            color: Color.brand.nor
        }
    }

    Repeater {
        model: root.ticks
        delegate: Rectangle {
            required property int index
            x: (root.ticks > 1 ? index / (root.ticks - 1) : 0) * (root.width - width)
            anchors.verticalCenter: parent.verticalCenter
            width: 2
            height: 8
            radius: 1
            color: Color.neutral.fill.c4
        }
    }

    Rectangle {
        objectName: root.objectName !== "" ? root.objectName + "_knob" : ""
        x: root.fraction * root.width - width / 2
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        radius: 7
        color: Color.neutral.fill.c10
        border.width: 2
        border.color: Color.brand.nor
    }

    MouseArea {
        anchors.fill: parent
        anchors.leftMargin: -7
        anchors.rightMargin: -7
        preventStealing: true
        cursorShape: Qt.PointingHandCursor

        function report_(mouse) {
            const x = mouse.x - 7
            root.moved(Math.max(0, Math.min(1, x / Math.max(1, root.width))))
        }

        onPressed: mouse => report_(mouse)
        onPositionChanged: mouse => {
            if (pressed)
                report_(mouse)
        }
    }
}
