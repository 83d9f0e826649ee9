import QtQuick
import Theme

// A card of frosted glass on the welcome screen: the part of the backdrop
// under it, blurred and clipped to its rounded shape, under a veil of the
// theme's glass colour, over a soft shadow. The content goes into the card
// as children.
//
// Drawn by one shader over a small copy of the backdrop: on the software
// renderer of a machine without a GPU, every further pass and shader of a
// chain of effects cost the first frame tens of milliseconds to compile.
Item {
    id: root

    // The picture behind the card, and the card's place over it in the
    // picture's own coordinates.
    property Item backdrop: null
    property rect backdropRect: Qt.rect(0, 0, width, height)
    property real radius: 80
    default property alias content: content_.data

    // Reach of the shadow beyond the card.
    readonly property real shadowMargin_: 16
    // The backdrop is copied at a quarter of the card's size: the blur takes
    // out what that loses.
    readonly property real backdropScale_: 1 / 4

    width: 360
    height: 160

    ShaderEffectSource {
        id: under_
        anchors.fill: parent
        sourceItem: root.backdrop
        sourceRect: root.backdropRect
        textureSize: Qt.size(Math.max(1, Math.ceil(root.width * root.backdropScale_)),
                             Math.max(1, Math.ceil(root.height * root.backdropScale_)))
        smooth: true
        visible: false
    }

    ShaderEffect {
        anchors.fill: parent
        anchors.margins: -root.shadowMargin_

        property variant backdrop: under_
        property size itemSize: Qt.size(width, height)
        property size cardSize: Qt.size(root.width, root.height)
        property real margin: root.shadowMargin_
        property real cornerRadius: root.radius
        property point blurStep: Qt.point(1 / under_.textureSize.width, 1 / under_.textureSize.height)
        property color veilColor: Color.ext.homeGlassMask
        property color shadowColor: Color.shadowColorM
        property point shadowOffset: Qt.point(0, 2)
        property real shadowSigma: 3.3

        fragmentShader: "qrc:/shaders/frosted_glass.frag.qsb"
    }

    Item {
        id: content_
        anchors.fill: parent
    }
}
