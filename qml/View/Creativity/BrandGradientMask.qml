import QtQuick
import Qt5Compat.GraphicalEffects

// The brand gradient seen through the shapes given as children: white
// where the gradient shows, transparent where it does not.
Item {
    id: root

    default property alias maskData: mask_.data

    Item {
        id: source_
        anchors.fill: parent
        visible: false

        InspirationBrandGradientImage {}
    }

    Item {
        id: mask_
        anchors.fill: parent
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        source: source_
        maskSource: mask_
    }
}
