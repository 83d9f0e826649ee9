import QtQuick
import Theme
import Singleton
import VXBasicComponents

// Offers the computer's own Wi-Fi to the camera: an open network is joined
// at once, an encrypted one asks for its password first. The name follows
// the computer while the dialog is open.
VXDialog {
    id: root
    objectName: "dialog_use_computer_wifi"

    property string deviceId: ""
    property string deviceName: ""
    property string wifiName: ""
    property string imageSoure: ""

    signal backToDeviceList()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool hasNetwork_: typeof wirelessNetworkModel !== "undefined" && wirelessNetworkModel
                                        ? wirelessNetworkModel.hasNetwork : false

    function assign_() {
        if (!wirelessNetworkModel.isComputerWifiEncrypt) {
            // The camera takes the name as its access point too.
            wirelessDeviceModel.connectedNetwork(deviceId, wifiName, wifiName, "", false)
            return
        }
        if (typeof connectPasswordDlg === "undefined" || !connectPasswordDlg)
            return
        connectPasswordDlg.title = wifiName
        connectPasswordDlg.wifiName = wifiName
        connectPasswordDlg.deviceId = deviceId
        connectPasswordDlg.isComputerWifi = true
        connectPasswordDlg.isEncrypted = wirelessNetworkModel.isComputerWifiEncrypt
        connectPasswordDlg.open()
    }

    width: 600
    inputDlgDetailPaddingVB: 24
    inputIsShowBack: true
    dim: true
    inputIsShowConfirm: false
    inputIsShowCancel: false

    onOutputBacked: root.backToDeviceList()

    ReachabilityTimer {
        running: root.visible
    }

    Connections {
        target: typeof wirelessNetworkModel !== "undefined" ? wirelessNetworkModel : null
        function onHostWifiNameChanged() {
            root.wifiName = wirelessNetworkModel.hostWifiName
        }
    }

    inputContent: Component {
        Column {
            spacing: 34

            VXText {
                width: parent.width
                inputStyleType: "SubCaption"
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                text: qsTranslate(root.trContext_, "UseSameNetTips")
            }

            Column {
                x: 70
                width: parent.width - 140
                spacing: 18

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 280
                    height: 76

                    Row {
                        anchors.centerIn: parent
                        spacing: 8

                        VXIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            inputIconSize: 76
                            source: VXAppRes2.image_icon_wifi_wifi_blue_svg
                        }

                        AnimatedImage {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 112
                            height: 32
                            source: ThemeAsset.pick("image_background_wait_connected_conect_direct_small", "gif")
                            playing: root.visible
                        }

                        VXIcon {
                            objectName: "image_use_computer_wifi_device"
                            anchors.verticalCenter: parent.verticalCenter
                            inputIconSize: 76
                            source: root.imageSoure
                        }
                    }
                }

                VXText {
                    objectName: "text_use_computer_wifi_names"
                    width: parent.width
                    inputStyleType: "Helper"
                    color: Color.neutral.text.c4
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: qsTranslate(root.trContext_, "ComputerNetNameTips1") + " " + root.wifiName + " "
                          + qsTranslate(root.trContext_, "ComputerNetNameTips2") + " " + root.deviceName
                }
            }

            Item {
                width: parent.width
                height: assignButton.height + 6

                VXButton {
                    id: assignButton
                    objectName: "btn_use_computer_wifi_assign"
                    y: 6
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: 40
                    leftPadding: 16
                    rightPadding: 16
                    inputType: "black"
                    inputTextType: "Title3"
                    enabled: root.hasNetwork_
                    inputText: root.hasNetwork_
                               ? qsTranslate(root.trContext_, "Assign") + " " + root.wifiName + " "
                                 + qsTranslate(root.trContext_, "To") + " " + root.deviceName
                               : qsTranslate(root.trContext_, "PleaseCheckNetwork")
                    onClicked: root.assign_()
                }
            }
        }
    }
}
