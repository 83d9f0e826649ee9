import QtQuick
import QtQuick.Layouts
import VXBasicComponents
import VXCombinationComponents

// The microphone of a wireless device: mute and level, which microphone is
// active (shown, not chosen here), the audio mode and the gain.
ColumnLayout {
    id: root
    objectName: "comp_microphone_wireless"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool vmReady_: typeof deviceMicInfoVM !== "undefined" && deviceMicInfoVM !== null
    readonly property var micInfo_: vmReady_ && deviceMicInfoVM.deviceMicInfo ? deviceMicInfoVM.deviceMicInfo : ({})
    readonly property var micOptions_: vmReady_ && deviceMicInfoVM.deviceMicOptions ? deviceMicInfoVM.deviceMicOptions
                                                                                     : []
    readonly property bool optReady_: typeof ptzDeviceOptVM !== "undefined" && ptzDeviceOptVM !== null
    readonly property string micLabel_: labelOf_(micOptions_, micInfo_.deviceMicType)

    function labelOf_(options, type) {
        if (type === undefined || type === null || !options)
            return ""
        for (let i = 0; i < options.length; ++i) {
            const option = options[i]
            if (option && option.value == type) {
                console.log("[MicrophoneWireless] 设备麦克风类型标签:", JSON.stringify({ label: option.label }))
                return option.label
            }
        }
        return ""
    }

    spacing: 16

    MicMute {
        Layout.fillWidth: true
    }

    RowLayout {
        Layout.fillWidth: true

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "Input")
        }

        VXText {
            objectName: "text_microphone_wireless_input"
            Layout.preferredWidth: 128
            horizontalAlignment: Text.AlignRight
            inputStyleType: "SubCaption"
            elide: Text.ElideRight
            text: root.micLabel_
        }
    }

    DenoiseMode {
        Layout.fillWidth: true
    }

    // Kept for devices that would offer it; no device does yet.
    RowLayout {
        objectName: "row_microphone_wireless_agc"
        Layout.fillWidth: true
        visible: false

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "AutoGainControl")
        }

        VXSwitch {
            objectName: "switch_microphone_wireless_agc"
            type: "toggle"
            checked: root.micInfo_.isAutoGain === true
            onToggled: function (checked) {
                console.log("[MicrophoneWireless] AGC开关状态:",
                            JSON.stringify({ checked: checked, isAgc: root.micInfo_.isAutoGain === true }))
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "MicGain")
        }

        VXSlider {
            objectName: "slider_microphone_wireless_gain"
            Layout.fillWidth: true
            fromValue: root.optReady_ ? ptzDeviceOptVM.wirelessGainMin : -3
            toValue: root.optReady_ ? ptzDeviceOptVM.wirelessGainMax : 3
            stepSize: 1
            currentValue: typeof root.micInfo_.deviceMicGain === "number" ? root.micInfo_.deviceMicGain : 0
            onValueChanged: function (newValue) {
                console.log("[MicrophoneWireless] 滑块值变化:", JSON.stringify({ newValue: newValue }))
                deviceMicInfoVM.changeDeviceMicGain("", newValue)
            }
        }
    }
}
