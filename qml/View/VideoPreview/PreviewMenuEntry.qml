import QtQuick
import Theme
import VXBasicComponents
import VXSingleton

// One 28 px entry of the preview's more menu: an optional icon, the text,
// and an arrow when the entry opens a sub-panel on hover.
Rectangle {
    id: root

    property string text: ""
    property url icon: ""
    property bool hasPanel: false
    // Its sub-panel is the one open.
    property bool panelOpen: false

    signal triggered()
    signal entered()

    implicitWidth: row_.implicitWidth + 16 + (hasPanel ? 20 : 0)
    height: 28
    radius: 4
    color: mouse_.containsMouse || panelOpen ? Color.neutral.fill.c9 : "transparent"
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.MenuItem
    Accessible.name: objectName

    Row {
        id: row_
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        VXIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icon.toString() !== ""
            inputIconSize: 16
            source: root.icon
            svgColor: Color.neutral.text.c2
        }
        VXText {
            anchors.verticalCenter: parent.verticalCenter
            inputStyleType: "Body"
            text: root.text
        }
    }

    VXIcon {
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        visible: root.hasPanel
        inputIconSize: 12
        source: VXFwRes.image_icon_arrow_right_svg
        svgColor: Color.neutral.text.c4
    }

    MouseArea {
        id: mouse_
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onContainsMouseChanged: {
            if (containsMouse)
                root.entered()
        }
        onClicked: root.triggered()
    }
}
