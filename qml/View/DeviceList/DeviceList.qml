import QtQuick
import Theme
import VXSingleton
import VXBasicComponents

// The camera panel at the top of the device page's left column: its title
// with a button that starts the wireless set-up, and the camera grid.
Rectangle {
    id: root
    objectName: "comp_device_list"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property alias cameraList: cameraList_

    radius: 12
    color: Color.neutral.fill.c10
    implicitHeight: content_.implicitHeight + 32

    Column {
        id: content_
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 16

        Item {
            width: parent.width
            height: 24

            VXText {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                inputStyleType: "Title3"
                horizontalAlignment: Text.AlignLeft
                text: qsTranslate(root.trContext_, "Camera")
            }

            VXButton {
                id: addButton_
                objectName: "btn_device_list_add"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                inputType: "text"
                inputBgColor: Color.neutral.fill.c9
                inputIconSource: VXFwRes.image_icon_add_circle_svg
                inputIconSize: 16
                onClicked: wirelessConnectTipsDlg.open()

                VXTooltip {
                    objectName: "tooltip_device_list_add"
                    visible: addButton_.hovered
                    text: qsTranslate(root.trContext_, "AddWirelessDevice")
                }
            }
        }

        CameraList {
            id: cameraList_
        }
    }
}
