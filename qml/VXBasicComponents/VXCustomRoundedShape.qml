import QtQuick
import QtQuick.Shapes

// A rectangle with four independent corner radii (top left, top right,
// bottom right, bottom left) and quadratic corners; a dark translucent mask
// behind labels.
Shape {
    id: root

    property var cornerRadii: [0, 0, 0, 0]
    property color fillColor: "#9917191D"
    property color borderColor: "#9917191D"
    property real borderWidth: 0
    property real targetWidth: 80
    property real targetHeight: 20

    function radius_(i) {
        const r = cornerRadii && cornerRadii.length > i ? Number(cornerRadii[i]) : 0
        return Math.max(0, Math.min(isNaN(r) ? 0 : r, Math.min(width, height) / 2))
    }
    readonly property real tl_: radius_(0)
    readonly property real tr_: radius_(1)
    readonly property real br_: radius_(2)
    readonly property real bl_: radius_(3)

    width: targetWidth
    height: targetHeight
    z: -1
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        fillColor: root.fillColor
        strokeColor: root.borderWidth > 0 ? root.borderColor : "transparent"
        strokeWidth: root.borderWidth

        startX: root.tl_
        startY: 0
        PathLine { x: root.width - root.tr_; y: 0 }
        PathQuad { x: root.width; y: root.tr_; controlX: root.width; controlY: 0 }
        PathLine { x: root.width; y: root.height - root.br_ }
        PathQuad { x: root.width - root.br_; y: root.height; controlX: root.width; controlY: root.height }
        PathLine { x: root.bl_; y: root.height }
        PathQuad { x: 0; y: root.height - root.bl_; controlX: 0; controlY: root.height }
        PathLine { x: 0; y: root.tl_ }
        PathQuad { x: root.tl_; y: 0; controlX: 0; controlY: 0 }
    }
}
