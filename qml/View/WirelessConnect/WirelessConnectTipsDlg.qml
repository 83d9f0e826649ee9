import QtQuick
import QtQuick.Controls.Basic as Controls
import Qt5Compat.GraphicalEffects
import Theme
import Singleton
import VXBasicComponents

// The first step of the wireless set-up: the wireless cameras attached over
// USB, each with "Connect with USB" and "Use Network". Without such a camera
// a diagram shows how to attach one. The dialogs of the later steps are the
// device page's, reached by the ids it declares them under.
VXDialog {
    id: root
    objectName: "dialog_wireless_connect_tips"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var groupData_: typeof wirelessDeviceModel !== "undefined" && wirelessDeviceModel
                                      ? wirelessDeviceModel.deviceGroupData : []
    readonly property bool hasDevices_: groupData_ !== undefined && groupData_ !== null && groupData_.length > 0

    // A camera whose saved networks hold the computer's Wi-Fi joins it at
    // once; any other goes through the Wi-Fi configuration.
    function useNetwork_(entry, deviceId) {
        console.info("[WirelessConnectTipsDlg] use network, deviceKey:", deviceId,
                     "| computerWiFiIsConfigured:", entry.computerWiFiIsConfigured,
                     "| isSameNetAsComputer:", entry.isSameNetAsComputer, "| isSaved:", entry.isSaved)
        if (entry.computerWiFiIsConfigured === true && videoDeviceVM.findIsComputerUseWifi()) {
            if (typeof wirelessConnLoading !== "undefined" && wirelessConnLoading)
                wirelessConnLoading.open()
            wirelessDeviceModel.isWirelessConnDlgLoading = true
            wirelessDeviceModel.currentConnectingDeviceKey = deviceId
            wirelessDeviceModel.connectedNetworkWithoutPwd(deviceId)
            return
        }
        root.close()
        wirelessDeviceModel.toShowConfigWifiDlg(deviceId, entry.name !== undefined ? entry.name : "",
                                                entry.imgUrl !== undefined ? entry.imgUrl : "")
    }

    width: 600
    inputTitle: qsTranslate(trContext_, "ConnectWirelessDevice")
    inputDlgDetailPaddingVT: 12
    inputIsShowBack: false
    inputIsShowConfirm: false
    inputIsShowCancel: false

    ReachabilityTimer {
        running: root.visible
    }

    inputContent: Component {
        Column {
            spacing: 16

            VXText {
                width: parent.width
                inputStyleType: "SubCaption"
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                text: qsTranslate(root.trContext_, "ConnectWirelessDeviceTips")
            }

            Item {
                objectName: "image_wireless_connect_tips_diagram"
                visible: !root.hasDevices_
                width: 496
                height: 216

                Image {
                    anchors.fill: parent
                    source: VXAppRes2.image_background_wait_connected_connect_wifi_diagram_png
                    fillMode: Image.PreserveAspectFit
                    layer.enabled: true
                    layer.effect: OpacityMask {
                        maskSource: Rectangle {
                            width: 496
                            height: 216
                            radius: 8
                        }
                    }
                }
            }

            ListView {
                objectName: "listview_wireless_tips_devices"
                visible: root.hasDevices_
                width: 492
                height: 368
                spacing: 16
                clip: true
                model: root.hasDevices_ ? root.groupData_ : []
                Controls.ScrollBar.vertical: Controls.ScrollBar {
                    policy: Controls.ScrollBar.AsNeeded
                }

                delegate: WirelessConnectDeviceItem {
                    required property var modelData
                    width: ListView.view ? ListView.view.width : 492
                    entry: modelData
                    onUsbButtonClicked: deviceId => {
                        wirelessDeviceModel.connectedWithUsb(deviceId)
                        root.close()
                    }
                    onNetworkButtonClicked: (deviceId, productName) => root.useNetwork_(modelData, deviceId)
                }
            }
        }
    }
}
