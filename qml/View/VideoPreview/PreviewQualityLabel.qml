import QtQuick
import Theme
import VXSingleton
import VXBasicComponents

// A choice's name on the toolbar with a down arrow, turned while its panel
// is open.
Item {
    id: root

    property string text: ""
    property bool panelOpen: false
    readonly property alias hovered: mouse_.containsMouse
    readonly property alias mouseArea: mouse_

    implicitWidth: row_.implicitWidth + 16
    implicitHeight: 32
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: objectName

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: mouse_.containsMouse ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
    }

    Row {
        id: row_
        anchors.centerIn: parent
        spacing: 2

        Text {
            textFormat: Text.PlainText
            objectName: root.objectName !== "" ? root.objectName + "_text" : ""
            anchors.verticalCenter: parent.verticalCenter
            color: "#FFFFFF"
            font.family: DesignTokens.fontFamily
            font.pixelSize: DesignTokens.fontSizeS
            text: root.text
        }
        VXIcon {
            anchors.verticalCenter: parent.verticalCenter
            inputIconSize: 16
            source: VXFwRes.image_icon_arrow_down_svg
            svgColor: "#FFFFFF"
            rotation: root.panelOpen ? 180 : 0
            Behavior on rotation {
                NumberAnimation { duration: 200 }
            }
        }
    }

    MouseArea {
        id: mouse_
        anchors.fill: parent
        hoverEnabled: true
    }
}
