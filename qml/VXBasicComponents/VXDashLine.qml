import QtQuick
import Theme

// A horizontal dashed line across the width.
Item {
    id: root

    property real dashWidth: 4
    property real dashGap: 4
    property color lineColor: Color.neutral.border.c5
    property real lineHeight: 1

    implicitHeight: lineHeight
    clip: true

    Row {
        spacing: root.dashGap

        Repeater {
            model: root.dashWidth + root.dashGap > 0 ? Math.ceil(root.width / (root.dashWidth + root.dashGap)) : 0

            Rectangle {
                width: root.dashWidth
                height: root.lineHeight
                color: root.lineColor
            }
        }
    }
}
