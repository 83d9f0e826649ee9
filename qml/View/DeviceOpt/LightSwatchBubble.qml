import QtQuick
import QtQuick.Layouts
import Theme

// A bubble under the light's cards whose arrow points at one of them.
Rectangle {
    id: root

    // Where the arrow points, in the bubble's parent's coordinates.
    property real arrowX: 0
    default property alias content: body.data

    Layout.fillWidth: true
    Layout.topMargin: 6
    Layout.preferredHeight: body.implicitHeight + 24
    radius: 8
    color: Color.neutral.fill.c9

    Rectangle {
        objectName: root.objectName !== "" ? root.objectName + "_arrow" : ""
        width: 10
        height: 10
        rotation: 45
        color: root.color
        x: root.arrowX - root.x - width / 2
        y: -height / 2
    }

    RowLayout {
        id: body
        x: 12
        y: 12
        width: root.width - 24
        spacing: 8
    }
}
