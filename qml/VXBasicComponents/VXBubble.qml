import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import Theme

// A rounded box with an arrow on one edge; its children go into the area
// inside the padding and beside the arrow's strip.
Item {
    id: root

    property string inputArrowDirection: "top"
    // Where the arrow sits along its edge, 0 to 1 of the free length...
    property real inputArrowPosition: 0.5
    // ...or, when 0 or more, pixels from the start of the edge.
    property real inputArrowOffset: -1
    property real inputArrowWidth: 16
    property real inputArrowHeight: 8
    property real inputRadius: 8
    property real inputBorderWidth: 2
    property color inputBorderColor: Color.functional.success.c2
    property color inputBackgroundColor: Color.neutral.fill.c10
    property bool inputShadowEnabled: true
    property color inputShadowColor: Color.shadowColorM
    property real inputPadding: 8

    default property alias contentData: contentArea.data

    // The body without the arrow's strip.
    readonly property rect body_: Qt.rect(inputArrowDirection === "left" ? inputArrowHeight : 0,
                                          inputArrowDirection === "top" ? inputArrowHeight : 0,
                                          width - (inputArrowDirection === "left" || inputArrowDirection === "right" ? inputArrowHeight : 0),
                                          height - (inputArrowDirection === "top" || inputArrowDirection === "bottom" ? inputArrowHeight : 0))
    readonly property real edgeLength_: inputArrowDirection === "left" || inputArrowDirection === "right"
                                        ? body_.height : body_.width
    // Distance of the arrow's first base point from the start of its edge,
    // the outline running clockwise from the top-left corner.
    readonly property real arrowStart_: {
        const free = edgeLength_ - 2 * inputRadius - inputArrowWidth
        return inputRadius + (inputArrowOffset >= 0 ? Math.min(inputArrowOffset, free) : inputArrowPosition * free)
    }
    // The arrow as the outline meets it: first base point, tip, second base
    // point. The edge is counted from the left on top, from the top on the
    // right, from the right at the bottom and from the bottom on the left.
    readonly property var arrowPoints_: {
        const b = body_, s = arrowStart_, w = inputArrowWidth, h = inputArrowHeight
        switch (inputArrowDirection) {
        case "right":
            return [Qt.point(b.x + b.width, b.y + s), Qt.point(b.x + b.width + h, b.y + s + w / 2),
                    Qt.point(b.x + b.width, b.y + s + w)]
        case "bottom":
            return [Qt.point(b.x + b.width - s, b.y + b.height), Qt.point(b.x + b.width - s - w / 2, b.y + b.height + h),
                    Qt.point(b.x + b.width - s - w, b.y + b.height)]
        case "left":
            return [Qt.point(b.x, b.y + b.height - s), Qt.point(b.x - h, b.y + b.height - s - w / 2),
                    Qt.point(b.x, b.y + b.height - s - w)]
        default:
            return [Qt.point(b.x + s, b.y), Qt.point(b.x + s + w / 2, b.y - h), Qt.point(b.x + s + w, b.y)]
        }
    }
    // Where an edge without the arrow passes: all three points on its line.
    function edgePoints_(edge) {
        if (edge === inputArrowDirection)
            return arrowPoints_
        const b = body_, r = inputRadius
        switch (edge) {
        case "right": return [Qt.point(b.x + b.width, b.y + r), Qt.point(b.x + b.width, b.y + r), Qt.point(b.x + b.width, b.y + r)]
        case "bottom": return [Qt.point(b.x + b.width - r, b.y + b.height), Qt.point(b.x + b.width - r, b.y + b.height), Qt.point(b.x + b.width - r, b.y + b.height)]
        case "left": return [Qt.point(b.x, b.y + b.height - r), Qt.point(b.x, b.y + b.height - r), Qt.point(b.x, b.y + b.height - r)]
        default: return [Qt.point(b.x + r, b.y), Qt.point(b.x + r, b.y), Qt.point(b.x + r, b.y)]
        }
    }
    readonly property var top_: edgePoints_("top")
    readonly property var right_: edgePoints_("right")
    readonly property var bottom_: edgePoints_("bottom")
    readonly property var left_: edgePoints_("left")

    Shape {
        id: outline
        anchors.fill: parent
        // Made as it shows, as the shadows of closed dialogs are.
        layer.enabled: root.inputShadowEnabled && visible
        layer.effect: DropShadow {
            horizontalOffset: 0
            verticalOffset: 2
            radius: 10
            samples: 21
            color: root.inputShadowColor
            transparentBorder: true
        }

        ShapePath {
            fillColor: root.inputBackgroundColor
            strokeColor: root.inputBorderWidth > 0 ? root.inputBorderColor : "transparent"
            strokeWidth: root.inputBorderWidth
            joinStyle: ShapePath.RoundJoin

            startX: root.body_.x + root.inputRadius
            startY: root.body_.y
            PathLine { x: root.top_[0].x; y: root.top_[0].y }
            PathLine { x: root.top_[1].x; y: root.top_[1].y }
            PathLine { x: root.top_[2].x; y: root.top_[2].y }
            PathLine { x: root.body_.x + root.body_.width - root.inputRadius; y: root.body_.y }
            PathArc {
                x: root.body_.x + root.body_.width; y: root.body_.y + root.inputRadius
                radiusX: root.inputRadius; radiusY: root.inputRadius
            }
            PathLine { x: root.right_[0].x; y: root.right_[0].y }
            PathLine { x: root.right_[1].x; y: root.right_[1].y }
            PathLine { x: root.right_[2].x; y: root.right_[2].y }
            PathLine { x: root.body_.x + root.body_.width; y: root.body_.y + root.body_.height - root.inputRadius }
            PathArc {
                x: root.body_.x + root.body_.width - root.inputRadius; y: root.body_.y + root.body_.height
                radiusX: root.inputRadius; radiusY: root.inputRadius
            }
            PathLine { x: root.bottom_[0].x; y: root.bottom_[0].y }
            PathLine { x: root.bottom_[1].x; y: root.bottom_[1].y }
            PathLine { x: root.bottom_[2].x; y: root.bottom_[2].y }
            PathLine { x: root.body_.x + root.inputRadius; y: root.body_.y + root.body_.height }
            PathArc {
                x: root.body_.x; y: root.body_.y + root.body_.height - root.inputRadius
                radiusX: root.inputRadius; radiusY: root.inputRadius
            }
            PathLine { x: root.left_[0].x; y: root.left_[0].y }
            PathLine { x: root.left_[1].x; y: root.left_[1].y }
            PathLine { x: root.left_[2].x; y: root.left_[2].y }
            PathLine { x: root.body_.x; y: root.body_.y + root.inputRadius }
            PathArc {
                x: root.body_.x + root.inputRadius; y: root.body_.y
                radiusX: root.inputRadius; radiusY: root.inputRadius
            }
        }
    }

    Item {
        id: contentArea
        anchors.fill: parent
        anchors.leftMargin: root.inputPadding + (root.inputArrowDirection === "left" ? root.inputArrowHeight : 0)
        anchors.topMargin: root.inputPadding + (root.inputArrowDirection === "top" ? root.inputArrowHeight : 0)
        anchors.rightMargin: root.inputPadding + (root.inputArrowDirection === "right" ? root.inputArrowHeight : 0)
        anchors.bottomMargin: root.inputPadding + (root.inputArrowDirection === "bottom" ? root.inputArrowHeight : 0)
    }
}
