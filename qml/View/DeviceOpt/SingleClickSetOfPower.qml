import QtQuick

// Only a value other than the device's current one is sent.
CascaderItem {
    id: root
    objectName: "comp_single_click_set_of_power"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})

    inputTitle: qsTranslate(trContext_, "OneClickPower")
    inputCascaderOpts: typeof ptzDeviceOptVM !== "undefined" && ptzDeviceOptVM
                       ? ptzDeviceOptVM.singleClickOptionsOfPower : []
    inputCascaderSelectedVal: config_.singleClickOfPower
    onChanged: function (value) { ptzDeviceOptVM.changeSingleClickOfPower("", Array.isArray(value) ? value[0] : value) }
}
