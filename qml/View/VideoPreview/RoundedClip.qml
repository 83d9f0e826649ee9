import QtQuick
import Qt5Compat.GraphicalEffects

// Clips its content to a rounded rectangle, or to a circle when the radius
// is half the side: the PTZ picture and the round icons. The content goes
// into the item as children.
Item {
    id: root

    property real radius: 0
    default property alias content: source_.data

    Item {
        id: source_
        anchors.fill: parent
        visible: false
    }

    Rectangle {
        id: mask_
        anchors.fill: parent
        radius: root.radius
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        source: source_
        maskSource: mask_
    }
}
