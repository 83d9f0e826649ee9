import QtQuick

DeviceOptCascaderRow {
    objectName: "comp_denoise_mode"
    titleKey: "AudioModeSelection"
    configKey: "musicMode"
    cascaderName: "cascader_denoise_mode_select"
    options: typeof ptzDeviceOptVM !== "undefined" && ptzDeviceOptVM ? ptzDeviceOptVM.denoiseModeOptions : []
    onChosen: function (value) { ptzDeviceOptVM.changeMusicMode("", value) }
}
