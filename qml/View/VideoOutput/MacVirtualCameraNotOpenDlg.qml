import QtQuick
import Theme
import Singleton
import VXBasicComponents

// The guide to the system's approval of the camera extension, where the
// platform asks for one: it shows where the switch is and offers a restart.
// Here no approval is needed and the output flow never opens it.
VXDialog {
    id: root
    objectName: "dialog_mac_vcam_not_open"

    readonly property string trContext_: cppGlobalViewModel.tavroStudio_

    function escaped_(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    width: 520
    anchors.centerIn: parent
    inputIsAsyncMode: true
    inputTitle: qsTranslate(trContext_, "EnablePermissions")
    inputTitleAlignment: "Left"
    inputConfirmText: qsTranslate(trContext_, "Enable")
    inputDlgDetailPaddingH: 24
    inputDlgDetailPaddingVB: 24
    inputDlgContentMarginVB: 24
    inputBtnMinWidth: 80
    onOutputConfirmed: vCameraVM.openVirtualCameraSystemSetting()

    inputContent: Component {
        Column {
            width: 472
            spacing: 16

            VXText {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                color: Color.neutral.text.c2
                text: qsTranslate(root.trContext_, "EnablePermissionsContext")
            }

            // The extension's entry as the system's settings list it.
            Rectangle {
                width: parent.width
                height: 56
                radius: 8
                color: Color.neutral.fill.c9
                border.width: 1
                border.color: Color.neutral.border.c4

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    spacing: 12

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        sourceSize: Qt.size(64, 64)
                        source: VXAppRes2.image_picture_logo_app_logo_svg
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        VXText {
                            wrapMode: Text.NoWrap
                            inputStyleType: "Caption"
                            text: VXGlobalSignalSlot.VXAPPNAME
                        }
                        VXText {
                            wrapMode: Text.NoWrap
                            inputStyleType: "Helper"
                            text: vCameraVM.getMacOsBundleIdentifier()
                        }
                    }
                }
            }

            VXText {
                objectName: "text_mac_vcam_restart_tip"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                inputStyleType: "Helper"
                textFormat: Text.RichText
                text: root.escaped_(qsTranslate(root.trContext_, "MacVCamRestartTips"))
                      + "<a href=\"restart\">" + root.escaped_(qsTranslate(root.trContext_, "Restart")) + "</a>"
                      + root.escaped_(qsTranslate(root.trContext_, "VCamEnableAfterRestart"))
                onLinkActivated: vCameraVM.restartApp()
            }
        }
    }
}
