import QtQuick

DeviceOptCascaderRow {
    objectName: "comp_auto_privacy"
    titleKey: "AutoPrivacyMode"
    configKey: "privacyTime"
    cascaderName: "cascader_auto_privacy_time"
    options: typeof ptzDeviceOptVM !== "undefined" && ptzDeviceOptVM ? ptzDeviceOptVM.privacyTimeOptions : []
    onChosen: function (value) { ptzDeviceOptVM.changePrivacyTime("", value) }
}
