import QtQuick
import QtQuick.Layouts
import VXBasicComponents
import "DeviceOptModules.js" as DeviceOptModules

// The lens's metering; where the camera has a focus selector, metering
// follows it and the row goes.
ColumnLayout {
    id: root
    objectName: "comp_meter_way"
    spacing: 12

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var modules_: typeof deviceModuleConfigVM !== "undefined" && deviceModuleConfigVM
                                    ? deviceModuleConfigVM.controlledDeviceModules : []

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        text: qsTranslate(root.trContext_, "Lens")
    }

    DeviceOptCascaderRow {
        objectName: "row_meter_way_metering"
        Layout.fillWidth: true
        visible: !DeviceOptModules.hasModule(root.modules_, "effects", "focusMode")
        titleKey: "Metering"
        configKey: "meterMode"
        options: ptzDeviceOptVM.meterModeOptions
        cascaderName: "cascader_meter_way_metering"
        onChosen: function (value) { ptzDeviceOptVM.changeMeterMode("", value) }
    }
}
