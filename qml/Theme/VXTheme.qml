pragma Singleton
import QtQuick

// A handful of named colours; the theme-dependent ones follow the tokens.
QtObject {
    readonly property color layoutBgColor: Color.ext.windowBg
    // The brand colour of selected and hovered texts.
    readonly property color primaryColor: Color.brand.text
    readonly property color primaryHoverColor: Color.brand.nor
    readonly property color primaryClickedColor: "#DEF2FF"
    // The "black" button keeps white text on it in both themes.
    readonly property color blackBtnBgColor: "#222326"
    readonly property color black: "#000000"
    readonly property color white: "#ffffff"
    readonly property color transparent: "transparent"
    readonly property color successColor: "#22C55E"
    // The danger colour for text, readable on the pages and panels.
    readonly property color errorColor: Color.functional.danger.text
    readonly property color warningColor: "#F59E0B"
    readonly property color infoColor: Color.neutral.text.c2
}
