import QtQuick

// The dual-lens cameras' indicator colour. A colour the camera has not
// reported (or reports as 255, none) shows as the first option.
VXLightSettingPanel {
    id: root
    objectName: "comp_device_led_light"

    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property var led_: config_.ledIndicatorConfig ? config_.ledIndicatorConfig : ({})
    readonly property var colors_: ptzDeviceOptVM.ledIndicatorColorOptions || []

    inputTitle: qsTranslate(trContext_, "LEDSettings")
    inputShowTitleSwitch: false
    inputTitleSwitchChecked: true
    inputColorLabel: qsTranslate(trContext_, "ColorTitle")
    inputOptions: colors_
    inputSelectedValue: led_.color !== undefined && led_.color !== null && led_.color !== 255
                        ? led_.color : (colors_.length > 0 ? colors_[0].value : undefined)
    inputShowBrightness: false

    onSigColorSelected: function (value, item) { ptzDeviceOptVM.changeLedIndicatorColor("", value) }
}
