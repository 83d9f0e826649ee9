import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents
import VXCombinationComponents

// The W310QT's fill light with its free colour palette, breathing effect
// and power-on effect.
VXLightSettingPanel {
    id: root
    objectName: "comp_device_w310qt_light"

    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property var light_: config_.fillLightConfig ? config_.fillLightConfig : ({})
    readonly property bool lightOn_: light_.enabled === true
    readonly property int lightMode_: light_.lightMode !== undefined && light_.lightMode !== null ? light_.lightMode : 0
    readonly property bool ambientOn_: light_.ambientEnabled === true
    readonly property int ambientColor_: light_.ambientColor !== undefined && light_.ambientColor !== null
                                         ? light_.ambientColor : 255
    readonly property string paletteHsl_: light_.paletteHsl ? light_.paletteHsl : ""
    readonly property var favorites_: light_.favoriteHslColors ? light_.favoriteHslColors : []
    readonly property var modes_: ptzDeviceOptVM.fillLightColorTempOptions || []
    readonly property bool paletteShown_: ptzDeviceOptVM.fillLightShowAmbientColors
    readonly property bool breathing_: ptzDeviceOptVM.fillLightBreathingActive
    readonly property var range_: ptzDeviceOptVM.getFillLightBrightnessRange(lightMode_)
    // The preset dots: the ambient colours that have one (not the mix).
    readonly property var presets_: {
        const all = ptzDeviceOptVM.fillLightAmbientColorOptions || []
        const made = []
        for (let i = 0; i < all.length; ++i) {
            if (all[i].color)
                made.push(all[i])
        }
        return made
    }
    readonly property int rainbowColor: 9
    readonly property bool rainbowSelected_: lightMode_ === 4
                                             || ((lightMode_ === 3 || lightMode_ === 5) && ambientColor_ === rainbowColor)

    // The colour last sent from the wheel, shown until the camera reports
    // its palette colour.
    property string heldHsl_: ""
    onPaletteHsl_Changed: heldHsl_ = ""

    function hslColor(text) {
        const parts = String(text).split(",")
        if (parts.length !== 3)
            return undefined
        return Qt.hsla(Number(parts[0]) / 360, Number(parts[1]) / 100, Number(parts[2]) / 100, 1)
    }
    readonly property color shownColor: {
        for (let i = 0; i < presets_.length; ++i) {
            if (presets_[i].value == ambientColor_)
                return presets_[i].color
        }
        const hsl = heldHsl_ !== "" ? heldHsl_ : paletteHsl_
        if (hsl !== "") {
            const made = hslColor(hsl)
            if (made !== undefined)
                return made
        }
        return light_.rgbColor ? light_.rgbColor : "transparent"
    }
    // The wheel's colour as the camera's HSL text; the wheel's lightness
    // is fixed at one half.
    function wheelHslText(hue, saturation) {
        return Math.floor(hue) + "," + Math.round(saturation * 100) + "," + Math.round(0.5 * 100)
    }
    function hexOf(c) {
        const part = function (v) { const h = Math.round(v * 255).toString(16); return h.length < 2 ? "0" + h : h }
        return "#" + part(c.r) + part(c.g) + part(c.b)
    }

    inputTitle: qsTranslate(trContext_, "FillLight")
    inputTitleSwitchChecked: lightOn_
    inputDefaultImg: "qrc:res2/data/image/picture/w310_light/no_light_device.png"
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
    inputBrightness: light_.brightness !== undefined && light_.brightness !== null ? light_.brightness : 50
    inputBrightnessEnabled: !breathing_
    inputBrightnessHint: breathing_ ? qsTranslate(trContext_, "BreathingBrightnessNotSupported") : ""

    onSigTitleSwitchToggled: function (checked) { ptzDeviceOptVM.changeFillLightEnabled("", checked) }
    onSigColorSwitchToggled: function (checked) { ptzDeviceOptVM.changeFillLightAmbientEnabled("", checked) }
    onSigColorSelected: function (value, item) { ptzDeviceOptVM.changeFillLightColorTemp("", value) }
    onSigBrightnessChanged: function (value) { ptzDeviceOptVM.changeFillLightBrightness("", value, root.lightMode_) }

    ColumnLayout {
        objectName: "card_device_w310qt_light_palette"
        visible: root.paletteShown_
        Layout.fillWidth: true
        enabled: root.lightOn_
        opacity: enabled ? 1 : 0.5
        spacing: 12

        VXColorWheel {
            objectName: "wheel_device_w310qt_light"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 160
            Layout.preferredHeight: 160
            onColorChanged: function (hue, saturation, brightness) {
                const text = root.wheelHslText(hue, saturation)
                root.heldHsl_ = text
                ptzDeviceOptVM.changeFillLightPaletteHsl("", text)
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                objectName: "btn_device_w310qt_light_rainbow"
                width: 24
                height: 24
                radius: 12
                border.width: root.rainbowSelected_ ? 2 : 0
                border.color: Color.brand.nor
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: "#FF4040" }
                    GradientStop { position: 0.33; color: "#FFD040" }
                    GradientStop { position: 0.66; color: "#40C0FF" }
                    GradientStop { position: 1.0; color: "#C040FF" }
                }
                TapHandler { onTapped: ptzDeviceOptVM.changeFillLightAmbientColor("", root.rainbowColor) }
            }
            Repeater {
                model: root.presets_
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "dot_device_w310qt_light_preset_" + index
                    width: 24
                    height: 24
                    radius: 12
                    color: modelData.color
                    border.width: modelData.value == root.ambientColor_ ? 2 : 0
                    border.color: Color.brand.nor
                    TapHandler { onTapped: ptzDeviceOptVM.changeFillLightAmbientColor("", modelData.value) }
                }
            }
            Repeater {
                model: root.favorites_
                delegate: Rectangle {
                    id: favorite
                    required property var modelData
                    required property int index
                    objectName: "dot_device_w310qt_light_favorite_" + index
                    width: 24
                    height: 24
                    radius: 12
                    color: root.hslColor(modelData) !== undefined ? root.hslColor(modelData) : "transparent"
                    HoverHandler { id: favoriteHover }
                    TapHandler { onTapped: ptzDeviceOptVM.changeFillLightPaletteHsl("", favorite.modelData) }
                    Rectangle {
                        objectName: "btn_device_w310qt_light_favorite_delete_" + favorite.index
                        visible: favoriteHover.hovered
                        anchors.right: parent.right
                        anchors.top: parent.top
                        width: 10
                        height: 10
                        radius: 5
                        color: Color.neutral.fill.c3
                        TapHandler { onTapped: ptzDeviceOptVM.removeFillLightFavoriteColor(favorite.modelData) }
                    }
                }
            }
            Rectangle {
                objectName: "btn_device_w310qt_light_add_favorite"
                visible: root.favorites_.length < ptzDeviceOptVM.fillLightFavoriteColorsMax
                enabled: !root.rainbowSelected_
                opacity: enabled ? 1 : 0.5
                width: 24
                height: 24
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: Color.neutral.border.c4
                VXText { anchors.centerIn: parent; text: "+" }
                TapHandler { onTapped: ptzDeviceOptVM.addFillLightFavoriteColor(root.hexOf(root.shownColor)) }
            }
        }

        Rectangle {
            objectName: "swatch_device_w310qt_light_shown"
            Layout.preferredWidth: 48
            Layout.preferredHeight: 16
            radius: 4
            color: root.shownColor
        }
    }

    RowLayout {
        Layout.fillWidth: true
        enabled: root.lightOn_
        opacity: enabled ? 1 : 0.5
        spacing: 8

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "Effect")
        }
        LightSegment {
            objectName: "segment_device_w310qt_light_static"
            text: qsTranslate(root.trContext_, "Static")
            selected: !root.breathing_
            onClicked: if (root.breathing_) ptzDeviceOptVM.changeFillLightBreathingEnabled("", false)
        }
        LightSegment {
            objectName: "segment_device_w310qt_light_breathing"
            text: qsTranslate(root.trContext_, "Breathing")
            selected: root.breathing_
            enabled: root.paletteShown_
            onClicked: if (!root.breathing_) ptzDeviceOptVM.changeFillLightBreathingEnabled("", true)
        }
    }

    RowLayout {
        Layout.fillWidth: true

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "PowerOnEffect")
        }
        VXSwitch {
            objectName: "switch_device_w310qt_light_power_on_effect"
            type: "toggle"
            checked: root.light_.powerOnEffectEnabled === true
            onToggled: function (checked) { ptzDeviceOptVM.changeFillLightPowerOnEffectEnabled("", checked) }
        }
    }
}
