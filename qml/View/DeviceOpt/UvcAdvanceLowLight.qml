import QtQuick

DeviceOptSwitchRow {
    objectName: "comp_uvc_advance_low_light"
    titleKey: "LowLightMode"
    configKey: "isLowLightOpen"
    switchName: "switch_uvc_advance_low_light"
    onlyChanges: true
    onSwitched: function (checked) { ptzDeviceOptVM.changeIsLowLightOpen("", checked) }
}
