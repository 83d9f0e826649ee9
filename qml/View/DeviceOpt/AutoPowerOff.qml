import QtQuick

// Only a value other than the device's current one is sent.
CascaderItem {
    id: root
    objectName: "comp_auto_power_off"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})

    inputTitle: qsTranslate(trContext_, "AutoPowerOff")
    inputCascaderOpts: typeof ptzDeviceOptVM !== "undefined" && ptzDeviceOptVM
                       ? ptzDeviceOptVM.autoPowerOffTimeOptions : []
    inputCascaderSelectedVal: config_.autoPowerOffTime
    onChanged: function (value) { ptzDeviceOptVM.changeAutoPowerOffTime("", Array.isArray(value) ? value[0] : value) }
}
