import QtQuick
import QtQuick.Templates as T
import Theme
import Singleton
import VXBasicComponents

// The remote-control page of the settings dialog: whether a remote's
// receiver is plugged in, its picture and name, and its key mapping.
Item {
    id: root
    objectName: "comp_remote_control_setting"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool hasDevice_: typeof remoteDeviceVM !== "undefined" && remoteDeviceVM
                                       ? remoteDeviceVM.hasDevice : false
    readonly property alias scrollView: scroll_
    readonly property alias keyMappingDialog: keyMappingDialog_

    SettingScrollView {
        id: scroll_
        anchors.fill: parent

        Rectangle {
            objectName: "comp_remote_control_tip"
            width: parent.width
            height: tipText_.implicitHeight + 20
            radius: 8
            color: Color.neutral.fill.c9

            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 10
                spacing: 6

                VXIcon {
                    objectName: "icon_remote_control_tip"
                    inputIconSize: 16
                    y: 2
                    source: ThemeAsset.pick(root.hasDevice_ ? "image_icon_tips_correct" : "image_icon_tips_reminder",
                                            "svg")
                }

                VXText {
                    id: tipText_
                    objectName: "text_remote_control_tip"
                    width: parent.width - 16 - parent.spacing
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: 12
                    lineHeight: 20
                    wrapMode: Text.Wrap
                    color: Color.neutral.text.c4
                    text: qsTranslate(root.trContext_, root.hasDevice_ ? "RemoteControlConnected"
                                                                       : "RemoteControlNotConnectedTip")
                }
            }
        }

        Item {
            width: 1
            height: 20
        }

        Image {
            objectName: "image_remote_control"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 376
            height: 212
            fillMode: Image.PreserveAspectFit
            sourceSize: Qt.size(376, 212)
            source: root.hasDevice_ ? VXAppRes2.image_picture_global_setting_remote_remote_connected_png
                                    : ThemeAsset.pick("image_picture_global_setting_remote_remote_not_connected", "svg")
        }

        Item {
            width: 1
            height: 15
        }

        VXText {
            objectName: "text_remote_control_name"
            width: parent.width
            font.pixelSize: 12
            color: Color.neutral.text.c4
            text: qsTranslate(root.trContext_, "RemoteControlName")
        }

        Item {
            width: 1
            height: 40
        }

        VXButton {
            objectName: "btn_remote_control_key_mapping"
            anchors.horizontalCenter: parent.horizontalCenter
            width: content.implicitWidth + 32
            height: 40
            inputRadius: 6
            inputType: "black"
            inputBgColor: Color.neutral.fill.c1
            inputTextColor: Color.neutral.text.c8
            inputTextType: "Caption"
            inputText: qsTranslate(root.trContext_, "KeyMapping")
            onClicked: keyMappingDialog_.open()
        }
    }

    // In the window's overlay, centred; placed there once the page is in a
    // window.
    KeyMappingDialog {
        id: keyMappingDialog_
        parent: Window.window ? T.Overlay.overlay : root
    }
}
