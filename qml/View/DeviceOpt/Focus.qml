import QtQuick
import QtQuick.Layouts
import VXBasicComponents
import VXCombinationComponents
import "DeviceOptModules.js" as DeviceOptModules

// Focus. A camera with a focus selector switches between a manual slider and
// the automatic modes, each of which also sets the metering; other cameras
// show their UVC focus sliders.
ColumnLayout {
    id: root
    objectName: "comp_focus"
    spacing: 12

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property var modules_: typeof deviceModuleConfigVM !== "undefined" && deviceModuleConfigVM
                                    ? deviceModuleConfigVM.controlledDeviceModules : []
    readonly property bool hasFocusMode_: DeviceOptModules.hasModule(modules_, "effects", "focusMode")
    readonly property bool auto_: uvcConfigVM.focusIsAuto

    // The "Focus" record of the focus list, or null.
    readonly property var focusRecord_: {
        const records = uvcConfigVM.focusParamList || []
        for (let i = 0; i < records.length; ++i) {
            if (records[i] && records[i].key === "Focus")
                return records[i]
        }
        return null
    }
    function field_(name, fallback) {
        return focusRecord_ && focusRecord_[name] ? focusRecord_[name] : fallback
    }

    VXText {
        objectName: "text_focus_title"
        visible: !DeviceOptModules.hasModule(root.modules_, "effects", "meter")
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        text: qsTranslate(root.trContext_, "Lens")
    }

    RowLayout {
        visible: root.hasFocusMode_
        Layout.fillWidth: true

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "Focus")
        }
        VXSwitch {
            objectName: "switch_focus_auto"
            type: "segmented"
            switchHeight: 22
            segmentMinWidth: 32
            leftText: qsTranslate(root.trContext_, "ManualAbbr")
            rightText: qsTranslate(root.trContext_, "Auto")
            checked: root.auto_
            onToggled: function (checked) {
                if (!root.focusRecord_)
                    return
                uvcConfigVM.changeUvcParam("Focus", root.focusRecord_.val, checked)
                uvcConfigVM.commitSonixParam("Focus")
            }
        }
    }

    VXSlider {
        objectName: "slider_focus_manual"
        visible: root.hasFocusMode_ && !root.auto_
        Layout.fillWidth: true
        showValueEditor: false
        leftText: qsTranslate(root.trContext_, "Far")
        rightText: qsTranslate(root.trContext_, "Near")
        fromValue: root.field_("min", 0)
        toValue: root.field_("max", 100)
        currentValue: root.field_("val", 0)
        onValueChanged: function (newValue) { uvcConfigVM.changeUvcParam("Focus", Math.round(newValue), false) }
        onReleased: function (finalValue) { uvcConfigVM.commitSonixParam("Focus") }
    }

    DeviceOptCascaderRow {
        objectName: "row_focus_mode"
        visible: root.hasFocusMode_ && root.auto_
        Layout.fillWidth: true
        titleKey: "FocusMode"
        configKey: "focusMode"
        options: ptzDeviceOptVM.focusModeOptions
        cascaderName: "cascader_focus_mode"
        onChosen: function (value) {
            ptzDeviceOptVM.changeFocusMode("", value)
            ptzDeviceOptVM.changeMeterMode("", value)
        }
    }

    UvcParamList {
        objectName: "list_focus"
        visible: !root.hasFocusMode_
        inputModel: uvcConfigVM.focusParamKeys
        inputData: uvcConfigVM.focusParamList
    }
}
