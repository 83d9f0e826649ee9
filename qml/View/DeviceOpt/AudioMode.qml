import QtQuick

DeviceOptCascaderRow {
    objectName: "comp_audio_mode"
    titleKey: "AudioModeSelection"
    configKey: "musicMode"
    cascaderName: "cascader_audio_mode_select"
    options: typeof ptzDeviceOptVM !== "undefined" && ptzDeviceOptVM ? ptzDeviceOptVM.musicModeOptions : []
    onChosen: function (value) { ptzDeviceOptVM.changeMusicMode("", value) }
}
