import QtQuick
import Theme
import Singleton
import VXCombinationComponents

// One wireless camera attached over USB in the first set-up dialog: its
// picture, name and battery, "Connect with USB" and "Use Network", and a
// "Saved" tag when the camera already knows the computer's Wi-Fi.
VXDeviceCard {
    id: root
    objectName: "comp_wireless_connect_device_item"

    // An entry of wirelessDeviceModel.deviceGroupData.
    property var entry: ({})

    signal usbButtonClicked(string deviceId)
    signal networkButtonClicked(string deviceId, string productName)

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool hasNetwork_: typeof wirelessNetworkModel !== "undefined" && wirelessNetworkModel
                                        ? wirelessNetworkModel.hasNetwork : false

    function text_(key) {
        return entry && entry[key] !== undefined && entry[key] !== null ? String(entry[key]) : ""
    }

    inputRadius: 8
    inputBorderColor: Color.neutral.border.c5
    inputId: text_("key")
    inputImgUrl: text_("imgUrl")
    inputImgSize: 56
    inputSvgBgSize: 56
    inputTitle: text_("name")
    inputVal: entry && entry.batteryReported === true ? entry.batteryLevel : undefined
    inputIsCharging: entry ? entry.isCharging === true : false
    inputLeftBtnType: "text"
    inputLeftBtnIcon: VXAppRes2.image_icon_device_page_connected_type_icon_usb_svg
    inputLeftBtnText: qsTranslate(trContext_, "ConnectWithUsb")
    inputRightBtnType: "text"
    inputRightBtnIcon: VXAppRes2.image_icon_device_page_connected_type_icon_wireless_svg
    inputRightBtnText: hasNetwork_ ? qsTranslate(trContext_, "UseNetwork") : qsTranslate(trContext_, "PleaseCheckNetwork")
    inputRightBtnIsEnabled: hasNetwork_
    inputIsShowRightTag: entry !== undefined && entry !== null && entry.computerWiFiIsConfigured === true
                         && typeof videoDeviceVM !== "undefined" && videoDeviceVM !== null
                         && videoDeviceVM.findIsComputerUseWifi()
    inputRightTagText: qsTranslate(trContext_, "Saved")

    // The camera's "same network as the computer" flag is recomputed each
    // time the card comes into view.
    onVisibleChanged: {
        if (visible && inputId !== "")
            wirelessDeviceModel.refreshIsSameNetAsComputer(inputId)
    }
    Component.onCompleted: {
        if (visible && inputId !== "")
            wirelessDeviceModel.refreshIsSameNetAsComputer(inputId)
    }

    onLeftBtnClicked: id => root.usbButtonClicked(id)
    onRightBtnClicked: id => root.networkButtonClicked(id, root.text_("productName"))
}
