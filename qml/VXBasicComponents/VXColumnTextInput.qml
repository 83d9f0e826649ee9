import QtQuick
import Theme
import VXCombinationComponents

// A caption over a text input.
Column {
    id: root

    property alias textItem: caption
    property alias inputItem: input

    spacing: 8

    VXText {
        id: caption
        text: "A name."
        color: Color.neutral.text.c2
        horizontalAlignment: Text.AlignLeft
        width: input.width
    }

    VXCustomInput {
        id: input
        objectName: root.objectName !== "" ? root.objectName + "_input" : ""
        width: 480
        height: 48
        customBorderColor: text === "" ? Color.neutral.border.c4 : Color.neutral.border.c1
    }
}
