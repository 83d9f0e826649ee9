import QtQuick
import Theme
import Singleton
import VXBasicComponents

// The computer has no network, so the camera cannot be set up for Wi-Fi:
// the only way on is the USB cable.
VXDialog {
    id: root
    objectName: "dialog_connect_without_network"

    property string deviceId: ""

    signal connectUsb(string deviceId)
    signal backToDeviceList()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    width: 600
    height: 394
    inputDlgDetailPaddingVT: 12
    inputDlgDetailPaddingVB: 24
    inputIsShowBack: true
    dim: true
    inputIsShowConfirm: false
    inputIsShowCancel: false

    onOutputBacked: root.backToDeviceList()

    inputContent: Component {
        Column {
            topPadding: 8
            spacing: 24

            Item {
                width: 496
                height: 60

                VXText {
                    width: parent.width
                    inputStyleType: "Body"
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WordWrap
                    text: qsTranslate(root.trContext_, "ComputerNotConnectedNetTips")
                }
            }

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                VXIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    inputIconSize: 64
                    source: VXAppRes2.image_icon_wifi_wifi_no_network_svg
                    svgColor: Color.neutral.fill.c5
                }

                VXText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    inputStyleType: "Helper"
                    text: qsTranslate(root.trContext_, "NoNetwork")
                }
            }

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 355
                height: 40

                VXButton {
                    objectName: "btn_connect_without_network_usb"
                    anchors.fill: parent
                    inputType: "black"
                    inputText: qsTranslate(root.trContext_, "ConnectWithUsb")
                    onClicked: {
                        root.connectUsb(root.deviceId)
                        wirelessDeviceModel.connectedWithUsb(root.deviceId)
                        root.close()
                    }
                }
            }
        }
    }
}
