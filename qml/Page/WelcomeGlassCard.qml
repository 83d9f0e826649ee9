import QtQuick
import Qt5Compat.GraphicalEffects
import Theme
import VXBasicComponents

// A card of frosted glass on the welcome screen: the part of the backdrop
// under it, blurred and clipped to its rounded shape, under a veil of the
// theme's glass colour. The content goes into the card as children.
VXShadowRectangle {
    id: root

    // The picture behind the card, and the card's place over it in the
    // picture's own coordinates.
    property Item backdrop: null
    property rect backdropRect: Qt.rect(0, 0, width, height)
    default property alias content: content_.data

    width: 360
    height: 160
    radius: 80
    color: "transparent"

    ShaderEffectSource {
        id: under_
        anchors.fill: parent
        sourceItem: root.backdrop
        sourceRect: root.backdropRect
        visible: false
    }

    FastBlur {
        id: blur_
        anchors.fill: parent
        source: under_
        radius: 8
        visible: false
    }

    Rectangle {
        id: shape_
        anchors.fill: parent
        radius: root.radius
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        source: blur_
        maskSource: shape_
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Color.ext.homeGlassMask
    }

    Item {
        id: content_
        anchors.fill: parent
    }
}
