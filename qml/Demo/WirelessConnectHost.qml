import QtQuick
import Theme
import Singleton
import WirelessConnect
import DeviceOpt

// The wireless set-up's dialogs under the ids the device page declares them
// with, in a dialog container, and the connection card beside them: the
// host of their tests and, until the device page shows them, of the page
// screenshots (which name the dialog to open with sample values).
Item {
    id: root

    // For the page screenshots: "tips", "select", "computerWifi",
    // "withoutNetwork", "password", "retry", "retryOpen", "connLoading",
    // "disconnLoading"; empty opens nothing.
    property string dialog: ""
    // For the page screenshots: a wireless camera's state for the card
    // ("wifi", "usb", "offline"); empty keeps the controlled camera's.
    property string cardSample: ""

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    function showSample_() {
        if (cardSample !== "") {
            deviceInfoVM.deviceInfo = {
                "deviceKey": "sample_wireless_camera",
                "deviceName": "Sample wireless camera",
                "connectedType": cardSample === "usb" ? 1 : 2,
                "connectedSta": cardSample === "offline" ? 0 : 1,
                "batteryLevel": 76,
                "batteryReported": true,
                "isCharging": cardSample === "usb",
                "connWifiInfo": { "ssid": "HomeNet", "wifiLevelImg": VXAppRes2.image_icon_wifi_wifi_3_svg }
            }
        }
        const picture = VXAppRes2.image_picture_device_W520_png
        switch (dialog) {
        case "tips":
            wirelessConnectTipsDlg.open()
            break
        case "select":
            connectWifiDlg.deviceId = "sample_wireless_camera"
            connectWifiDlg.open()
            break
        case "computerWifi":
            computerWifiDlg.deviceId = "sample_wireless_camera"
            computerWifiDlg.deviceName = "Sample wireless camera"
            computerWifiDlg.wifiName = "HomeNet"
            computerWifiDlg.imageSoure = picture
            computerWifiDlg.open()
            break
        case "withoutNetwork":
            connectWithOutNetwork.open()
            break
        case "password":
            connectPasswordDlg.title = "HomeNet"
            connectPasswordDlg.wifiName = "HomeNet"
            connectPasswordDlg.open()
            break
        case "retry":
        case "retryOpen":
            connectRetryDlg.wifiName = "HomeNet"
            connectRetryDlg.wiFiIsEncrypted = dialog === "retry"
            connectRetryDlg.customBorderColorStr = Color.functional.danger.c2
            connectRetryDlg.open()
            break
        case "connLoading":
            wirelessConnLoading.open()
            break
        case "disconnLoading":
            wirelessDisconnLoading.open()
            break
        }
    }

    Component.onCompleted: {
        VXDialogManager.container = dialogLayer
        showSample_()
    }

    Rectangle {
        anchors.fill: parent
        color: VXTheme.layoutBgColor
    }

    WifiInfo {
        x: 24
        width: 360
    }

    Item {
        id: dialogLayer
        objectName: "dialogLayer"
        anchors.fill: parent
        z: 500
        visible: false
    }

    WirelessConnectTipsDlg {
        id: wirelessConnectTipsDlg
        anchors.centerIn: parent
    }

    ConnectWifiDlg {
        id: connectWifiDlg
        anchors.centerIn: parent
        title: qsTranslate(root.trContext_, "ConnectWithNetwork")
        onBackToDeviceList: {
            close()
            wirelessConnectTipsDlg.open()
        }
    }

    UseComputerWifiDlg {
        id: computerWifiDlg
        anchors.centerIn: parent
        title: qsTranslate(root.trContext_, "ConnectWithNetwork")
        onBackToDeviceList: {
            close()
            wirelessConnectTipsDlg.open()
        }
    }

    ConnectWithOutNetwork {
        id: connectWithOutNetwork
        anchors.centerIn: parent
        title: qsTranslate(root.trContext_, "ConnectWithNetwork")
        onBackToDeviceList: {
            close()
            wirelessConnectTipsDlg.open()
        }
    }

    WirelessConnectPasswordDlg {
        id: connectPasswordDlg
        anchors.centerIn: parent
    }

    WirelessConnectRetryDlg {
        id: connectRetryDlg
        anchors.centerIn: parent
    }

    WirelessConnLoading {
        id: wirelessConnLoading
        anchors.centerIn: parent
        inputIsLoading: wirelessDeviceModel.isWirelessConnDlgLoading
        deviceKey: wirelessDeviceModel.currentConnectingDeviceKey
        onCancelConnectWireless: key => wirelessDeviceModel.cancelConnectWireless(key)
    }

    WirelessDisconnLoading {
        id: wirelessDisconnLoading
        anchors.centerIn: parent
        inputIsLoading: wirelessDeviceModel.isWirelessDisconnDlgLoading
        deviceKey: wirelessDeviceModel.currentDisconnectingDeviceKey
        onCancelDisconnect: key => wirelessDeviceModel.cancelDisconnect(key)
    }
}
