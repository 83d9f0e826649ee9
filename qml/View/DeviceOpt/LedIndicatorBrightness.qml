import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// Brightness of the camera's lamps: the status lamp alone on a wired
// camera, the status and battery lamps in one cascade on a wireless one.
ColumnLayout {
    id: root
    objectName: "comp_led_indicator_brightness"
    spacing: 12

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property bool wireless_: typeof deviceInfoVM !== "undefined" && deviceInfoVM
                                      && deviceInfoVM.isWirelessDevice === true
    // The lamp the cascade shows: the one last changed, the status lamp at
    // first.
    property int lamp_: 1
    readonly property var lampValue_: config_[lamp_ === 3 ? "batteryLight" : "statusLight"]

    VXText {
        visible: !root.wireless_
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        text: qsTranslate(root.trContext_, "LED")
    }

    DeviceOptCascaderRow {
        objectName: "row_led_indicator_status"
        visible: !root.wireless_
        Layout.fillWidth: true
        titleKey: "StatusIndicatorLight"
        configKey: "statusLight"
        options: ptzDeviceOptVM.brightnessOptions
        cascaderName: "cascader_led_indicator_status"
        onChosen: function (value) { ptzDeviceOptVM.changeStatusLight("", value) }
    }

    CascaderItem {
        objectName: "row_led_indicator_cascade"
        visible: root.wireless_
        Layout.fillWidth: true
        inputTitle: qsTranslate(root.trContext_, "LedIndicatorBrightness")
        inputCascaderOpts: ptzDeviceOptVM.ledBrightnessCascadingOptions
        inputCascaderSelectedVal: root.lampValue_ === undefined || root.lampValue_ === null
                                  ? [root.lamp_] : [root.lamp_, root.lampValue_]
        onChanged: function (value) {
            if (!Array.isArray(value) || value.length < 2 || value[0] === undefined || value[0] === null
                    || value[1] === undefined || value[1] === null)
                return
            root.lamp_ = value[0]
            ptzDeviceOptVM.changeLedLight("", value[0], value[1])
        }
    }
}
