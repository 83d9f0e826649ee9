import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton
import VXBasicComponents
import VXCombinationComponents

// Gallery page of the value controls, inputs and choice groups. The page
// plays the owner: it writes back what the controls ask for.
Item {
    id: root

    property real exposure: 12
    property var params: [
        { id: "brightness", key: "Brightness", label: "Brightness", val: 55, isShowAuto: true, isAuto: false },
        { id: "ev", key: "EV", label: "Exposure", val: 3, min: -3, max: 3, unit: "EV", isShowAuto: true, isAuto: true,
          disabledTipKey: "Auto" },
        { id: "gain", key: "Gain", label: "Gain", val: 40, followAutoFrom: "EV", reverseGradient: true }
    ]
    property string resolution: "1080P"
    property string frameRate: "30"
    property real zoom: 1.2
    property real hue: 200
    property real saturation: 0.6

    function setParam_(key, change) {
        params = params.map(p => p.key === key ? Object.assign({}, p, change) : p)
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight
        clip: true

        GridLayout {
            id: content
            width: parent.width
            columns: 3
            columnSpacing: DesignTokens.spacingL
            rowSpacing: DesignTokens.spacingL

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 320
                spacing: DesignTokens.spacingM

                VXText { text: "VXSlider"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                VXSlider {
                    Layout.fillWidth: true
                    toValue: 20
                    unit: "EV"
                    currentValue: root.exposure
                    leftText: "0"
                    rightText: "20"
                    onValueChanged: function(v) { root.exposure = v }
                }

                VXSlider {
                    Layout.fillWidth: true
                    stepSize: 0.05
                    toValue: 1
                    currentValue: 0.35
                    inputGradientStops: [{ position: 0, color: "#2F80ED" }, { position: 0.5, color: "#F2C94C" },
                        { position: 1, color: "#EB5757" }]
                    enabled: false
                }

                VXText { text: "VXSliderList"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                VXSliderList {
                    Layout.fillWidth: true
                    inputModel: ["brightness", "ev", "gain"]
                    inputData: root.params
                    onSwitchToggled: function(key, val, checked) { root.setParam_(key, { isAuto: checked }) }
                    onSliderValueChanged: function(key, v) { root.setParam_(key, { val: v }) }
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 300
                spacing: DesignTokens.spacingM

                VXText { text: "Inputs"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                VXCustomInput {
                    Layout.fillWidth: true
                    placeholderText: "Device name"
                    textValue: "Desk camera"
                }

                VXCustomInput {
                    Layout.fillWidth: true
                    textValue: "ab"
                    validationRules: [{ validate: t => t.length >= 4, message: "At least 4 characters" }]
                    Component.onCompleted: touched = true
                }

                VXCustomInput {
                    Layout.fillWidth: true
                    isPassword: true
                    textValue: "secret"
                }

                VXVerifyCodeRow {
                    Layout.fillWidth: true
                    countdown: 42
                }

                VXText { text: "Choices"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                VXRadioGroup {
                    orientation: "horizontal"
                    Layout.fillWidth: true
                    inputOptions: [{ value: "4K", label: "4K" }, { value: "1080P", label: "1080P" },
                        { value: "720P", label: "720P" }]
                    inputSelectedValue: root.resolution
                    onChanged: function(v) { root.resolution = v }
                }

                VXExclusiveButtonGroup {
                    buttonSize: Qt.size(72, 28)
                    buttonData: [{ label: "24", value: "24" }, { label: "30", value: "30" }, { label: "60", value: "60" }]
                    selectedValue: root.frameRate
                    onClicked: function(v) { root.frameRate = v }
                }

                VXUnorderedList {
                    Layout.fillWidth: true
                    inputOptions: [{ key: "1", label: "Connect the camera." }, { key: "2", label: "Choose its picture settings." }]
                    listType: 2
                }

                VXUnorderedList {
                    Layout.fillWidth: true
                    inputOptions: [{ key: "a", label: "Bullet list" }, { key: "b", label: "Without scrolling" }]
                }

                VXCustomForm {
                    Layout.fillWidth: true
                    middleSpacing: 16
                    contentData: [formField]
                    buttonModel: [{ text: "Cancel", action: "cancel", width: 96, height: 32, inputTextType: "Body" },
                        { text: "Save", action: "save", width: 96, height: 32, inputType: "primary", inputTextType: "Body" }]

                    Component {
                        id: formField
                        VXColumnTextInput {
                            textItem.text: "Name"
                            inputItem.width: 280
                            inputItem.textValue: "Studio"
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: DesignTokens.spacingM

                VXText { text: "Wheel, joystick and zoom"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                RowLayout {
                    spacing: DesignTokens.spacingM

                    VXColorWheel {
                        width: 180
                        height: 180
                        inputHue: root.hue
                        inputSaturation: root.saturation
                        inputShowGuideRings: true
                        onColorChanged: function(h, s) {
                            root.hue = h
                            root.saturation = s
                        }
                    }

                    VXColorWheel {
                        width: 120
                        height: 120
                        inputHueRotation: 30
                        inputHue: 240
                        inputSaturation: 0.8
                        inputFilledIndicator: true
                    }
                }

                RowLayout {
                    spacing: DesignTokens.spacingL

                    VXJoystick {}

                    VXScaleControl {
                        currentValue: root.zoom
                        onPlusClicked: function(v) { root.zoom = v }
                        onMinusClicked: function(v) { root.zoom = v }
                    }
                }

                RowLayout {
                    spacing: DesignTokens.spacingM

                    Repeater {
                        model: [0, 10, 40, 41, 100]

                        VXBatteryLevel {
                            required property int modelData
                            inputVal: modelData
                            inputIsCharging: modelData === 41
                        }
                    }
                }
            }
        }
    }
}
