import QtQuick
import QtQuick.Layouts
import Theme

// The base of all text in the interface: a named style sets size, line
// height, weight and colour; a caller's own colour or font settings win.
Text {
    id: root

    property string inputStyleType: "Body"
    property real inputEnabledOpacity: 0.5
    property bool inputEnableAutoTooltip: true
    // The font's own line height, which centres one-line text against icons.
    property bool inputNaturalLineHeight: false

    readonly property var styleMap_: ({
        "Title1": { size: DesignTokens.fontSizeXL, lineHeight: DesignTokens.lineHeightXL, weight: Font.Medium, color: Color.neutral.text.c1 },
        "Title2": { size: DesignTokens.fontSizeL, lineHeight: DesignTokens.lineHeightL, weight: Font.Medium, color: Color.neutral.text.c1 },
        "Title3": { size: DesignTokens.fontSizeM, lineHeight: DesignTokens.lineHeightM, weight: Font.Medium, color: Color.neutral.text.c1 },
        "Body": { size: DesignTokens.fontSizeS, lineHeight: DesignTokens.lineHeightS, weight: Font.Normal, color: Color.neutral.text.c2 },
        "Caption": { size: DesignTokens.fontSizeS, lineHeight: DesignTokens.lineHeightS, weight: Font.Medium, color: Color.neutral.text.c2 },
        "Caption_Bold": { size: DesignTokens.fontSizeS, lineHeight: DesignTokens.lineHeightS, weight: Font.Bold, color: Color.neutral.text.c2 },
        "Helper": { size: DesignTokens.fontSizeXS, lineHeight: DesignTokens.lineHeightXS, weight: Font.Normal, color: Color.neutral.text.c4 },
        "Helper_Medium": { size: DesignTokens.fontSizeXS, lineHeight: DesignTokens.lineHeightXS, weight: Font.Medium, color: Color.neutral.text.c3 },
        "Lead": { size: DesignTokens.fontSizeM, lineHeight: DesignTokens.lineHeightM, weight: Font.Normal, color: Color.neutral.text.c2 },
        "SubCaption": { size: DesignTokens.fontSizeS, lineHeight: DesignTokens.lineHeightS, weight: Font.Normal, color: Color.neutral.text.c3 }
    })
    // An unknown style looks like "Body" with a line height of 24.
    readonly property var style_: styleMap_.hasOwnProperty(inputStyleType)
        ? styleMap_[inputStyleType]
        : Object.assign({}, styleMap_["Body"], { lineHeight: DesignTokens.lineHeightM })

    readonly property int languageId_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                       ? cppGlobalViewModel.languageId : 0
    readonly property bool tooltipWanted_: inputEnableAutoTooltip && elide === Text.ElideRight && truncated

    // Text shows what it is given, markup included: much of it comes from
    // devices, the cloud or the user, and rich text would load the pictures
    // and style sheets it names. The program's own marked-up texts set
    // Text.RichText where they are shown.
    textFormat: Text.PlainText
    font.family: DesignTokens.fontFamily
    font.pixelSize: style_.size
    font.weight: style_.weight
    color: enabled ? style_.color
                   : Qt.rgba(style_.color.r, style_.color.g, style_.color.b, style_.color.a * inputEnabledOpacity)
    lineHeightMode: inputNaturalLineHeight ? Text.ProportionalHeight : Text.FixedHeight
    lineHeight: inputNaturalLineHeight ? 1.0 : style_.lineHeight
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.WordWrap
    Layout.fillWidth: true
    // The macOS fonts set CJK glyphs of these languages one pixel low.
    topPadding: Qt.platform.os === "osx" && [2, 3, 4].indexOf(languageId_) >= 0
                && /[\u4E00-\u9FFF\u3040-\u30FF\uAC00-\uD7AF]/.test(text) ? -1 : 0

    // Passive: every click, press and wheel event reaches what lies below.
    HoverHandler {
        id: hover
        enabled: root.tooltipWanted_
    }

    // Made only while wanted: there are many texts and few tooltips.
    Loader {
        active: root.tooltipWanted_ && hover.hovered
        sourceComponent: Item {
            VXTooltip {
                parent: root
                text: root.text
                visible: true
            }
        }
    }
}
