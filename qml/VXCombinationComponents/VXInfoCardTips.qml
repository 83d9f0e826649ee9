import QtQuick
import Theme
import VXBasicComponents

// The tip row that replaces the buttons of an information card.
Item {
    id: root

    property Item card: null

    implicitHeight: 8 + 44 + 8

    Row {
        x: 16
        y: 8
        width: parent.width - 32
        height: 44
        spacing: 4

        VXIcon {
            y: 4
            inputIconSize: 16
            source: root.card ? root.card.inputOptTipsIcon : ""
        }

        VXText {
            width: parent.width - 16 - parent.spacing
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignTop
            inputStyleType: "SubCaption"
            color: Color.neutral.text.c4
            text: root.card ? root.card.inputOptTips : ""
        }
    }
}
