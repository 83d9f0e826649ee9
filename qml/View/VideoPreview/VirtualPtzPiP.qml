import QtQuick
import Theme
import Singleton
import VXBasicComponents
import OBSModule 1.0
import "PreviewGeometry.js" as PreviewGeometry

// The virtual PTZ's picture-in-picture for the first camera: its whole
// frame with the zoomed crop window drawn on it. Dragging the window moves
// it, the wheel over it zooms; the eye in the title hides the picture.
Rectangle {
    id: root
    objectName: "comp_virtual_ptz_pip"

    // Whether the picture is shown under the title (not kept across starts).
    property bool _frameAreaVisible: true

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var item_: typeof previewVM !== "undefined" && previewVM
                                 && previewVM.previewItemList.length > 0 ? previewVM.previewItemList[0] : null
    readonly property var info_: item_ ? item_.avDeviceInfo : null
    readonly property bool portrait_: !!info_ && !PreviewGeometry.pictureIsLandscape(info_.cameraDirection,
                                                                                     info_.rotation)
    readonly property real videoWidth_: portrait_ ? 90 : 160
    readonly property real videoHeight_: portrait_ ? 160 : 90
    readonly property var indicator_: info_ ? PreviewGeometry.cropIndicator(info_.ptzX, info_.ptzY, info_.ptzW,
                                                                            info_.ptzH, info_.rotation,
                                                                            info_.hFlip, info_.vFlip)
                                            : ({ x: 0, y: 0, width: 1, height: 1 })
    readonly property alias frameItem_: frame_

    visible: !!info_ && info_.softZoom > 1.0 && (info_.isOutPut || frame_.hasValidSource)
             && info_.userVisible && info_.isConnected && !PreviewGeometry.pictureMasked(info_)
             && !info_.isStreamStartFailed && !info_.areaClip && !info_.areaClipSelecting
    z: 60
    anchors.top: parent ? parent.top : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.topMargin: 12
    anchors.rightMargin: 12
    width: _frameAreaVisible ? videoWidth_ + 4 : title_.implicitWidth
    height: _frameAreaVisible ? 28 + videoHeight_ + 2 : 28
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.6)

    Item {
        id: title_
        objectName: "comp_virtual_ptz_pip_title"
        width: parent.width
        height: 28
        implicitWidth: 8 + titleText_.implicitWidth + 4 + 16 + 8

        Text {
            id: titleText_
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 8 - 4 - 16 - 8)
            elide: Text.ElideRight
            color: "white"
            font.family: DesignTokens.fontFamily
            font.pixelSize: 12
            text: qsTranslate(root.trContext_, "FrameAreaSwitch")
        }
        VXIcon {
            objectName: "btn_virtual_ptz_pip_eye"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            inputIconSize: 16
            svgColor: "white"
            source: root._frameAreaVisible ? VXAppRes2.image_icon_preview_eye_open_svg
                                           : VXAppRes2.image_icon_preview_eye_closed_svg

            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                cursorShape: Qt.PointingHandCursor
                onClicked: root._frameAreaVisible = !root._frameAreaVisible
            }
        }
    }

    Item {
        id: video_
        objectName: "comp_virtual_ptz_pip_video"
        x: 2
        y: 28
        width: root.videoWidth_
        height: root.videoHeight_
        visible: root._frameAreaVisible

        RoundedClip {
            anchors.fill: parent
            radius: 6

            PtzFramePreviewItem {
                id: frame_
                anchors.fill: parent
            }
        }

        Rectangle {
            id: indicator_
            objectName: "comp_virtual_ptz_pip_indicator"
            x: root.indicator_.x * video_.width
            y: root.indicator_.y * video_.height
            width: root.indicator_.width * video_.width
            height: root.indicator_.height * video_.height
            radius: 4
            color: Qt.rgba(0.53, 0.81, 0.98, 0.1)
            border.width: 1
            border.color: "#87CEFA"

            MouseArea {
                anchors.fill: parent
                cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                preventStealing: true

                property point start_: Qt.point(0, 0)
                property real startPtzX_: 0
                property real startPtzY_: 0

                onPressed: mouse => {
                    start_ = mapToItem(video_, mouse.x, mouse.y)
                    if (root.info_) {
                        startPtzX_ = root.info_.ptzX
                        startPtzY_ = root.info_.ptzY
                    }
                }
                onPositionChanged: mouse => {
                    const info = root.info_
                    if (!pressed || !info)
                        return
                    const p = mapToItem(video_, mouse.x, mouse.y)
                    const delta = PreviewGeometry.sourceDelta((p.x - start_.x) / video_.width,
                                                              (p.y - start_.y) / video_.height,
                                                              info.rotation, info.hFlip, info.vFlip)
                    const moved = PreviewGeometry.moveCropWindow(startPtzX_, startPtzY_, info.ptzW, info.ptzH,
                                                                 delta[0], delta[1])
                    info.ptzX = moved[0]
                    info.ptzY = moved[1]
                }
                onWheel: wheel => {
                    if (root.info_ && wheel.angleDelta.y !== 0)
                        root.info_.softZoom = PreviewGeometry.wheelZoom(root.info_.softZoom, wheel.angleDelta.y > 0)
                }
            }
        }
    }
}
