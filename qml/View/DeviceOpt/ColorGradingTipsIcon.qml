import QtQuick
import Theme
import VXBasicComponents
import VXSingleton

// The small tips sign of a section title; hovering it shows the text in a
// popup that lets the mouse through.
VXIcon {
    id: root

    property string inputTips: ""
    property string popupName: objectName !== "" ? objectName + "_popup" : ""

    readonly property alias popup_: tipsPopup

    source: VXFwRes.image_icon_tips_tips_svg
    inputIconSize: 14

    HoverHandler {
        id: hover
        onHoveredChanged: hovered ? tipsPopup.open() : tipsPopup.close()
    }

    VXPopup {
        id: tipsPopup
        objectName: root.popupName
        width: 272
        height: tipsText.implicitHeight + 2 * padding
        inputTargetItem: root
        inputOffsetV: 4
        inputTransparentForInput: true

        VXText {
            id: tipsText
            x: tipsPopup.padding
            y: tipsPopup.padding
            width: tipsPopup.width - 2 * tipsPopup.padding
            text: root.inputTips
            inputStyleType: "Helper"
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
        }
    }
}
