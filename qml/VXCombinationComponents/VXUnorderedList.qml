import QtQuick
import Theme
import VXBasicComponents

// A bullet or numbered list that does not scroll.
Column {
    id: root

    // Records {key, label}.
    property var inputOptions: []
    // 1: round bullets; 2: each record's key as its sequence label.
    property int listType: 1
    // Plain unless the caller's own labels carry markup.
    property int inputTextFormat: Text.PlainText

    readonly property real keyWidth_: {
        let widest = 0
        const options = inputOptions || []
        for (let i = 0; i < options.length; ++i)
            widest = Math.max(widest, keyMetrics.advanceWidth(String(options[i].key !== undefined ? options[i].key : "")))
        return Math.ceil(widest)
    }

    spacing: 8

    FontMetrics {
        id: keyMetrics
        font.family: DesignTokens.fontFamily
        font.pixelSize: 14
    }

    Repeater {
        model: root.inputOptions

        Row {
            required property var modelData
            width: root.width

            Item {
                id: marker
                width: root.listType === 2 ? root.keyWidth_ : 4
                height: 12

                Rectangle {
                    visible: root.listType !== 2
                    y: 8
                    width: 4
                    height: 4
                    radius: 2
                    color: Color.neutral.text.c3
                }

                VXText {
                    visible: root.listType === 2
                    width: parent.width
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignTop
                    wrapMode: Text.NoWrap
                    inputStyleType: "SubCaption"
                    inputEnableAutoTooltip: false
                    text: modelData.key !== undefined ? String(modelData.key) : ""
                }
            }

            VXText {
                id: label
                leftPadding: 4
                width: parent.width - marker.width
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignTop
                wrapMode: Text.Wrap
                elide: Text.ElideNone
                inputStyleType: "SubCaption"
                text: modelData.label !== undefined ? modelData.label : ""
                textFormat: root.inputTextFormat
            }
        }
    }
}
