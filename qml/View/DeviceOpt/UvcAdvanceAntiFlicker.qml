import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// The mains frequency the exposure avoids flicker at. With the camera's
// automatic detection the frequency is a second row, fixed while automatic.
ColumnLayout {
    id: root
    objectName: "comp_uvc_advance_anti_flicker"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool hasAuto_: uvcConfigVM.hasAntiFlickerAutoCapability
    readonly property var frequencies_: [{ value: "50Hz", label: "50Hz" }, { value: "60Hz", label: "60Hz" }]

    enabled: uvcConfigVM.exposureIsAuto && (hasAuto_ || uvcConfigVM.antiFlickerEnabled)
    opacity: enabled ? 1 : 0.5
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 12

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "AntiFlicker")
        }

        VXSwitch {
            objectName: "switch_uvc_advance_anti_flicker_auto"
            visible: root.hasAuto_
            type: "segmented"
            switchHeight: 22
            segmentMinWidth: 32
            leftText: qsTranslate(root.trContext_, "ManualAbbr")
            rightText: qsTranslate(root.trContext_, "Auto")
            checked: uvcConfigVM.antiFlickerAutoMode
            onToggled: function (checked) { uvcConfigVM.setAntiFlickerAutoMode(checked) }
        }

        VXCascader {
            objectName: "cascader_uvc_advance_anti_flicker_inline"
            visible: !root.hasAuto_
            inputOptions: root.frequencies_
            inputSelectedValue: [uvcConfigVM.activeAntiFlicker]
            onChanged: function (value) {
                uvcConfigVM.changeActiveAntiFlicker(value.length > 0 ? String(value[0]) : "")
            }
        }
    }

    VXCascader {
        id: frequency
        objectName: "cascader_uvc_advance_anti_flicker_frequency"
        visible: root.hasAuto_
        Layout.fillWidth: true
        Layout.topMargin: 12
        inputMaxPopupW: root.width
        inputMinPopupW: root.width
        enabled: !uvcConfigVM.antiFlickerAutoMode
        opacity: enabled ? 1 : 0.5
        inputOptions: root.frequencies_
        inputSelectedValue: [uvcConfigVM.activeAntiFlicker]
        onChanged: function (value) {
            if (value.length > 0 && !uvcConfigVM.antiFlickerAutoMode)
                uvcConfigVM.changeActiveAntiFlicker(String(value[0]))
        }
    }

    VXDashLine {
        Layout.fillWidth: true
        Layout.topMargin: 24
        Layout.bottomMargin: 24
    }
}
