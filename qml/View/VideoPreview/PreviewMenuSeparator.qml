import QtQuick
import Theme

// A thin line between groups of the more menu.
Item {
    height: 9

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: 8
        width: parent.width - 16
        height: 1
        color: Color.neutral.border.c4
    }
}
