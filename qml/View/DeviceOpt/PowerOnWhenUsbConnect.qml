import QtQuick

DeviceOptSwitchRow {
    objectName: "comp_power_on_when_usb_connect"
    titleKey: "PowerOnWhenUsbConnect"
    configKey: "isPowerOnWhenUsbConnect"
    switchName: "switch_power_on_when_usb_connect_toggle"
    onlyChanges: true
    onSwitched: function (checked) { ptzDeviceOptVM.changeIsPowerOnWhenUsbConnect("", checked) }
}
