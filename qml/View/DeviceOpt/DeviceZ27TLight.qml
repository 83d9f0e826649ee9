import QtQuick

// The Z27T 4K Light's fill light. Its brightness ends at the limit the
// camera reports, which it lowers on a weak power supply.
VXLightSettingPanel {
    id: root
    objectName: "comp_device_z27t_light"

    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property var light_: config_.fillLightConfig ? config_.fillLightConfig : ({})
    readonly property var lightMode_: light_.lightMode
    readonly property var colors_: ptzDeviceOptVM.z27tLightColorOptions || []
    readonly property string picture_: {
        for (let i = 0; i < colors_.length; ++i) {
            if (colors_[i].value == lightMode_)
                return colors_[i].imgUrl
        }
        return colors_.length > 0 ? colors_[0].imgUrl : ""
    }

    inputTitle: qsTranslate(trContext_, "FillLight")
    inputTitleSwitchChecked: light_.enabled === true
    inputDefaultImg: picture_
    inputAmbientImg: picture_
    inputColorLabel: qsTranslate(trContext_, "ColorTitle")
    inputOptions: colors_
    inputSelectedValue: lightMode_
    inputBrightnessMin: 0
    inputBrightnessMax: light_.limitBrightness !== undefined && light_.limitBrightness !== null
                        ? light_.limitBrightness : 100
    inputBrightness: light_.brightness !== undefined && light_.brightness !== null ? light_.brightness : 0

    onSigTitleSwitchToggled: function (checked) { ptzDeviceOptVM.changeFillLightEnabled("", checked) }
    onSigColorSelected: function (value, item) { ptzDeviceOptVM.changeFillLightColorTemp("", value) }
    onSigBrightnessChanged: function (value) {
        ptzDeviceOptVM.changeFillLightBrightness("", value, root.lightMode_ !== undefined ? root.lightMode_ : 0)
    }
}
