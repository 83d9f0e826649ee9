import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents

// The W310 Light's fill light: its main modes, the ambient colours under the
// last card, and the brightness of the current mode.
VXLightSettingPanel {
    id: root
    objectName: "comp_device_fill_light"

    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property var light_: config_.fillLightConfig ? config_.fillLightConfig : ({})
    readonly property bool lightOn_: light_.enabled === true
    readonly property int lightMode_: light_.lightMode !== undefined && light_.lightMode !== null ? light_.lightMode : 0
    readonly property bool ambientOn_: light_.ambientEnabled === true
    readonly property int ambientColor_: light_.ambientColor !== undefined && light_.ambientColor !== null
                                         ? light_.ambientColor : 3
    readonly property int brightness_: light_.brightness !== undefined && light_.brightness !== null
                                       ? light_.brightness : 50
    readonly property var modes_: ptzDeviceOptVM.fillLightColorTempOptions || []
    readonly property var swatches_: ptzDeviceOptVM.fillLightAmbientColorOptions || []
    readonly property bool swatchesShown_: ptzDeviceOptVM.fillLightShowAmbientColors
    readonly property var range_: ptzDeviceOptVM.getFillLightBrightnessRange(lightMode_)

    function swatchImg_() {
        for (let i = 0; i < swatches_.length; ++i) {
            if (swatches_[i].value == ambientColor_)
                return swatches_[i].imgUrl ? swatches_[i].imgUrl : ""
        }
        return ""
    }
    // The Ambient card, always the last, can be picked only with ambient on.
    function updateAmbientCard_() {
        if (modes_.length > 0)
            modes_[modes_.length - 1].enabled = ambientOn_
    }
    onModes_Changed: updateAmbientCard_()
    onAmbientOn_Changed: updateAmbientCard_()
    Component.onCompleted: updateAmbientCard_()

    inputTitle: qsTranslate(trContext_, "FillLight")
    inputTitleSwitchChecked: lightOn_
    inputDefaultImg: "qrc:res2/data/image/picture/w310_light/no_light_device.png"
    inputAmbientImg: swatchesShown_ ? swatchImg_() : ""
    inputColorLabel: qsTranslate(trContext_, "ColorTitle")
    inputShowColorSwitch: true
    inputColorSwitchLabel: qsTranslate(trContext_, "Ambient")
    inputColorSwitchChecked: ambientOn_
    inputOptions: modes_
    inputSelectedValue: ptzDeviceOptVM.fillLightHighlightedMode
    inputWrap: modes_.length > 4
    inputSectionsEnabled: lightOn_
    inputBrightnessMin: range_ && range_.min !== undefined ? range_.min : 20
    inputBrightnessMax: range_ && range_.max !== undefined ? range_.max : 255
    inputBrightness: brightness_

    onSigTitleSwitchToggled: function (checked) { ptzDeviceOptVM.changeFillLightEnabled("", checked) }
    onSigColorSwitchToggled: function (checked) { ptzDeviceOptVM.changeFillLightAmbientEnabled("", checked) }
    onSigColorSelected: function (value, item) { ptzDeviceOptVM.changeFillLightColorTemp("", value) }
    onSigBrightnessChanged: function (value) { ptzDeviceOptVM.changeFillLightBrightness("", value, root.lightMode_) }

    LightSwatchBubble {
        objectName: "bubble_device_fill_light_swatches"
        visible: root.swatchesShown_
        enabled: root.lightOn_
        opacity: enabled ? 1 : 0.5
        arrowX: root.cardCentreX(root.modes_.length - 1)

        Repeater {
            model: root.swatches_
            delegate: Rectangle {
                required property var modelData
                required property int index
                objectName: "dot_device_fill_light_swatch_" + index
                width: 24
                height: 24
                radius: 12
                color: modelData.color ? modelData.color : "transparent"
                border.width: modelData.value == root.ambientColor_ ? 2 : 1
                border.color: modelData.value == root.ambientColor_ ? Color.brand.nor : Color.neutral.border.c4
                TapHandler { onTapped: ptzDeviceOptVM.changeFillLightAmbientColor("", modelData.value) }
            }
        }
    }
}
