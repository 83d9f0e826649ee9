import QtQuick
import Theme
import Singleton
import VXBasicComponents

// Picks a colour off the canvas: a ring in the last sampled colour takes
// the mouse cursor's place, the canvas item samples the pixel under the
// picker's tip, and a click hands the colour over.
Item {
    id: root
    objectName: "comp_color_picker_overlay"

    // The canvas item that samples: updatePickPosition (nx, ny).
    property var inputPreviewItem: null
    property string inputPickedHex: "#000000"

    signal outputColorPicked(int h, int s, int l, string hex)

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property real ringCenterX_: mouse_.containsMouse ? mouse_.mouseX : width / 2
    readonly property real ringCenterY_: mouse_.containsMouse ? mouse_.mouseY : height / 2
    readonly property alias ring_: ring_
    readonly property alias bubble_: bubble_

    // The picker icon's tip, where the colour is taken.
    function samplePoint_() {
        return Qt.point(ringCenterX_ - 8, ringCenterY_ + 8)
    }

    function updateSample_() {
        if (!inputPreviewItem || width <= 0 || height <= 0)
            return
        const point = samplePoint_()
        inputPreviewItem.updatePickPosition(point.x / width, point.y / height)
    }

    onVisibleChanged: {
        if (visible)
            updateSample_()
    }
    Component.onCompleted: {
        if (visible)
            updateSample_()
    }

    MouseArea {
        id: mouse_
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.BlankCursor
        onPositionChanged: root.updateSample_()
        onExited: root.updateSample_()
        onClicked: root.outputColorPicked(0, 0, 0, root.inputPickedHex)
    }

    Item {
        id: ring_
        objectName: "comp_color_picker_ring"
        x: root.ringCenterX_ - width / 2
        y: root.ringCenterY_ - height / 2
        width: 62
        height: 62

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: Color.neutral.fill.c1
        }
        Rectangle {
            anchors.centerIn: parent
            width: 60
            height: 60
            radius: width / 2
            color: "transparent"
            border.width: 9
            border.color: root.inputPickedHex
        }
        Rectangle {
            anchors.centerIn: parent
            width: 42
            height: 42
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: Color.neutral.fill.c1
        }
        VXIcon {
            anchors.centerIn: parent
            inputIconSize: 16
            source: VXAppRes2.image_icon_preview_picker_svg
        }
    }

    Rectangle {
        id: bubble_
        objectName: "text_color_picker_bubble"
        readonly property bool leftSide_: ring_.x + ring_.width + 8 + width > root.width
        x: leftSide_ ? ring_.x - 8 - width : ring_.x + ring_.width + 8
        y: root.ringCenterY_ - height / 2
        width: bubbleText_.implicitWidth + 16
        height: bubbleText_.implicitHeight + 8
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.6)

        Text {
            id: bubbleText_
            anchors.centerIn: parent
            color: "white"
            font.family: DesignTokens.fontFamily
            font.pixelSize: DesignTokens.fontSizeXS
            text: qsTranslate(root.trContext_, "ClickToAddColor")
        }
    }
}
