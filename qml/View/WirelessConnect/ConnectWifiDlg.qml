import QtQuick
import QtQuick.Controls.Basic as Controls
import Theme
import Singleton
import VXSingleton
import VXBasicComponents

// The Wi-Fi networks a camera attached over USB reported, to pick the one it
// is to join. An empty list shows a loading face until the first network
// arrives or the loading time ends, then "No Wi-Fi network found" with a
// retry.
VXDialog {
    id: root
    objectName: "dialog_connect_wifi"

    property string deviceId: ""
    property bool isWifiListLoading: false
    // How long an empty list waits for the camera's first network.
    property int loadingTimeout: 10000

    signal backToDeviceList()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property int count_: typeof wirelessNetworkModel !== "undefined" && wirelessNetworkModel
                                  ? wirelessNetworkModel.count : 0
    readonly property bool noNetwork_: !isWifiListLoading && count_ === 0

    function startLoading_() {
        isWifiListLoading = true
        loadingTimer.restart()
    }

    function stopLoading_() {
        isWifiListLoading = false
        loadingTimer.stop()
    }

    function retry_() {
        wirelessNetworkModel.clearAllNetWork()
        startLoading_()
        wirelessDeviceModel.scanWifi(deviceId)
    }

    // An open network is joined at once; an encrypted one asks for its
    // password first.
    function chooseNetwork_(ssid, isEncrypted, macAddress) {
        if (!isEncrypted) {
            wirelessDeviceModel.connectedNetwork(deviceId, ssid, "", "", false)
            return
        }
        if (typeof connectPasswordDlg === "undefined" || !connectPasswordDlg)
            return
        connectPasswordDlg.deviceId = deviceId
        connectPasswordDlg.title = ssid
        connectPasswordDlg.wifiName = ssid
        connectPasswordDlg.macAddress = macAddress !== undefined && macAddress !== null ? macAddress : ""
        connectPasswordDlg.isComputerWifi = false
        connectPasswordDlg.isEncrypted = isEncrypted
        connectPasswordDlg.passwordValue = ""
        connectPasswordDlg.open()
    }

    width: 600
    inputDlgRadius: 12
    inputDlgDetailPaddingVT: 12
    inputDlgDetailPaddingVB: 24
    inputIsShowBack: true
    dim: true
    inputIsShowConfirm: false
    inputIsShowCancel: false

    onOutputBacked: root.backToDeviceList()
    onVisibleChanged: {
        if (!visible)
            stopLoading_()
        else if (count_ === 0)
            startLoading_()
        else
            stopLoading_()
    }

    Timer {
        id: loadingTimer
        objectName: "timer_connect_wifi_loading"
        interval: Math.max(1, root.loadingTimeout)
        onTriggered: root.isWifiListLoading = false
    }

    Connections {
        target: typeof wirelessNetworkModel !== "undefined" ? wirelessNetworkModel : null
        function onCountChanged() {
            if (wirelessNetworkModel.count > 0)
                root.stopLoading_()
        }
    }

    inputContent: Component {
        Column {
            spacing: 16

            Row {
                width: parent.width
                spacing: 4

                VXIcon {
                    inputIconSize: 16
                    source: ThemeAsset.pick("image_icon_tips_reminder", "svg")
                }

                Column {
                    width: parent.width - 20
                    spacing: 0

                    VXText {
                        width: parent.width
                        inputStyleType: "Body"
                        color: Color.neutral.text.c4
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.WordWrap
                        text: qsTranslate(root.trContext_, "IfUseWiredNetTips")
                    }

                    VXText {
                        width: parent.width
                        inputStyleType: "Body"
                        color: Color.neutral.text.c4
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.WordWrap
                        text: qsTranslate(root.trContext_, "IfNoneNetTips")
                    }
                }
            }

            Rectangle {
                width: 496
                height: 202
                radius: 8
                color: Color.neutral.fill.c9

                AnimatedImage {
                    objectName: "image_connect_wifi_loading"
                    anchors.centerIn: parent
                    visible: root.isWifiListLoading
                    width: 32
                    height: 32
                    source: VXFwRes.image_gif_loading_gray_gif
                    playing: visible
                }

                Column {
                    objectName: "comp_connect_wifi_no_network"
                    anchors.centerIn: parent
                    visible: root.noNetwork_
                    spacing: 8

                    VXIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        inputIconSize: 64
                        source: VXAppRes2.image_icon_wifi_wifi_no_network_svg
                        svgColor: Color.neutral.fill.c5
                    }

                    VXText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, 460)
                        inputStyleType: "Helper"
                        wrapMode: Text.WordWrap
                        text: qsTranslate(root.trContext_, "NoWiFiNetworkFound")
                    }
                }

                ListView {
                    objectName: "listview_connect_wifi"
                    anchors.fill: parent
                    visible: !root.isWifiListLoading && root.count_ > 0
                    clip: true
                    spacing: 1
                    model: typeof wirelessNetworkModel !== "undefined" ? wirelessNetworkModel : null
                    Controls.ScrollBar.vertical: Controls.ScrollBar {
                        policy: Controls.ScrollBar.AsNeeded
                    }

                    delegate: WifiList {
                        required property var model
                        width: ListView.view ? ListView.view.width : 496
                        device: model
                        onWifiNextClicked: ssid => root.chooseNetwork_(ssid, model.isEncrypted, model.macAddress)
                    }
                }
            }

            Item {
                width: parent.width
                height: buttons.height + 8

                Row {
                    id: buttons
                    y: 8
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 16

                    VXButton {
                        objectName: "btn_connect_wifi_retry"
                        visible: root.noNetwork_
                        width: 226
                        height: 40
                        inputType: "black"
                        inputTextType: "Title3"
                        inputText: qsTranslate(root.trContext_, "Retry")
                        onClicked: root.retry_()
                    }

                    VXButton {
                        objectName: "btn_connect_wifi_try_usb"
                        width: 226
                        height: 40
                        inputType: "black"
                        inputTextType: "Title3"
                        inputText: qsTranslate(root.trContext_, "TryToConnectWithUSB")
                        onClicked: {
                            wirelessDeviceModel.connectedWithUsb(root.deviceId)
                            root.close()
                        }
                    }
                }
            }
        }
    }
}
