import QtQuick
import QtQuick.Controls.Basic
import Theme

// A tooltip of the toolkit: a short text keeps its natural width, a long one
// wraps at inputMaxWidth.
ToolTip {
    id: root

    property int inputMaxWidth: 320
    property real inputPopupRadius: 6
    // Views over the video picture set a darker one.
    property color inputTextColor: Color.ext.tooltipText
    // Accepted for callers written against a placing tooltip; placement is
    // the toolkit's (centred above the parent).
    property Item inputTargetItem: null
    property string inputPlacement: "top"
    property real inputContentWidth: 0
    property real inputContentHeight: 0
    property real inputOffsetH: 0
    property real inputOffsetV: 0

    delay: 500
    padding: 8
    implicitWidth: Math.min(Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                     implicitContentWidth + leftPadding + rightPadding),
                            inputMaxWidth)

    contentItem: Text {
        text: root.text
        // A tooltip often repeats a name or an error from outside.
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.inputTextColor
        font.family: DesignTokens.fontFamily
        font.pixelSize: DesignTokens.fontSizeXS
    }

    background: VXShadowRectangle {
        radius: root.inputPopupRadius
        color: Color.ext.tooltipBg
    }
}
