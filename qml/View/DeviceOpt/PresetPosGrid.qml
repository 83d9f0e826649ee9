import QtQuick
import QtQuick.Layouts
import VXCombinationComponents

// The stored positions: at most eight, four a row, each refreshed or
// deleted on hover, with an add button.
VXButtonGroup {
    id: root
    objectName: "group_preset_pos"

    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})

    Layout.fillWidth: true
    enabled: config_.deviceMode !== 2
    opacity: enabled ? 1 : 0.5
    buttonsPerRow: 4
    maxButtons: 8
    buttonSize: Qt.size(80, 80)
    inputIsHoverShowRefresh: true
    inputIsHoverShowDelete: true
    inputIsShowAdd: true
    buttonData: ptzDeviceOptVM.presetPosGroupData
    inputSelectedValues: ptzDeviceOptVM.presetPosKey
    onOutputSelectedValueChanged: function (val) { ptzDeviceOptVM.changePresetPosKey("", val) }
    onOutputAdded: ptzDeviceOptVM.addPresetPos()
    onRefreshPresetPos: function (key) { ptzDeviceOptVM.updatePresetPos("", key) }
    onDeletePresetPos: function (key) { ptzDeviceOptVM.deletePresetPos("", key) }
}
