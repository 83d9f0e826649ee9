import QtQuick
import Theme
import Singleton
import VXBasicComponents
import "PreviewGeometry.js" as PreviewGeometry

// The crop-area selector: a quadrilateral over the picture whose four
// corners the user drags (or moves by clicking near them), with a small box
// to cancel or confirm next to the last moved corner. Closed until the host
// opens it; the host checks and applies the points on `confirm`.
Canvas {
    id: root
    objectName: "comp_clip_area_select"

    // The picture is 16:9, else 9:16.
    property bool isLandscape: true

    // Fractions of the area; 0 left top, 1 left bottom, 2 right top,
    // 3 right bottom.
    property point leftTopPoint: Qt.point(0.2, 0.2)
    property point leftBottomPoint: Qt.point(0.2, 0.8)
    property point rightTopPoint: Qt.point(0.8, 0.2)
    property point rightBottomPoint: Qt.point(0.8, 0.8)
    property int lastPointIndex: 3
    // Open from the host's request until cancel or confirm. The selector
    // shows while open, and while its host is shown.
    property bool opened: false

    signal confirm()

    readonly property var points_: [leftTopPoint, leftBottomPoint, rightTopPoint, rightBottomPoint]
    readonly property bool canvasLandscape_: typeof cppGlobalViewModel === "undefined" || !cppGlobalViewModel
                                             || cppGlobalViewModel.isLandscape
    readonly property var size_: parent ? PreviewGeometry.pictureSize(parent.width, parent.height,
                                                                      canvasLandscape_, isLandscape)
                                        : ({ width: 0, height: 0 })
    readonly property alias confirmBox_: confirmBox_

    function initPoint() {
        const initial = PreviewGeometry.initialCropPoints()
        leftTopPoint = initial[0]
        leftBottomPoint = initial[1]
        rightTopPoint = initial[2]
        rightBottomPoint = initial[3]
        lastPointIndex = 3
    }

    // Moves point `index` to (x, y) in pixels, kept in the area, and makes
    // it the last point.
    function movePoint_(index, x, y) {
        const p = Qt.point(PreviewGeometry.clamp(x, 0, width) / Math.max(1, width),
                           PreviewGeometry.clamp(y, 0, height) / Math.max(1, height))
        switch (index) {
        case 0: leftTopPoint = p; break
        case 1: leftBottomPoint = p; break
        case 2: rightTopPoint = p; break
        case 3: rightBottomPoint = p; break
        }
        lastPointIndex = index
    }

    visible: opened
    width: size_.width
    height: size_.height
    anchors.centerIn: parent

    onPoints_Changed: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const corner = p => [p.x * width, p.y * height]
        const path = [corner(leftTopPoint), corner(rightTopPoint), corner(rightBottomPoint), corner(leftBottomPoint)]
        ctx.beginPath()
        ctx.moveTo(path[0][0], path[0][1])
        for (let i = 1; i < path.length; ++i)
            ctx.lineTo(path[i][0], path[i][1])
        ctx.closePath()
        ctx.fillStyle = Qt.rgba(0, 0.61, 0.99, 0.2)
        ctx.fill()
        ctx.lineWidth = 1
        ctx.strokeStyle = Color.brand.nor
        ctx.stroke()
    }

    // A click beside the handles moves the nearest corner there.
    MouseArea {
        objectName: "comp_clip_area_input"
        anchors.fill: parent
        onClicked: mouse => {
            const index = PreviewGeometry.nearestPoint(root.points_, mouse.x / Math.max(1, root.width),
                                                       mouse.y / Math.max(1, root.height))
            root.movePoint_(index, mouse.x, mouse.y)
        }
    }

    Repeater {
        model: 4
        delegate: Rectangle {
            id: handle_
            required property int index
            readonly property point point_: root.points_[index]

            objectName: "comp_clip_area_handle_" + index
            x: point_.x * root.width - width / 2
            y: point_.y * root.height - height / 2
            width: 16
            height: 16
            radius: 8
            color: Color.neutral.fill.c10
            border.width: 2
            border.color: Color.brand.nor

            MouseArea {
                anchors.fill: parent
                preventStealing: true
                cursorShape: Qt.SizeAllCursor
                onPositionChanged: mouse => {
                    if (!pressed)
                        return
                    const p = mapToItem(root, mouse.x, mouse.y)
                    root.movePoint_(handle_.index, p.x, p.y)
                }
            }
        }
    }

    Rectangle {
        id: confirmBox_
        objectName: "comp_clip_area_confirm_box"

        readonly property point last_: root.points_[root.lastPointIndex]
        readonly property var place_: PreviewGeometry.confirmBoxPosition(root.lastPointIndex,
                                                                         last_.x * root.width, last_.y * root.height,
                                                                         width, height, root.width, root.height, 12)
        x: place_.x
        y: place_.y
        width: 80
        height: 32
        radius: 6
        color: Color.neutral.fill.c10

        Row {
            anchors.centerIn: parent
            spacing: 12

            VXButton {
                objectName: "btn_clip_area_cancel"
                width: 24
                height: 24
                inputType: "text"
                inputRadius: 12
                inputIconSource: VXAppRes2.image_icon_preview_cancel_svg
                inputIconSize: 16
                onClicked: root.opened = false
            }
            VXButton {
                objectName: "btn_clip_area_confirm"
                width: 24
                height: 24
                inputType: "primary"
                inputRadius: 12
                inputIconSource: VXAppRes2.image_icon_preview_confirm_svg
                inputIconSize: 16
                onClicked: {
                    root.opened = false
                    root.confirm()
                }
            }
        }
    }
}
