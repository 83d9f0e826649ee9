import QtQuick
import QtQuick.Layouts
import ColorGrading 1.0
import Theme
import Singleton
import VXSingleton
import VXBasicComponents
import VXCombinationComponents

// The pro tab: a colour of the view's own on a wheel and sliders, the
// eyedropper, and the picked colours with a tile that keeps the current one.
ColumnLayout {
    id: root
    objectName: "comp_color_grading_pro"

    readonly property var vm_: colorGradingVM
    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    // The colour being shaped: hue in degrees, the others in percent.
    property real hue_: 45
    property real saturation_: 50
    property real lightness_: 50
    readonly property color localColor_: Qt.hsla(hue_ / 360, saturation_ / 100, lightness_ / 100, 1)

    function setLocal_(hue, saturation, lightness) {
        hue_ = hue
        saturation_ = saturation
        lightness_ = lightness
        wheel.setHSB(hue_, saturation_ / 100, lightness_ / 100)
    }

    Component.onCompleted: wheel.setHSB(hue_, saturation_ / 100, lightness_ / 100)
    // The preview must not go on sampling for a view that is gone.
    Component.onDestruction: vm_.colorPickState = ColorGradingVM.Idle

    spacing: DesignTokens.spacingM

    Connections {
        target: root.vm_

        function onColorPicked(hexColor) {
            const picked = Qt.color(hexColor)
            root.setLocal_(picked.hslHue < 0 ? 0 : picked.hslHue * 360,
                           picked.hslSaturation * 100, picked.hslLightness * 100)
            root.vm_.selectedFavoriteIndex = -1
        }
    }

    RowLayout {
        Layout.fillWidth: true

        VXText {
            text: qsTranslate(root.trContext_, "ColorPalette")
            inputStyleType: "Title3"
            horizontalAlignment: Text.AlignLeft
        }

        VXIcon {
            id: proResetIcon
            objectName: "icon_color_grading_pro_reset"
            source: VXAppRes2.image_icon_refresh_icon_line_reset_svg
            inputIconSize: 16
            mouseItem.enabled: true

            Connections {
                target: proResetIcon.mouseItem
                function onClicked() { root.setLocal_(45, 50, 50) }
            }
        }
    }

    VXColorWheel {
        id: wheel
        objectName: "wheel_color_grading_pro"
        Layout.preferredWidth: 220
        Layout.preferredHeight: 220
        Layout.alignment: Qt.AlignHCenter
        onColorChanged: (hue, saturation, brightness) => {
            root.hue_ = hue
            root.saturation_ = saturation * 100
            root.vm_.selectedFavoriteIndex = -1
        }
    }

    VXButton {
        objectName: "btn_color_grading_straw"
        readonly property bool picking_: root.vm_.colorPickState === ColorGradingVM.Picking
        Layout.alignment: Qt.AlignHCenter
        implicitHeight: 32
        implicitWidth: Math.max(96, implicitContentWidth + 2 * DesignTokens.spacingM)
        inputRadius: 16
        inputBgColor: picking_ ? Color.brand.light : "transparent"
        inputBorderColor: picking_ ? Color.brand.nor : Color.neutral.border.c6
        inputTextColor: picking_ ? Color.brand.text : ""
        inputTextType: "Body"
        inputIconSource: VXAppRes2.image_icon_color_grading_eyedropper_svg
        inputIconColor: picking_ ? Color.brand.nor : "transparent"
        inputText: qsTranslate(root.trContext_, "Straw")
        onClicked: root.vm_.colorPickState = picking_ ? ColorGradingVM.Idle : ColorGradingVM.Picking
    }

    ColorGradingHSLSliders {
        objectName: "comp_color_grading_hsl_pro"
        Layout.fillWidth: true
        inputBaseHue: 0
        inputHueValue: Math.round(root.hue_)
        inputSaturationValue: Math.round(root.saturation_)
        inputBrightnessValue: Math.round(root.lightness_)
        inputValueMin: 0
        inputValueMax: 100
        inputHueMin: 0
        inputHueMax: 360
        inputCenter: 0
        inputHueDegPerUnit: 1
        inputShowReset: false
        onHueChanged: value => root.setLocal_(value, root.saturation_, root.lightness_)
        onSaturationChanged: value => root.setLocal_(root.hue_, value, root.lightness_)
        onBrightnessChanged: value => root.setLocal_(root.hue_, root.saturation_, value)
    }

    RowLayout {
        Layout.fillWidth: true

        VXText {
            text: qsTranslate(root.trContext_, "Collect")
            inputStyleType: "Title3"
            horizontalAlignment: Text.AlignLeft
        }

        VXIcon {
            id: proDeleteIcon
            objectName: "icon_color_grading_pro_delete"
            source: VXFwRes.image_icon_delete_small_svg
            inputIconSize: 16
            enabled: root.vm_.selectedFavoriteIndex >= 0
            opacity: enabled ? 1 : 0.5
            mouseItem.enabled: true

            Connections {
                target: proDeleteIcon.mouseItem
                function onClicked() { root.vm_.removeSelectedFavorite() }
            }
        }
    }

    Flow {
        objectName: "flow_color_grading_pro_favorites"
        Layout.fillWidth: true
        spacing: DesignTokens.spacingS

        Repeater {
            model: root.vm_.favoriteColors

            VXRadioItem {
                required property var modelData
                objectName: "radio_color_grading_pro_favorite_" + modelData.index
                mode: "color"
                itemSize: 32
                dotSize: 20
                dotColor: modelData.color
                dotBorderColor: Color.neutral.border.c3
                dotBorderWidth: 1
                selectedColor: Color.neutral.border.c6
                showLabel: false
                isSelected: root.vm_.selectedFavoriteIndex === modelData.index
                onClicked: root.vm_.selectedFavoriteIndex = modelData.index
            }
        }

        VXButton {
            objectName: "btn_color_grading_pro_add"
            width: 32
            height: 32
            inputRadius: 16
            inputType: "text"
            inputBgColor: Color.neutral.fill.c8
            inputIconSource: VXFwRes.image_icon_add_big_svg
            inputIconSize: 16
            inputIconColor: Color.neutral.fill.c3
            onClicked: root.vm_.addFavoriteColor(root.localColor_.toString())
        }
    }
}
