pragma Singleton
import QtQuick

// Type, spacing, border, radius and stacking scales of the interface.
QtObject {
    // The design's typefaces, the first choice first.
    readonly property var fontFamilies: (Qt.platform.os === "windows"
        ? "Source Han Sans CN"
        : "apple-system,BlinkMacSystemFont,Segoe UI,Roboto,Helvetica Neue,Microsoft YaHei UI,Microsoft YaHei,PingFang SC,sans-serif,Apple Color Emoji,Segoe UI Emoji").split(",")
    // A text item's font takes one family name and reads a list as the name
    // of a family that does not exist. Every text is set in the first of the
    // design's families that the system has; Qt's fallback fonts draw the
    // scripts that family lacks. With none of them, the system's default.
    readonly property string fontFamily: {
        const installed = Qt.fontFamilies()
        for (const family of fontFamilies) {
            if (installed.indexOf(family) >= 0)
                return family
        }
        return ""
    }

    readonly property int fontSizeXS: 12
    readonly property int fontSizeS: 14
    readonly property int fontSizeM: 16
    readonly property int fontSizeL: 18
    readonly property int fontSizeXL: 24

    readonly property int lineHeightXS: 20
    readonly property int lineHeightS: 22
    readonly property int lineHeightM: 24
    readonly property int lineHeightL: 26
    readonly property int lineHeightXL: 32

    readonly property int spacingXS: 4      // icon to text
    readonly property int spacingS: 8       // label to input
    readonly property int spacingM: 16      // between items
    readonly property int spacingL: 24      // between sections or cards
    readonly property int spacingXL: 32     // between modules
    readonly property int spacingXXL: 48    // page-level separation

    readonly property int borderWidthXS: 1
    readonly property int borderWidthS: 2

    readonly property int borderRadiusXS: 4
    readonly property int borderRadiusS: 8
    readonly property int borderRadiusM: 16
    readonly property int borderRadiusL: 20
    readonly property int borderRadiusXL: 24

    readonly property int zXXXS: -1
    readonly property int zXXS: 0
    readonly property int zXS: 1
    readonly property int zS: 2
    readonly property int zM: 3
    readonly property int zL: 4
    readonly property int zXL: 4
}
