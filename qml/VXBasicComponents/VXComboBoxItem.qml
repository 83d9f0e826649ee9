import QtQuick
import Theme
import VXSingleton

// One line of a drop-down list: an icon and a text, and an optional arrow
// on the right.
Item {
    id: root

    property alias text: text_
    property alias icon: icon_
    property alias rightIcon: rightIcon_

    signal clicked()

    width: Math.max(parent ? parent.width : 0,
                    row.width + 16 + (rightIcon_.visible ? rightIcon_.width : 0))
    height: row.height + 16

    Accessible.role: Accessible.ListItem
    Accessible.name: objectName

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: Color.neutral.fill.c9
        visible: mouseArea.containsMouse
    }

    Row {
        id: row
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        VXIcon {
            id: icon_
            anchors.verticalCenter: parent.verticalCenter
        }

        VXText {
            id: text_
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.NoWrap
        }
    }

    VXIcon {
        id: rightIcon_
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        inputIconSize: 24
        rotation: -90
        source: VXFwRes.image_icon_arrow_down_svg
        svgColor: Color.neutral.fill.c3
        visible: false
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
