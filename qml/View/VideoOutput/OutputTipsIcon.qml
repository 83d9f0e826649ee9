import QtQuick
import Theme
import VXBasicComponents
import VXSingleton

// A tips sign whose text shows in a popup while the pointer is over it; the
// popup lets the mouse through.
VXIcon {
    id: root

    property string inputTips: ""
    property string popupName: ""
    property real textWidth: 240

    readonly property alias popup_: tipsPopup

    source: VXFwRes.image_icon_tips_tips_svg
    inputIconSize: 14

    HoverHandler {
        onHoveredChanged: hovered ? tipsPopup.open() : tipsPopup.close()
    }

    VXPopup {
        id: tipsPopup
        objectName: root.popupName
        width: root.textWidth + 2 * padding
        height: tipsText.implicitHeight + 2 * padding
        inputTargetItem: root
        inputOffsetV: 4
        inputTransparentForInput: true

        VXText {
            id: tipsText
            x: tipsPopup.padding
            y: tipsPopup.padding
            width: root.textWidth
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            inputStyleType: "Helper"
            text: root.inputTips
        }
    }
}
