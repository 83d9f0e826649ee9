pragma Singleton
import QtQuick

// The colour tokens of the interface. Each token is a read-only binding to
// value(key), so a change of the theme mode re-colours every binding at once;
// nothing is cached. A further theme is one more table and one more case in
// overrideTable.
QtObject {
    id: root

    // 0 light, 1 dark; any other value counts as light. A window or test
    // without the global view model gets the light theme.
    readonly property int mode: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                ? cppGlobalViewModel.themeModeId : 0

    readonly property ColorLight baseTable: ColorLight {}
    readonly property ColorDark darkTable: ColorDark {}
    readonly property var overrideTable: mode === 1 ? darkTable.values : null

    function value(key) {
        if (overrideTable && overrideTable.hasOwnProperty(key))
            return overrideTable[key]
        return baseTable.values[key]
    }

    readonly property QtObject brand: QtObject {
        readonly property color click: root.value("brand.click")
        readonly property color nor: root.value("brand.nor")
        // The brand colour for text and links on the page grounds.
        readonly property color text: root.value("brand.text")
        // The brand colour as the ground of white text (buttons, switches).
        readonly property color fill: root.value("brand.fill")
        readonly property color hover: root.value("brand.hover")
        readonly property color disabled: root.value("brand.disabled")
        readonly property color light_click: root.value("brand.light_click")
        readonly property color light_hover: root.value("brand.light_hover")
        readonly property color light: root.value("brand.light")
        readonly property color light_disabled: root.value("brand.light_disabled")
    }

    readonly property QtObject neutral: QtObject {
        readonly property QtObject fill: QtObject {
            readonly property color c1: root.value("neutral.fill.c1")
            readonly property color c2: root.value("neutral.fill.c2")
            readonly property color c3: root.value("neutral.fill.c3")
            readonly property color c4: root.value("neutral.fill.c4")
            readonly property color c5: root.value("neutral.fill.c5")
            readonly property color c6: root.value("neutral.fill.c6")
            readonly property color c7: root.value("neutral.fill.c7")
            readonly property color c8: root.value("neutral.fill.c8")
            readonly property color c9: root.value("neutral.fill.c9")
            readonly property color c10: root.value("neutral.fill.c10")
            readonly property color c11: root.value("neutral.fill.c11")
            readonly property color c12: root.value("neutral.fill.c12")
            readonly property color c13: root.value("neutral.fill.c13")
            readonly property color c14: root.value("neutral.fill.c14")
            // The AI gradient and the rainbow of the true-colour highlight
            // box; the same in both themes.
            readonly property var c11GradientStops: [
                { position: 0.00, color: "#BEB2FF" },
                { position: 0.26, color: "#B86AFF" },
                { position: 0.47, color: "#2D77FF" },
                { position: 0.55, color: "#0089FF" },
                { position: 0.63, color: "#109FFF" },
                { position: 0.75, color: "#01F2FF" }
            ]
            // The AI gradient for text: in the dark theme every stop a third
            // of the way to white (as the gradient picture's dark twin), so
            // that its blue stops read on the dark surfaces; in the light
            // theme every stop darkened to the same hue, so that its cyan
            // and lilac ends read on the light ones (each reaches 4.5:1 on
            // the pages, the hovered menu entry, the assistant's translucent
            // page and the badge's tint).
            readonly property var c11GradientTextStops: root.mode === 1
                ? c11GradientStops.map(stop => ({ position: stop.position, color: Qt.tint(stop.color, "#55FFFFFF") }))
                : [
                    { position: 0.00, color: "#655E87" },
                    { position: 0.26, color: "#814AB2" },
                    { position: 0.47, color: "#245FCC" },
                    { position: 0.55, color: "#0065BD" },
                    { position: 0.63, color: "#0A67A6" },
                    { position: 0.75, color: "#006F75" }
                ]
            readonly property var varloColorGradientStops: [
                { position: 0.0000, color: "#68C2FF" },
                { position: 0.2404, color: "#67CBFF" },
                { position: 0.5034, color: "#A3FFBF" },
                { position: 0.7618, color: "#FFDD89" },
                { position: 1.0000, color: "#FF8065" }
            ]
        }
        readonly property QtObject text: QtObject {
            readonly property color c1: root.value("neutral.text.c1")
            readonly property color c2: root.value("neutral.text.c2")
            readonly property color c3: root.value("neutral.text.c3")
            readonly property color c4: root.value("neutral.text.c4")
            readonly property color c5: root.value("neutral.text.c5")
            readonly property color c6: root.value("neutral.text.c6")
            readonly property color c7: root.value("neutral.text.c7")
            readonly property color c8: root.value("neutral.text.c8")
            readonly property color c9: root.value("neutral.text.c9")
        }
        readonly property QtObject border: QtObject {
            readonly property color c1: root.value("neutral.border.c1")
            readonly property color c2: root.value("neutral.border.c2")
            readonly property color c3: root.value("neutral.border.c3")
            readonly property color c4: root.value("neutral.border.c4")
            readonly property color c5: root.value("neutral.border.c5")
            readonly property color c6: root.value("neutral.border.c6")
            readonly property color c7: root.value("neutral.border.c7")
            readonly property color c8: root.value("neutral.border.c8")
        }
    }

    readonly property QtObject functional: QtObject {
        readonly property QtObject danger: QtObject {
            readonly property color c1: root.value("functional.danger.c1")
            // The danger colour as the ground of white text.
            readonly property color fill: root.value("functional.danger.fill")
            // The danger colour for messages on the page grounds.
            readonly property color text: root.value("functional.danger.text")
            readonly property color c2: root.value("functional.danger.c2")
            readonly property color c3: root.value("functional.danger.c3")
            readonly property color c4: root.value("functional.danger.c4")
            readonly property color c5: root.value("functional.danger.c5")
            readonly property color c6: root.value("functional.danger.c6")
            readonly property color c7: root.value("functional.danger.c7")
            readonly property color c8: root.value("functional.danger.c8")
        }
        readonly property QtObject success: QtObject {
            readonly property color c1: root.value("functional.success.c1")
            readonly property color c2: root.value("functional.success.c2")
            readonly property color c3: root.value("functional.success.c3")
            readonly property color c4: root.value("functional.success.c4")
            readonly property color c5: root.value("functional.success.c5")
            readonly property color c6: root.value("functional.success.c6")
        }
        readonly property QtObject warning: QtObject {
            readonly property color c1: root.value("functional.warning.c1")
            readonly property color c2: root.value("functional.warning.c2")
            readonly property color c3: root.value("functional.warning.c3")
            readonly property color c4: root.value("functional.warning.c4")
            readonly property color c5: root.value("functional.warning.c5")
            readonly property color c6: root.value("functional.warning.c6")
        }
    }

    // Semantic tokens, each made for one place of the interface.
    readonly property QtObject ext: QtObject {
        readonly property color scrollThumb: root.value("ext.scrollThumb")
        readonly property color homeGlassMask: root.value("ext.homeGlassMask")
        readonly property color windowBg: root.value("ext.windowBg")
        // The backing of a label drawn over a picture.
        readonly property color pictureLabelBg: root.value("ext.pictureLabelBg")
        readonly property color toastBg: root.value("ext.toastBg")
        readonly property color switchTrackOff: root.value("ext.switchTrackOff")
        readonly property color tooltipBg: root.value("ext.tooltipBg")
        // Tooltip text, readable on the tooltip's bubble.
        readonly property color tooltipText: root.value("ext.tooltipText")
        // Labels on the AI gradient fill: dark, as the gradient is light.
        readonly property color gradientFillText: root.value("ext.gradientFillText")
        readonly property color sliderGradientStart: root.value("ext.sliderGradientStart")
        readonly property color sliderGradientEnd: root.value("ext.sliderGradientEnd")
        readonly property color fillLightTrack: root.value("ext.fillLightTrack")
        readonly property color zoomBtnBg: root.value("ext.zoomBtnBg")
        readonly property color zoomBtnText: root.value("ext.zoomBtnText")
        readonly property color highlightPillText: root.value("ext.highlightPillText")
        readonly property color dialogOverlay: root.value("ext.dialogOverlay")
        readonly property color beautyFilterLabelText: root.value("ext.beautyFilterLabelText")
        readonly property color zoomHandleRingColor: root.value("ext.zoomHandleRingColor")
        readonly property int zoomHandleRingWidth: parseInt(root.value("ext.zoomHandleRingWidth"))
        readonly property color popupPanelBg: root.value("ext.popupPanelBg")
        readonly property int popupPanelBorderWidth: parseInt(root.value("ext.popupPanelBorderWidth"))
        readonly property color labeledButtonTagBg: root.value("ext.labeledButtonTagBg")
        readonly property color joystickCenterBg: root.value("ext.joystickCenterBg")
        readonly property color joystickShadowColor: root.value("ext.joystickShadowColor")
        readonly property int joystickShadowRadius: parseInt(root.value("ext.joystickShadowRadius"))
        readonly property int previewMenuBorderWidth: parseInt(root.value("ext.previewMenuBorderWidth"))
        readonly property color floatingPanelShadow: root.value("ext.floatingPanelShadow")
        readonly property color saveMenuDividerColor: root.value("ext.saveMenuDividerColor")
        readonly property real sceneCardGradientAlpha: parseFloat(root.value("ext.sceneCardGradientAlpha"))
        readonly property color creativityCard1Shadow: root.value("ext.creativityCard1Shadow")
        readonly property color feedbackThumbMask: root.value("ext.feedbackThumbMask")
        readonly property color previewMenuShadow: root.value("ext.previewMenuShadow")
        readonly property color cascaderItemHoverBg: root.value("ext.cascaderItemHoverBg")
        readonly property color miniLivePopupShadowColor: root.value("ext.miniLivePopupShadowColor")
        readonly property int miniLivePopupShadowVOffset: parseInt(root.value("ext.miniLivePopupShadowVOffset"))
        readonly property int miniLivePopupShadowRadius: parseInt(root.value("ext.miniLivePopupShadowRadius"))
        // Placeholder text of the text inputs.
        readonly property color inputPlaceholder: root.value("ext.inputPlaceholder")
        // Track of the download progress bar.
        readonly property color progressTrack: root.value("ext.progressTrack")
    }

    // Flat colours outside the theme tables.
    readonly property QtObject white: QtObject {
        readonly property color full: "#ffffff"
        readonly property color fill_c1: "#797979"
    }
    readonly property color transparent: "transparent"
    readonly property color shadowColorS: "#40000000"
    readonly property color shadowColorM: "#2b333b26"
}
