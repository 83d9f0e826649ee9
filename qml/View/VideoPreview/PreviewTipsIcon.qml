import QtQuick
import Theme
import VXBasicComponents
import VXSingleton

// The tips sign of a panel title: hovering it fades in a bubble with the
// text, above the sign or, with `expandDown`, below it.
VXIcon {
    id: root

    property string tips: ""
    property bool expandDown: false

    readonly property alias popup_: bubble_

    source: VXFwRes.image_icon_tips_tips_svg
    inputIconSize: 14

    HoverHandler {
        onHoveredChanged: hovered ? bubble_.open() : bubble_.close()
    }

    VXPopup {
        id: bubble_
        objectName: root.objectName !== "" ? root.objectName + "_popup" : ""
        width: 272
        height: bubbleText_.implicitHeight + 2 * padding
        inputTargetItem: root
        inputPlacement: root.expandDown ? "bottom" : "top"
        inputOffsetV: root.expandDown ? 4 : -4
        inputTransparentForInput: true
        Component.onCompleted: fadeIn_.duration = 500

        VXText {
            id: bubbleText_
            x: bubble_.padding
            y: bubble_.padding
            width: bubble_.width - 2 * bubble_.padding
            text: root.tips
            inputStyleType: "Helper"
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
        }
    }
}
