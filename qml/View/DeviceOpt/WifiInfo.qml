import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXSingleton
import VXBasicComponents
import VXCombinationComponents

// The "Connection" card of a wireless camera's options: how the controlled
// camera is reached (its Wi-Fi, USB, or not at all) with the two actions
// that fit. A camera the user is disconnecting keeps showing its Wi-Fi until
// the link is closed.
ColumnLayout {
    id: root
    objectName: "comp_wifi_info"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var info_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                 ? deviceInfoVM.deviceInfo : ({})
    readonly property string deviceKey_: info_.deviceKey !== undefined && info_.deviceKey !== null
                                         ? String(info_.deviceKey) : ""
    // WIFI_CONNECTED, or USER_DISCONNECTED while the link is still closing.
    readonly property bool isWifi_: info_.connectedType === 2 || info_.connectedType === 3
    readonly property bool isOnline_: info_.connectedSta === 1
    readonly property string wifiName_: info_.connWifiInfo && info_.connWifiInfo.ssid !== undefined
                                        && info_.connWifiInfo.ssid !== null ? String(info_.connWifiInfo.ssid) : ""
    readonly property string wifiLevelImg_: info_.connWifiInfo && info_.connWifiInfo.wifiLevelImg
                                            ? String(info_.connWifiInfo.wifiLevelImg) : ""

    function leftClicked_(id) {
        if (isOnline_) {
            videoDeviceVM.disConnect(id)
            return
        }
        if (typeof wirelessConnectTipsDlg !== "undefined" && wirelessConnectTipsDlg)
            wirelessConnectTipsDlg.open()
    }

    // The connecting state is set before the call, so that an outcome the
    // call reports at once ends it.
    function rightClicked_(id) {
        if (isOnline_) {
            if (!isWifi_)
                wirelessDeviceModel.isWirelessConnDlgLoading = true
            wirelessDeviceModel.currentConnectingDeviceKey = id
            videoDeviceVM.toggleConnectedType(id)
            return
        }
        wirelessDeviceModel.isWirelessConnDlgLoading = true
        wirelessDeviceModel.currentConnectingDeviceKey = deviceKey_
        videoDeviceVM.refreshConnect(deviceKey_)
    }

    spacing: 16

    VXText {
        Layout.topMargin: 32
        Layout.fillWidth: true
        inputStyleType: "Title3"
        horizontalAlignment: Text.AlignLeft
        text: qsTranslate(root.trContext_, "Connection")
    }

    VXOptCard {
        objectName: "card_wifi_info_connection"
        Layout.fillWidth: true
        inputId: root.deviceKey_
        inputIsBtnTextWrap: true
        inputRadius: 8
        // Nothing until the camera reports its level.
        inputVal: root.info_.batteryReported === true ? root.info_.batteryLevel : undefined
        inputIsCharging: root.info_.isCharging === true
        inputImgSize: 16
        inputSvgBgSize: 24
        inputSvgBgColor: root.isOnline_ ? Color.functional.success.c6 : Color.functional.danger.c7
        inputSvgColor: root.isOnline_ ? Color.functional.success.c2 : Color.functional.danger.c2
        inputImgUrl: !root.isOnline_ ? VXFwRes.image_icon_offline_line2_svg
                     : root.isWifi_ ? root.wifiLevelImg_
                                    : VXAppRes2.image_icon_device_page_connected_type_icon_usb_svg
        inputTitle: !root.isOnline_ ? qsTranslate(root.trContext_, "NotConnected")
                    : root.isWifi_ ? root.wifiName_ : qsTranslate(root.trContext_, "USBConnected")
        inputLeftBtnText: root.isOnline_ ? qsTranslate(root.trContext_, "Disconnect")
                                         : qsTranslate(root.trContext_, "ConfigureConnection")
        inputRightBtnText: !root.isOnline_ ? qsTranslate(root.trContext_, "Refresh")
                           : root.isWifi_ ? qsTranslate(root.trContext_, "SwitchToUsb")
                                          : qsTranslate(root.trContext_, "SwitchToWireless")
        onLeftBtnClicked: id => root.leftClicked_(id)
        onRightBtnClicked: id => root.rightClicked_(id)
    }
}
