import QtQuick
import QtQuick.Layouts
import ColorGrading 1.0
import Theme
import VXBasicComponents
import VXCombinationComponents

// The fast tab: the six preset ranges and the sliders of the selected one.
// While it exists the view model holds the camera's grading link.
ColumnLayout {
    id: root
    objectName: "comp_color_grading_fast"

    readonly property var vm_: colorGradingVM
    readonly property int swatchSize_: 36
    readonly property var presets_: [
        { value: ColorGradingVM.Red, color: "#FF0000" },
        { value: ColorGradingVM.Green, color: "#00FF00" },
        { value: ColorGradingVM.Blue, color: "#0000FF" },
        { value: ColorGradingVM.Yellow, color: "#FFFF00" },
        { value: ColorGradingVM.Cyan, color: "#00FFFF" },
        { value: ColorGradingVM.Magenta, color: "#FF00FF" }
    ]
    // Between the swatches, on the width inside the side margins.
    readonly property real swatchSpacing_: Math.max(0, (width - 2 * DesignTokens.spacingM
                                                         - presets_.length * swatchSize_) / (presets_.length - 1))
    readonly property int selectedIndex_: {
        for (let i = 0; i < presets_.length; ++i) {
            if (presets_[i].value === vm_.selectedPreset)
                return i
        }
        return 0
    }

    Component.onCompleted: vm_.activate()
    Component.onDestruction: vm_.deactivate()

    spacing: DesignTokens.spacingS

    Connections {
        target: root.vm_

        function onSelectedPresetChanged() {
            sliders.syncSliderValues(root.vm_.hueOffset, root.vm_.saturationOffset, root.vm_.brightnessOffset)
        }
    }

    VXRadioGroup {
        id: swatches
        objectName: "radiogroup_color_grading_fast"
        Layout.fillWidth: true
        Layout.leftMargin: DesignTokens.spacingM
        Layout.rightMargin: DesignTokens.spacingM
        orientation: "horizontal"
        mode: "color"
        showLabel: false
        itemSize: root.swatchSize_
        dotSize: 24
        spacing: root.swatchSpacing_
        inputOptions: root.presets_
        inputSelectedValue: root.vm_.selectedPreset
        onChanged: value => {
            root.vm_.selectPreset(value)
            // The group took the value itself; the view model's holds.
            swatches.inputSelectedValue = Qt.binding(() => root.vm_.selectedPreset)
        }
    }

    VXBubble {
        objectName: "bubble_color_grading_fast"
        Layout.fillWidth: true
        Layout.leftMargin: DesignTokens.spacingM
        Layout.rightMargin: DesignTokens.spacingM
        implicitHeight: sliders.implicitHeight + 2 * inputPadding + inputArrowHeight
        inputArrowDirection: "top"
        inputArrowOffset: root.selectedIndex_ * (root.swatchSize_ + root.swatchSpacing_) + root.swatchSize_ / 2
                          - DesignTokens.spacingM
        inputRadius: DesignTokens.borderRadiusS
        inputBorderWidth: 0
        inputShadowEnabled: false
        inputBackgroundColor: Color.neutral.fill.c8
        inputPadding: DesignTokens.spacingM

        ColorGradingHSLSliders {
            id: sliders
            objectName: "comp_color_grading_hsl_fast"
            width: parent.width
            inputBaseHue: root.vm_.selectedPreset
            inputHueValue: root.vm_.hueOffset
            inputSaturationValue: root.vm_.saturationOffset
            inputBrightnessValue: root.vm_.brightnessOffset
            inputValueMin: root.vm_.hslOffsetMin
            inputValueMax: root.vm_.hslOffsetMax
            inputShowReset: true
            inputResetEnabled: root.vm_.currentPresetModified
            onHueChanged: value => root.vm_.setHueOffset(value)
            onSaturationChanged: value => root.vm_.setSaturationOffset(value)
            onBrightnessChanged: value => root.vm_.setBrightnessOffset(value)
            onResetClicked: root.vm_.resetCurrentPreset()
        }
    }
}
