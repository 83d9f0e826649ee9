import QtQuick
import Theme
import Singleton
import VXBasicComponents
import VXSingleton
import "PreviewGeometry.js" as PreviewGeometry

// The interactive frame of one camera tile over the canvas picture: it
// hosts the item's masks, focus-area input, crop-area selection and more
// menu, and in the multi-camera layout lets the user move and resize the
// camera's picture. It draws no picture itself.
MouseArea {
    id: root
    objectName: "comp_preview_item"

    property int itemIndex: 0
    readonly property real borderWidth: 6
    property real startX: 0
    property real startY: 0

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool multiView_: typeof previewVM !== "undefined" && !!previewVM && !previewVM.singleViewModel
    readonly property var item_: typeof previewVM !== "undefined" && previewVM && itemIndex >= 0
                                 && itemIndex < previewVM.previewItemList.length
                                 ? previewVM.previewItemList[itemIndex] : null
    readonly property var info_: item_ ? item_.avDeviceInfo : null
    // The camera whose crop flag the open selection raised: the selection
    // was drawn on its picture, and the flag is lowered on it alone.
    property QtObject selectingInfo_: null
    readonly property bool canvasLandscape_: typeof cppGlobalViewModel === "undefined" || !cppGlobalViewModel
                                             || cppGlobalViewModel.isLandscape
    readonly property bool pictureLandscape_: !!info_ && PreviewGeometry.pictureIsLandscape(info_.cameraDirection,
                                                                                          info_.rotation)
    readonly property bool connected_: !!info_ && info_.isConnected
    readonly property bool masked_: PreviewGeometry.pictureMasked(info_)
    readonly property bool aspectLocked_: (typeof recordVM !== "undefined" && !!recordVM && recordVM.recording)
                                          || (typeof liveVM !== "undefined" && !!liveVM && liveVM.havePlaying)
                                          || (typeof vCameraVM !== "undefined" && !!vCameraVM && vCameraVM.running)
    // Focus or metering by area, as the camera is set.
    readonly property bool spotMode_: {
        if (typeof ptzDeviceOptVM === "undefined" || !ptzDeviceOptVM || typeof uvcConfigVM === "undefined"
                || !uvcConfigVM)
            return false
        if (ptzDeviceOptVM.focusModeIntent === 2 && uvcConfigVM.focusIsAuto)
            return true
        return !ptzDeviceOptVM.meterFollowsFocus && ptzDeviceOptVM.meterModeIntent === 2
               && uvcConfigVM.exposureIsAuto
    }

    readonly property alias moreMenu: moreMenu_
    readonly property alias spotMetering: spotMetering_
    readonly property alias clipArea: clipArea_
    readonly property alias maskOverlay: maskOverlay_
    readonly property alias errorDialog: errorDialog_

    function clipAreaSelectOpen() {
        clipArea_.initPoint()
        clipArea_.opened = true
    }

    // A click forwarded from above (global coordinates), taken as a click
    // on the focus-area input when that is active and the point is on it.
    function spotMeteringClickFromGlobal(gx, gy) {
        if (!spotMetering_.inputActive)
            return
        const point = spotMetering_.mapFromGlobal(gx, gy)
        if (point.x < 0 || point.y < 0 || point.x > spotMetering_.width || point.y > spotMetering_.height)
            return
        spotMetering_._showAndSave(point.x, point.y)
    }

    function applyClipArea_() {
        const lt = clipArea_.leftTopPoint
        const rt = clipArea_.rightTopPoint
        const rb = clipArea_.rightBottomPoint
        const lb = clipArea_.leftBottomPoint
        if (!info_ || !previewVM.isConvexQuadrilateral(lt, rt, rb, lb)) {
            console.log("can not clipArea")
            errorDialog_.open()
            return
        }
        info_.areaClipLT = lt
        info_.areaClipLB = lb
        info_.areaClipRT = rt
        info_.areaClipRB = rb
        info_.areaClip = true
    }

    // The mouse moves and resizes the tile only in the multi-camera layout;
    // its own children keep working in both.
    enabled: multiView_
    hoverEnabled: multiView_
    acceptedButtons: Qt.LeftButton | Qt.RightButton

    // Another camera in the tile: the selection drawn on the last one's
    // picture closes, which gives that camera its toolbars back.
    onInfo_Changed: {
        if (clipArea_.opened && selectingInfo_ !== info_)
            clipArea_.opened = false
    }
    Component.onDestruction: {
        if (selectingInfo_)
            selectingInfo_.areaClipSelecting = false
    }

    onPressed: mouse => {
        if (mouse.button === Qt.RightButton) {
            moreMenu_.x = mouse.x
            moreMenu_.y = mouse.y
            if (moreMenu_.opened)
                moreMenu_.close()
            else
                moreMenu_.open()
            return
        }
        if (moreMenu_.opened)
            moreMenu_.close()
        startX = mouse.x
        startY = mouse.y
    }
    onPositionChanged: mouse => {
        if (!(pressedButtons & Qt.LeftButton) || !info_ || !parent)
            return
        const p = mapToItem(parent, mouse.x, mouse.y)
        const moved = PreviewGeometry.moveTile(p.x, p.y, startX, startY, parent.width, parent.height, width, height)
        info_.previewX = moved.x
        info_.previewY = moved.y
    }

    PreviewMaskOverlay {
        id: maskOverlay_
        anchors.fill: parent
        itemIndex: root.itemIndex

        onUsedMaskedChanged: {
            if (usedMasked)
                clipArea_.opened = false
        }
        onPrivacyMaskedChanged: {
            console.log("isPrivacy = " + privacyMasked)
            if (privacyMasked)
                clipArea_.opened = false
        }
    }

    PreviewMorePopup {
        id: moreMenu_
        x: 0
        y: 0
        itemIndex: root.itemIndex
        multyDeviceMode: true
        previewOperable: root.connected_ && !!root.info_ && root.info_.userVisible && !root.masked_
        previewButtonsOperable: root.connected_ && !root.masked_
        aspectRatioLocked: root.aspectLocked_
        onClipAreaSelectOpen: root.clipAreaSelectOpen()
    }

    // The four resize handles straddle the edges. The tile's size follows
    // previewWidth, so each writes it; the top and left ones also move the
    // tile so that the opposite edge stays.
    // A fixed model: the handles must outlive a resize they drive.
    Repeater {
        model: ["top", "bottom", "left", "right"]
        delegate: MouseArea {
            id: handle_
            required property string modelData
            readonly property bool horizontal_: modelData === "top" || modelData === "bottom"
            objectName: "comp_preview_item_handle_" + modelData
            x: modelData === "left" ? -root.borderWidth / 2
               : modelData === "right" ? root.width - root.borderWidth / 2 : 0
            y: modelData === "top" ? -root.borderWidth / 2
               : modelData === "bottom" ? root.height - root.borderWidth / 2 : 0
            width: horizontal_ ? root.width : root.borderWidth
            height: horizontal_ ? root.borderWidth : root.height
            enabled: root.multiView_
            hoverEnabled: root.multiView_
            cursorShape: horizontal_ ? Qt.SizeVerCursor : Qt.SizeHorCursor
            preventStealing: true

            onPositionChanged: mouse => {
                if (!pressed || !root.info_)
                    return
                const tile = { x: root.info_.previewX, y: root.info_.previewY, width: root.width,
                               height: root.height }
                const resized = PreviewGeometry.resizeTile(modelData, tile, Qt.point(mouse.x, mouse.y),
                                                           Qt.point(handle_.x, handle_.y),
                                                           PreviewGeometry.canvasAspect(root.canvasLandscape_))
                root.info_.previewWidth = resized.width
                root.info_.previewX = resized.x
                root.info_.previewY = resized.y
            }
        }
    }

    Rectangle {
        objectName: "comp_preview_item_selection"
        anchors.fill: parent
        visible: root.multiView_ && !!root.item_ && previewVM.currentCameraIndex === root.item_.cameraIndex
        color: "transparent"
        border.width: 1
        border.color: "blue"
    }

    SpotMeteringOverlay {
        id: spotMetering_
        z: 99
        readonly property var size_: PreviewGeometry.pictureSize(root.width, root.height, root.canvasLandscape_,
                                                                 root.pictureLandscape_)
        anchors.centerIn: parent
        width: size_.width
        height: size_.height
        inputActive: root.spotMode_ && !!root.info_ && !root.info_.areaClipSelecting && root.connected_
                     && root.info_.userVisible && !root.masked_
        onOutputAreaSelected: (nx, ny, nw, nh) => ptzDeviceOptVM.setFocusMeteringAreaFromUI(nx, ny, nw, nh,
                                                                                            root.itemIndex)
    }

    ClipAreaSelect {
        id: clipArea_
        z: 100
        isLandscape: root.pictureLandscape_
        // The selection's own state: a hidden page, tile or canvas window
        // leaves a selection open.
        onOpenedChanged: {
            if (root.selectingInfo_)
                root.selectingInfo_.areaClipSelecting = false
            root.selectingInfo_ = opened ? root.info_ : null
            if (root.selectingInfo_)
                root.selectingInfo_.areaClipSelecting = true
        }
        onConfirm: root.applyClipArea_()
    }

    VXSimpleDialog {
        id: errorDialog_
        objectName: "dialog_preview_clip_error"
        inputIsShowCancel: false
        inputTextIcon: ThemeAsset.pick("image_icon_warning_warning", "svg", VXFwRes)
        inputContent: qsTranslate(root.trContext_, "AreaClipErrorDialogContext")
        onOutputConfirmed: root.clipAreaSelectOpen()
    }
}
