import QtQuick

DeviceOptSwitchRow {
    objectName: "comp_auto_rotate"
    titleKey: "AutoRotateWhenUpDown"
    configKey: "isAutoRotateWhenUpDown"
    switchName: "switch_auto_rotate_toggle"
    onlyChanges: false
    onSwitched: function (checked) { ptzDeviceOptVM.changeIsAutoRotateWhenUpDown("", checked) }
}
