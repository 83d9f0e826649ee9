import QtQuick
import QtQuick.Layouts
import ColorGrading 1.0
import Theme
import Singleton
import VXSingleton
import VXBasicComponents
import VXCombinationComponents

// The palette of the simple colour grading: the six preset ranges and the
// picked colours as swatches, the eyedropper, and the sliders of the slot
// being edited in a bubble that points at it.
Item {
    id: root
    objectName: "comp_color_grading_palette"

    // False greys the swatches and sliders out and explains why; the title
    // stays usable.
    property bool inputContentEnabled: true

    readonly property var vm_: colorGradingVM
    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    readonly property int slotSize_: 32
    readonly property int columns_: 6
    readonly property var presets_: [
        { preset: ColorGradingVM.Red, color: "#FF0000" },
        { preset: ColorGradingVM.Green, color: "#00FF00" },
        { preset: ColorGradingVM.Blue, color: "#0000FF" },
        { preset: ColorGradingVM.Yellow, color: "#FFFF00" },
        { preset: ColorGradingVM.Cyan, color: "#00FFFF" },
        { preset: ColorGradingVM.Magenta, color: "#FF00FF" }
    ]
    property bool expanded_: true
    readonly property real columnSpacing_: Math.max(DesignTokens.spacingS,
                                                    (width - columns_ * slotSize_) / (columns_ - 1))
    readonly property bool eyedropperShown_: vm_.supportsPickedColor && vm_.favoriteCount < 6

    // The grid position of the slot being edited: the presets first, then
    // the picked colours.
    readonly property int selectedPosition_: {
        if (vm_.selectedIsPicked)
            return presets_.length + vm_.selectedFavoriteIndex
        for (let i = 0; i < presets_.length; ++i) {
            if (presets_[i].preset === vm_.selectedPreset)
                return i
        }
        return 0
    }
    readonly property real arrowOffset_: {
        const column = selectedPosition_ % columns_
        return Math.max(0, column * (slotSize_ + columnSpacing_) + slotSize_ / 2
                           - bubble.inputRadius - bubble.inputArrowWidth / 2)
    }
    // The hue the sliders are drawn around: the picked colour's own hue (0
    // for a grey), else the preset's.
    readonly property real baseHue_: {
        if (vm_.selectedIsPicked) {
            const favorites = vm_.favoriteColors
            for (let i = 0; i < favorites.length; ++i) {
                if (favorites[i].index === vm_.selectedFavoriteIndex) {
                    const hue = Qt.color(favorites[i].color).hslHue
                    return hue < 0 ? 0 : hue * 360
                }
            }
            return 0
        }
        return vm_.selectedPreset
    }

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Connections {
        target: root.vm_

        function onColorPicked(hexColor) {
            root.vm_.addFavoriteColor(hexColor)
        }
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: DesignTokens.spacingM

        RowLayout {
            Layout.fillWidth: true
            spacing: DesignTokens.spacingXS

            VXText {
                text: qsTranslate(root.trContext_, "ColorPalette")
                inputStyleType: "Title3"
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: false
            }

            ColorGradingTipsIcon {
                objectName: "icon_color_grading_palette_tips"
                inputTips: qsTranslate(root.trContext_, "ColorPaletteTips")
            }

            Item { Layout.fillWidth: true }

            ColorGradingCollapseIcon {
                objectName: "icon_color_grading_palette_collapse"
                inputExpanded: root.expanded_
                inputExpandedRotation: 180
                inputCollapsedRotation: 0
                onToggled: root.expanded_ = !root.expanded_
            }
        }

        Rectangle {
            objectName: "bar_color_grading_palette_disabled"
            visible: !root.inputContentEnabled
            Layout.fillWidth: true
            implicitHeight: Math.max(36, hintRow.implicitHeight + 2 * DesignTokens.spacingS)
            radius: DesignTokens.borderRadiusXS
            color: Color.brand.light
            border.width: 1
            border.color: Color.brand.nor

            RowLayout {
                id: hintRow
                anchors.fill: parent
                anchors.leftMargin: DesignTokens.spacingS + DesignTokens.spacingXS
                anchors.rightMargin: DesignTokens.spacingS + DesignTokens.spacingXS
                spacing: DesignTokens.spacingS

                VXIcon {
                    source: VXAppRes2.image_icon_color_grading_reminder_svg
                    inputIconSize: 14
                    Layout.alignment: Qt.AlignVCenter
                }

                VXText {
                    text: qsTranslate(root.trContext_, "ColorGradingSimplePaletteDisabledTips")
                    inputStyleType: "Helper"
                    color: Color.brand.text
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }

        ColumnLayout {
            id: content
            objectName: "comp_color_grading_palette_content"
            visible: root.expanded_
            enabled: root.inputContentEnabled
            opacity: enabled ? 1 : 0.5
            Layout.fillWidth: true
            spacing: DesignTokens.spacingM

            RowLayout {
                Layout.fillWidth: true

                VXText {
                    text: qsTranslate(root.trContext_, "ColorTitle")
                    inputStyleType: "Title3"
                    horizontalAlignment: Text.AlignLeft
                }

                VXIcon {
                    id: restoreIcon
                    objectName: "icon_color_grading_palette_restore"
                    source: VXAppRes2.image_icon_refresh_icon_line_reset_svg
                    inputIconSize: 16
                    mouseItem.enabled: true

                    Connections {
                        target: restoreIcon.mouseItem
                        function onClicked() { restoreDialog.open() }
                    }
                }
            }

            Grid {
                id: swatches
                objectName: "grid_color_grading_swatches"
                Layout.fillWidth: true
                columns: root.columns_
                rowSpacing: DesignTokens.spacingS
                columnSpacing: root.columnSpacing_

                Repeater {
                    model: root.presets_

                    VXRadioItem {
                        required property var modelData
                        required property int index
                        objectName: "radio_color_grading_preset_" + index
                        mode: "color"
                        itemSize: root.slotSize_
                        dotSize: 20
                        dotColor: modelData.color
                        dotBorderColor: Color.neutral.border.c3
                        dotBorderWidth: 1
                        selectedColor: Color.neutral.border.c6
                        showLabel: false
                        isSelected: !root.vm_.selectedIsPicked && root.vm_.selectedPreset === modelData.preset
                        onClicked: root.vm_.selectPreset(modelData.preset)
                    }
                }

                Repeater {
                    model: root.vm_.favoriteColors

                    Item {
                        id: favorite
                        required property var modelData
                        objectName: "slot_color_grading_favorite_" + modelData.index
                        width: root.slotSize_
                        height: root.slotSize_

                        VXRadioItem {
                            objectName: "radio_color_grading_favorite_" + favorite.modelData.index
                            anchors.fill: parent
                            mode: "color"
                            itemSize: root.slotSize_
                            dotSize: 20
                            dotColor: favorite.modelData.color
                            dotBorderColor: Color.neutral.border.c3
                            dotBorderWidth: 1
                            selectedColor: Color.neutral.border.c6
                            showLabel: false
                            isSelected: root.vm_.selectedIsPicked
                                        && root.vm_.selectedFavoriteIndex === favorite.modelData.index
                            onClicked: root.vm_.selectedFavoriteIndex = favorite.modelData.index
                        }

                        // Hover for the badge, right button for the menu; a left
                        // click passes to the swatch below.
                        MouseArea {
                            id: favoriteArea
                            objectName: "area_color_grading_favorite_" + favorite.modelData.index
                            anchors.fill: parent
                            hoverEnabled: true
                            acceptedButtons: Qt.RightButton
                            onClicked: menuPopup.open()
                        }

                        VXIcon {
                            objectName: "badge_color_grading_favorite_delete_" + favorite.modelData.index
                            visible: favoriteArea.containsMouse || badgeArea.containsMouse
                            x: parent.width - width + 2
                            y: -2
                            source: VXAppRes2.image_icon_color_grading_delete_badge_svg
                            inputIconSize: 16

                            MouseArea {
                                id: badgeArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.vm_.removeFavoriteColor(favorite.modelData.index)
                            }
                        }

                        VXPopup {
                            id: menuPopup
                            objectName: "popup_color_grading_favorite_menu_" + favorite.modelData.index
                            width: menu.implicitWidth
                            height: menu.implicitHeight
                            inputTargetItem: favorite
                            padding: 0

                            VXMenu {
                                id: menu
                                objectName: "menu_color_grading_favorite_" + favorite.modelData.index
                                anchors.fill: parent
                                inputMinWidth: 120
                                inputItemHeight: 36
                                inputPopupPadding: 8
                                inputIsSigClickedOnlyDiff: false
                                inputClickUpdatesSelection: false
                                inputOptions: [{
                                    label: qsTranslate(root.trContext_, "Remove"),
                                    value: "remove",
                                    textColor: Color.functional.danger.text
                                }]
                                onItemClicked: {
                                    // The swatch and its popup go with the
                                    // removal: no fade may outlive them.
                                    menuPopup.immediateClose()
                                    root.vm_.removeFavoriteColor(favorite.modelData.index)
                                }
                            }
                        }
                    }
                }

                VXIcon {
                    id: eyedropperEntry
                    objectName: "btn_color_grading_eyedropper"
                    visible: root.eyedropperShown_
                    source: VXAppRes2.image_icon_color_grading_eyedropper_entry_svg
                    inputIconSize: root.slotSize_
                    mouseItem.enabled: true

                    Connections {
                        target: eyedropperEntry.mouseItem
                        function onClicked() { root.vm_.colorPickState = ColorGradingVM.Picking }
                    }
                }
            }

            VXBubble {
                id: bubble
                objectName: "bubble_color_grading_palette"
                Layout.fillWidth: true
                implicitHeight: sliders.implicitHeight + 2 * inputPadding + inputArrowHeight
                inputArrowDirection: "top"
                inputArrowOffset: root.arrowOffset_
                inputRadius: DesignTokens.borderRadiusS
                inputBorderWidth: 0
                inputShadowEnabled: false
                inputBackgroundColor: Color.neutral.fill.c8
                inputPadding: DesignTokens.spacingM

                ColorGradingHSLSliders {
                    id: sliders
                    objectName: "comp_color_grading_hsl_palette"
                    width: parent.width
                    inputBaseHue: root.baseHue_
                    inputHueValue: root.vm_.hueOffset
                    inputSaturationValue: root.vm_.saturationOffset
                    inputBrightnessValue: root.vm_.brightnessOffset
                    inputValueMin: root.vm_.hslOffsetMin
                    inputValueMax: root.vm_.hslOffsetMax
                    inputHueMin: root.vm_.hueSimpleMin
                    inputHueMax: root.vm_.hueSimpleMax
                    inputShowReset: true
                    inputResetEnabled: true
                    onHueChanged: value => root.vm_.setHueOffset(value)
                    onSaturationChanged: value => root.vm_.setSaturationOffset(value)
                    onBrightnessChanged: value => root.vm_.setBrightnessOffset(value)
                    onResetClicked: root.vm_.resetCurrentPreset()
                }
            }
        }
    }

    VXSimpleDialog {
        id: restoreDialog
        objectName: "dialog_color_grading_restore"
        inputIsShowClose: false
        inputTextIcon: VXFwRes.image_icon_warning_warning_svg
        inputContent: qsTranslate(root.trContext_, "ColorGradingSimpleRestoreConfirm")
        onOutputConfirmed: root.vm_.restoreAllColors()
    }
}
