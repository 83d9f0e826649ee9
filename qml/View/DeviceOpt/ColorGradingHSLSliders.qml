import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents
import VXCombinationComponents

// Hue, saturation and brightness sliders over tracks that preview the
// colours they lead to. Shows the values it is given and emits what the
// user asks for; the owner writes the values back.
ColumnLayout {
    id: root
    objectName: "comp_color_grading_hsl"

    readonly property var vm_: typeof colorGradingVM !== "undefined" ? colorGradingVM : null
    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    // Degrees; the tracks are drawn around it.
    property real inputBaseHue: 0
    property int inputHueValue: inputCenter
    property int inputSaturationValue: inputCenter
    property int inputBrightnessValue: inputCenter
    property int inputValueMin: vm_ ? vm_.hslOffsetMin : 0
    property int inputValueMax: vm_ ? vm_.hslOffsetMax : 255
    property int inputHueMin: inputValueMin
    property int inputHueMax: inputValueMax
    property real inputCenter: vm_ ? vm_.hslOffsetCenter : 128
    property real inputHueDegPerUnit: vm_ ? vm_.hueDegPerUnit : 0.46875
    property real inputHueGradientStep: 5
    property bool inputShowReset: true
    property bool inputResetEnabled: true

    signal hueChanged(int value)
    signal saturationChanged(int value)
    signal brightnessChanged(int value)
    signal resetClicked()

    function normalisedHue_(deg) {
        return ((deg % 360) + 360) % 360
    }

    function hslStop_(position, hueDeg, saturation, lightness) {
        return { position: position, color: Qt.hsla(normalisedHue_(hueDeg) / 360, saturation, lightness, 1) }
    }

    // The hue track: the colours of the hue range, a stop every step.
    readonly property var hueStops_: {
        const degFrom = (inputHueMin - inputCenter) * inputHueDegPerUnit
        const degTo = (inputHueMax - inputCenter) * inputHueDegPerUnit
        const span = degTo - degFrom
        if (!(span > 0))
            return [hslStop_(0, inputBaseHue, 1, 0.5)]
        const step = inputHueGradientStep > 0 ? inputHueGradientStep : 5
        const stops = []
        for (let deg = degFrom; deg < degTo - 0.001; deg += step)
            stops.push(hslStop_((deg - degFrom) / span, inputBaseHue + deg, 1, 0.5))
        stops.push(hslStop_(1, inputBaseHue + degTo, 1, 0.5))
        return stops
    }
    readonly property var saturationStops_: {
        const stops = []
        for (let i = 0; i <= 10; ++i)
            stops.push(hslStop_(i / 10, inputBaseHue, i / 10, 0.5))
        return stops
    }
    readonly property var brightnessStops_: {
        const stops = []
        for (let i = 0; i <= 10; ++i)
            stops.push(hslStop_(i / 10, inputBaseHue, 1, i / 10))
        return stops
    }

    // Puts all three sliders on the values at once; a missing argument
    // takes the input's value.
    function syncSliderValues(hue, sat, bright) {
        setSlider_(hueSlider, hue !== undefined ? hue : inputHueValue)
        setSlider_(saturationSlider, sat !== undefined ? sat : inputSaturationValue)
        setSlider_(brightnessSlider, bright !== undefined ? bright : inputBrightnessValue)
    }

    // A disabled slider leaves its handle alone; greyed out, these still
    // show the values they would change.
    function setSlider_(control, value) {
        control.currentValue = value
        if (!control.slider.pressed)
            control.slider.value = value
    }

    onInputHueValueChanged: setSlider_(hueSlider, inputHueValue)
    onInputSaturationValueChanged: setSlider_(saturationSlider, inputSaturationValue)
    onInputBrightnessValueChanged: setSlider_(brightnessSlider, inputBrightnessValue)
    Component.onCompleted: syncSliderValues()

    spacing: DesignTokens.spacingS

    VXText {
        text: qsTranslate(root.trContext_, "Hue")
        inputStyleType: "Body"
        horizontalAlignment: Text.AlignLeft
    }

    VXSlider {
        id: hueSlider
        objectName: root.objectName + "_hue"
        Layout.fillWidth: true
        fromValue: root.inputHueMin
        toValue: root.inputHueMax
        stepSize: 1
        showValueEditor: false
        showSizeLabels: false
        inputGradientStops: root.hueStops_
        onValueChanged: newValue => root.hueChanged(Math.round(newValue))
    }

    VXText {
        text: qsTranslate(root.trContext_, "Saturation")
        inputStyleType: "Body"
        horizontalAlignment: Text.AlignLeft
    }

    VXSlider {
        id: saturationSlider
        objectName: root.objectName + "_saturation"
        Layout.fillWidth: true
        fromValue: root.inputValueMin
        toValue: root.inputValueMax
        stepSize: 1
        showValueEditor: false
        showSizeLabels: false
        inputGradientStops: root.saturationStops_
        onValueChanged: newValue => root.saturationChanged(Math.round(newValue))
    }

    VXText {
        text: qsTranslate(root.trContext_, "Brightness")
        inputStyleType: "Body"
        horizontalAlignment: Text.AlignLeft
    }

    VXSlider {
        id: brightnessSlider
        objectName: root.objectName + "_brightness"
        Layout.fillWidth: true
        fromValue: root.inputValueMin
        toValue: root.inputValueMax
        stepSize: 1
        showValueEditor: false
        showSizeLabels: false
        inputGradientStops: root.brightnessStops_
        onValueChanged: newValue => root.brightnessChanged(Math.round(newValue))
    }

    VXButton {
        id: resetButton
        objectName: root.objectName + "_reset"
        visible: root.inputShowReset
        enabled: root.inputResetEnabled
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: DesignTokens.spacingXS
        implicitHeight: 32
        implicitWidth: Math.max(96, resetMetrics.advanceWidth + 2 * DesignTokens.spacingM)
        inputRadius: 16
        inputBgColor: "transparent"
        inputBorderColor: Color.neutral.border.c6
        inputTextType: "Body"
        inputText: qsTranslate(root.trContext_, "Reset")
        onClicked: root.resetClicked()

        TextMetrics {
            id: resetMetrics
            font.family: DesignTokens.fontFamily
            font.pixelSize: DesignTokens.fontSizeS
            text: resetButton.inputText
        }
    }
}
