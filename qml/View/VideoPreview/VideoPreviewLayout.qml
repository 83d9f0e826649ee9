import QtQuick
import QtQuick.Window
import Theme
import Singleton
import VXBasicComponents
import VXSingleton
import OBSModule 1.0
import "../../Page" as Page
import "PreviewGeometry.js" as PreviewGeometry

// The preview area of the device page: the media engine's canvas with the
// camera tiles over it and the controls of the first camera, the colour
// grading's hold-to-compare, the tracking and colour-picking overlays, and
// the moves of the one canvas item into its own window and back.
Rectangle {
    id: root
    objectName: "comp_video_preview_layout"

    // The landscape bar's collapsed choice; not remembered past the layout.
    property bool barCollapsed: false
    // The colour under the picker, as the canvas last sampled it.
    property int pickedH: 0
    property int pickedS: 0
    property int pickedL: 0
    property string pickedHex: "#000000"

    readonly property alias canvasArea: canvasArea_
    readonly property alias canvasItem: canvas_
    readonly property alias homeContainer: home_
    readonly property alias canvasWindow: canvasWindow_
    readonly property alias mainRunner: mainRunner_
    readonly property alias windowRunner: windowRunner_
    readonly property alias trackingOverlay: tracking_
    readonly property alias morePopup: morePopup_
    property Item firstTile: null

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool landscape_: typeof cppGlobalViewModel === "undefined" || !cppGlobalViewModel
                                       || cppGlobalViewModel.isLandscape
    readonly property real aspect_: PreviewGeometry.canvasAspect(landscape_)
    readonly property bool hasPreview_: typeof previewVM !== "undefined" && !!previewVM
    readonly property var items_: hasPreview_ ? previewVM.previewItemList : []
    readonly property bool singleView_: !hasPreview_ || previewVM.singleViewModel
    readonly property var item_: items_.length > 0 ? items_[0] : null
    readonly property var info_: item_ ? item_.avDeviceInfo : null
    readonly property bool connected_: !!info_ && info_.isConnected
    readonly property bool masked_: PreviewGeometry.pictureMasked(info_)
    readonly property bool operable_: connected_ && info_.userVisible && !masked_
    readonly property bool buttonsOperable_: connected_ && !masked_
    readonly property bool aspectLocked_: (typeof recordVM !== "undefined" && !!recordVM && recordVM.recording)
                                          || (typeof liveVM !== "undefined" && !!liveVM && liveVM.havePlaying)
                                          || (typeof vCameraVM !== "undefined" && !!vCameraVM && vCameraVM.running)
    readonly property bool areaClip_: !!info_ && info_.areaClip
    readonly property bool onlyMoreIcon_: canvasArea_.width < 500
    readonly property bool toolbarsShown_: singleView_ && !!info_ && !info_.areaClipSelecting && !masked_
    readonly property string barMode_: PreviewGeometry.landscapeBarMode(canvasArea_.width, leftGroup_.implicitWidth,
                                                                        centreGroup_.implicitWidth,
                                                                        rightGroup_.implicitWidth, barCollapsed)
    readonly property bool groupsShown_: landscape_ ? barMode_ === "expanded" : true
    readonly property bool hasGrading_: typeof colorGradingVM !== "undefined" && !!colorGradingVM
    readonly property bool hasPtz_: typeof ptzDeviceOptVM !== "undefined" && !!ptzDeviceOptVM
    readonly property bool hasBus_: typeof VXGlobalSignalSlot !== "undefined" && !!VXGlobalSignalSlot
    // Chosen an aspect, or the row came back: the aspect panel stays closed
    // until the mouse really moves onto or off its button or panel.
    property bool aspectSuppressed_: false

    color: Color.neutral.fill.c10

    function openMutilDeviceToManyDialog() {
        multiDeviceDialog_.open()
    }
    function openFindSameCameraDialog() {
        sameCameraDialog_.open()
    }

    // --- the canvas in its own window and back

    function raiseCanvasWindow() {
        if (canvasWindow_.visibility === Window.Minimized)
            canvasWindow_.showNormal()
        canvasWindow_.raise()
        canvasWindow_.requestActivate()
    }

    function detachCanvas() {
        if (CanvasWindowState.detached) {
            raiseCanvasWindow()
            return
        }
        mainRunner_.run(function() {
            console.info("[CanvasWindow] detach: move canvas to separate window")
            canvasWindow_.show()
            canvas_.parent = canvasWindow_.canvasContainer
            CanvasWindowState.detached = true
            root.raiseCanvasWindow()
        })
    }

    function attachCanvas() {
        if (!CanvasWindowState.detached)
            return
        windowRunner_.run(function() {
            console.info("[CanvasWindow] attach: move canvas back to main window")
            canvas_.parent = home_
            canvasWindow_.hide()
            CanvasWindowState.detached = false
        })
    }

    Connections {
        target: CanvasWindowState
        function onDetachRequested() { root.detachCanvas() }
        function onAttachRequested() { root.attachCanvas() }
        function onRaiseRequested() {
            if (CanvasWindowState.detached)
                root.raiseCanvasWindow()
        }
        function onToggleRequested() {
            if (CanvasWindowState.detached)
                root.attachCanvas()
            else
                root.detachCanvas()
        }
    }

    Binding {
        target: CanvasWindowState
        property: "canvasWidth"
        value: canvasArea_.width
    }

    Page.FullscreenExitRunner {
        id: mainRunner_
        targetWindow: root.Window.window
    }
    Page.FullscreenExitRunner {
        id: windowRunner_
        targetWindow: canvasWindow_
    }

    PreviewCanvasWindow {
        id: canvasWindow_
    }

    // --- view-model signals

    Component.onCompleted: {
        if (hasPreview_) {
            previewVM.openMutilDeviceToManyDialog.connect(root.openMutilDeviceToManyDialog)
            previewVM.openFindSameCameraDialog.connect(root.openFindSameCameraDialog)
        }
        if (hasPtz_)
            tracking_.selectionActive = ptzDeviceOptVM.omniSelectionActive
    }
    Component.onDestruction: {
        if (hasPreview_) {
            previewVM.openMutilDeviceToManyDialog.disconnect(root.openMutilDeviceToManyDialog)
            previewVM.openFindSameCameraDialog.disconnect(root.openFindSameCameraDialog)
        }
        // The canvas goes with the layout; the shared state must not keep
        // pointing at a window that is gone.
        if (CanvasWindowState.detached)
            CanvasWindowState.detached = false
    }

    Connections {
        target: typeof recordVM !== "undefined" ? recordVM : null
        function onSigCanvasScreenshotSaved(suc, filePath) {
            if (suc)
                flashAnimation_.restart()
        }
    }

    Connections {
        target: root.hasGrading_ ? colorGradingVM : null
        function onCompareLoading(restoringDefault) {
            infoToast_.hide()
            loadingPill_.text = qsTranslate(root.trContext_, restoringDefault ? "HoldToCompareOriginal"
                                                                                : "HoldToCompareRestored")
            loadingPill_.visible = true
        }
        function onCompareFinished(restoringDefault) {
            loadingPill_.visible = false
            if (restoringDefault)
                infoToast_.show(qsTranslate(root.trContext_, "HoldToCompareOriginalView"), 0)
        }
    }

    Connections {
        target: root.hasPtz_ ? ptzDeviceOptVM : null
        function onOmniSelectionActiveChanged(value) { tracking_.selectionActive = value }
        function onSigOmniTrackingResult(nx, ny, nw, nh, objId, conf) {
            tracking_.updateTrackingResult(nx, ny, nw, nh, objId, conf)
        }
        function onSigOmniTrackingExited() { trackingExitedMessage_.open() }
    }

    VXSimpleDialog {
        id: multiDeviceDialog_
        objectName: "dialog_preview_multi_device_too_many"
        inputIsShowConfirm: false
        inputIsShowCancel: false
        inputIsShowClose: false
        inputAutoCloseDelay: 3000
        inputTextIcon: ThemeAsset.pick("image_icon_warning_warning", "svg", VXFwRes)
        inputContent: qsTranslate(root.trContext_, "AddedMultiDeviceText")
    }
    VXSimpleDialog {
        id: sameCameraDialog_
        objectName: "dialog_preview_same_camera"
        height: 216
        inputIsShowConfirm: false
        inputIsShowCancel: false
        inputIsShowClose: false
        inputAutoCloseDelay: 3000
        inputTextIcon: ThemeAsset.pick("image_icon_warning_warning", "svg", VXFwRes)
        inputContent: qsTranslate(root.trContext_, "AddedDeviceOnceText")
    }
    VXMessage {
        id: trackingExitedMessage_
        objectName: "toast_preview_tracking_exited"
        inputType: "Warning"
        inputMsgAutoCloseDelay: 3000
        intputText: qsTranslate(root.trContext_, "TrackEverythingLostExitTips")
    }
    ClipAreaDescripDlg {
        id: cropGuide_
        onOutputConfirmed: {
            if (root.firstTile)
                root.firstTile.clipAreaSelectOpen()
        }
    }
    PreviewMorePopup {
        id: morePopup_
        itemIndex: 0
        multyDeviceMode: false
        inputPlacement: "topLeft"
        inputOffsetV: -8
        previewOperable: root.operable_
        previewButtonsOperable: root.buttonsOperable_
        aspectRatioLocked: root.aspectLocked_
        onClipAreaSelectOpen: {
            if (root.firstTile)
                root.firstTile.clipAreaSelectOpen()
        }
    }

    function toggleMore_(button) {
        if (morePopup_.opened) {
            morePopup_.close()
            return
        }
        morePopup_.inputTargetItem = button
        morePopup_.open()
    }

    // --- the canvas area

    Item {
        id: canvasArea_
        objectName: "comp_video_preview_canvas_area"
        readonly property var box_: PreviewGeometry.fitAspect(root.width, root.height, root.aspect_)
        x: box_.x
        y: box_.y
        width: box_.width
        height: box_.height

        // Everything that acts on the camera, disabled while it is not
        // connected; the placeholder above stays usable.
        Item {
            id: area_
            anchors.fill: parent
            enabled: root.connected_

            HoverHandler {
                id: areaHover_
            }

            Item {
                id: home_
                objectName: "comp_video_preview_canvas_home"
                anchors.fill: parent

                CanvasPreviewItem {
                    id: canvas_
                    objectName: "comp_video_preview_canvas"
                    anchors.fill: parent
                    colorPickActive: root.hasGrading_ && colorGradingVM.colorPickState === 1
                    onColorSampled: (h, s, l, hex) => {
                        root.pickedH = h
                        root.pickedS = s
                        root.pickedL = l
                        root.pickedHex = hex
                    }
                }
            }

            Column {
                objectName: "comp_preview_fps_check"
                x: 16
                y: 16
                spacing: 16
                visible: root.hasPreview_ && previewVM.checkObsFPSCheck

                Repeater {
                    model: [{ label: "obs渲染:", key: "OBSRenderingMS" }, { label: "obs帧间隔", key: "OBSFPSInterval" },
                            { label: "obs帧率", key: "OBSFPSStatistics" }]
                    delegate: Text {
                        required property var modelData
                        required property int index
                        objectName: "text_preview_fps_check_" + index
                        color: "blue"
                        font.pixelSize: 14
                        text: modelData.label + (root.hasBus_ ? Number(VXGlobalSignalSlot[modelData.key]).toFixed(3)
                                                              : "")
                    }
                }
            }

            PreviewNoSignalMask {
                anchors.fill: parent
                itemIndex: 0
            }

            Item {
                id: tiles_
                anchors.fill: parent

                Repeater {
                    model: root.items_
                    delegate: Item {
                        id: holder_
                        required property var modelData
                        required property int index
                        readonly property var info_: modelData ? modelData.avDeviceInfo : null
                        anchors.fill: parent
                        z: info_ ? info_.previewZ : 0

                        PreviewItem {
                            id: tile_
                            objectName: "comp_preview_tile_" + holder_.index
                            itemIndex: holder_.index
                            visible: root.singleView_ ? holder_.index === 0 : !!holder_.modelData
                                                                               && holder_.modelData.multiVisible
                            x: root.singleView_ || !holder_.info_ ? 0 : holder_.info_.previewX
                            y: root.singleView_ || !holder_.info_ ? 0 : holder_.info_.previewY
                            width: root.singleView_ || !holder_.info_ ? holder_.width : holder_.info_.previewWidth
                            height: root.singleView_ || !holder_.info_ ? holder_.height
                                                                         : holder_.info_.previewWidth / root.aspect_
                            Component.onCompleted: {
                                if (root.hasPreview_)
                                    previewVM.setPreviewIndexIns(holder_.index, tile_)
                                if (holder_.index === 0)
                                    root.firstTile = tile_
                            }
                            Component.onDestruction: {
                                if (root.firstTile === tile_)
                                    root.firstTile = null
                            }
                        }
                    }
                }
            }

            Rectangle {
                id: flash_
                objectName: "comp_preview_screenshot_flash"
                anchors.fill: parent
                color: "white"
                opacity: 0
                visible: opacity > 0

                ParallelAnimation {
                    id: flashAnimation_
                    NumberAnimation { target: flash_; property: "opacity"; from: 0.8; to: 0; duration: 200 }
                    NumberAnimation { target: flash_; property: "scale"; from: 1; to: 0; duration: 200 }
                }
            }

            OmniTrackingOverlay {
                id: tracking_
                readonly property var size_: PreviewGeometry.pictureSize(
                                                 parent.width, parent.height, root.landscape_,
                                                 !!root.info_ && PreviewGeometry.pictureIsLandscape(
                                                     root.info_.cameraDirection, root.info_.rotation))
                property bool boxConfirmed_: false
                z: 40
                anchors.centerIn: parent
                width: size_.width
                height: size_.height
                enabled: !!root.info_ && !root.info_.areaClipSelecting && root.info_.userVisible
                trackingResultVisible: root.hasPtz_ && ptzDeviceOptVM.omniTrackingActive
                trackingLost: root.hasPtz_ && ptzDeviceOptVM.omniTrackingLost

                onConfirmed: (nx, ny, nw, nh) => {
                    boxConfirmed_ = true
                    ptzDeviceOptVM.confirmOmniTrackTarget(nx, ny, nw, nh, 0)
                }
                onClickedThrough: (gx, gy) => {
                    if (root.firstTile)
                        root.firstTile.spotMeteringClickFromGlobal(gx, gy)
                }
                onSelectionActiveChanged: {
                    if (!selectionActive && !boxConfirmed_ && root.hasPtz_ && ptzDeviceOptVM.omniSelectionActive)
                        ptzDeviceOptVM.exitOmniTracking()
                    boxConfirmed_ = false
                }
            }

            // The exit from crop-area mode, and in portrait the dark ground
            // of the toolbar; it fades in while the mouse is over the canvas
            // and lets every press through.
            Item {
                id: hoverLayer_
                objectName: "comp_preview_hover_layer"
                anchors.fill: parent
                z: 50
                visible: root.toolbarsShown_
                opacity: root.landscape_ || areaHover_.hovered ? 1 : 0
                Behavior on opacity {
                    NumberAnimation { duration: 500 }
                }

                Rectangle {
                    visible: !root.landscape_ && !root.areaClip_
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 64
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(0x22 / 255, 0x23 / 255, 0x26 / 255, 0) }
                        GradientStop { position: 1; color: Qt.rgba(0x22 / 255, 0x23 / 255, 0x26 / 255, 0.8 * 0.6) }
                    }
                }

                VXButton {
                    objectName: "btn_preview_exit_crop"
                    visible: root.areaClip_
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.rightMargin: 16
                    anchors.bottomMargin: 12
                    height: 32
                    width: Math.max(96, contentItem.implicitWidth + 32)
                    inputType: "black"
                    inputText: qsTranslate(root.trContext_, "ExitAreaCropMode")
                    onClicked: {
                        if (root.info_)
                            root.info_.areaClip = false
                    }
                }
            }

            // Both toolbars: the same three groups, placed in the portrait
            // bar or on the landscape canvas.
            Item {
                id: toolbar_
                objectName: "comp_preview_toolbar"
                anchors.fill: parent
                z: root.landscape_ ? 60 : 50
                visible: root.toolbarsShown_ && !root.areaClip_
                opacity: hoverLayer_.opacity

                readonly property real rowY_: root.landscape_ ? height - 12 - 32 : height - 64 + (64 - 32) / 2

                Rectangle {
                    visible: root.landscape_ && root.groupsShown_
                    x: leftGroup_.x - 4
                    y: leftGroup_.y - 4
                    width: leftGroup_.width + 8
                    height: 40
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.6)
                }
                Rectangle {
                    visible: root.landscape_ && root.groupsShown_
                    x: centreGroup_.x - 4
                    y: centreGroup_.y - 4
                    width: centreGroup_.width + 8
                    height: 40
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.6)
                }
                Rectangle {
                    visible: root.landscape_ && root.groupsShown_
                    x: rightGroup_.x - 4
                    y: rightGroup_.y - 4
                    width: rightGroup_.width + 8
                    height: 40
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.6)
                }

                // Groups stay in the layout while hidden, so that the
                // landscape bar can measure what would fit.
                Row {
                    id: leftGroup_
                    objectName: "comp_preview_toolbar_left"
                    x: 16
                    y: toolbar_.rowY_
                    spacing: 8
                    opacity: root.groupsShown_ && (root.landscape_ || !root.onlyMoreIcon_) ? 1 : 0
                    enabled: opacity > 0

                    PreviewToolButton {
                        objectName: "btn_preview_bar_collapse"
                        visible: root.landscape_
                        iconSource: VXFwRes.image_icon_arrow_left_svg
                        iconSize: 16
                        onClicked: root.barCollapsed = true
                    }
                    PreviewQualityLabel {
                        id: qualityLabel_
                        objectName: "btn_preview_resolution_fps"
                        enabled: root.operable_
                        panelOpen: qualityPanel_.open
                        text: (root.item_ && root.item_.resolutionList ? root.item_.resolutionList.select.name : "")
                              + "/" + (root.item_ && root.item_.fpsList ? root.item_.fpsList.select.name : "")
                              + qsTranslate(root.trContext_, "FPS")
                    }
                    PreviewQualityLabel {
                        id: bufferLabel_
                        objectName: "btn_preview_transport_buffer"
                        visible: !!root.item_ && root.item_.transportBufferVisible
                        enabled: root.operable_
                        panelOpen: bufferPanel_.open
                        text: root.item_ && root.item_.transportBufferList
                              ? root.item_.transportBufferList.select.name : ""
                    }
                }

                Row {
                    id: centreGroup_
                    objectName: "comp_preview_toolbar_centre"
                    x: (leftGroup_.x + leftGroup_.width + rightGroup_.x - width) / 2
                    y: toolbar_.rowY_
                    spacing: 8
                    opacity: leftGroup_.opacity
                    enabled: opacity > 0
                    onXChanged: zoomPanel_.place()
                    onVisibleChanged: {
                        if (visible)
                            root.aspectSuppressed_ = true
                    }

                    PreviewToolButton {
                        id: aspectButton_
                        objectName: "btn_preview_aspect_ratio"
                        iconSource: VXAppRes2.image_icon_preview_aspect_svg
                        mouseArea.onExited: root.aspectSuppressed_ = false
                        mouseArea.onPositionChanged: root.aspectSuppressed_ = false
                    }
                    PreviewToolButton {
                        objectName: "btn_preview_rotate"
                        enabled: root.operable_
                        iconSource: VXAppRes2.image_icon_preview_rotate_svg
                        tipText: qsTranslate(root.trContext_, "RotateView")
                        onClicked: root.info_.rotation = PreviewGeometry.nextRotation(root.info_.rotation)
                    }
                    PreviewToolButton {
                        objectName: "btn_preview_vflip"
                        enabled: root.operable_
                        checked: !!root.info_ && root.info_.vFlip
                        iconSource: VXAppRes2.image_icon_preview_vflip_svg
                        tipText: qsTranslate(root.trContext_, "VerticalFlip")
                        onClicked: root.info_.vFlip = !root.info_.vFlip
                    }
                    PreviewToolButton {
                        objectName: "btn_preview_hflip"
                        enabled: root.operable_
                        checked: !!root.info_ && root.info_.hFlip
                        iconSource: VXAppRes2.image_icon_preview_hflip_svg
                        tipText: qsTranslate(root.trContext_, "HorizontalFlip")
                        onClicked: root.info_.hFlip = !root.info_.hFlip
                    }
                    Rectangle {
                        id: zoomPill_
                        objectName: "btn_preview_zoom"
                        readonly property alias hovered: zoomMouse_.containsMouse
                        enabled: root.operable_
                        opacity: enabled ? 1 : 0.5
                        width: zoomRow_.implicitWidth + 20
                        height: 28
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        radius: height / 2
                        color: zoomMouse_.containsMouse ? Qt.rgba(1, 1, 1, 0.24) : Qt.rgba(1, 1, 1, 0.12)
                        Accessible.role: Accessible.Button
                        Accessible.name: objectName

                        Row {
                            id: zoomRow_
                            anchors.centerIn: parent
                            spacing: 4

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                color: "#FFFFFF"
                                font.family: DesignTokens.fontFamily
                                font.pixelSize: DesignTokens.fontSizeS
                                text: qsTranslate(root.trContext_, "Zoom")
                            }
                            VXIcon {
                                objectName: "comp_preview_zoom_dual_badge"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !!root.item_ && root.item_.isDualDevice
                                inputIconSize: 16
                                source: VXAppRes2.image_icon_preview_dual_badge_svg
                            }
                        }
                        MouseArea {
                            id: zoomMouse_
                            anchors.fill: parent
                            hoverEnabled: true
                        }
                    }
                }

                Row {
                    id: rightGroup_
                    objectName: "comp_preview_toolbar_right"
                    x: toolbar_.width - 16 - width
                    y: toolbar_.rowY_
                    spacing: 8
                    opacity: root.groupsShown_ ? 1 : 0
                    enabled: opacity > 0

                    PreviewToolButton {
                        objectName: "btn_preview_crop_area"
                        visible: root.landscape_ || !root.onlyMoreIcon_
                        enabled: root.operable_
                        iconSource: VXAppRes2.image_icon_preview_crop_area_svg
                        tipText: qsTranslate(root.trContext_, "WhiteboardZoom")
                        onClicked: cropGuide_.open()
                    }
                    PreviewToolButton {
                        objectName: "btn_preview_toggle"
                        visible: root.landscape_ || !root.onlyMoreIcon_
                        enabled: root.buttonsOperable_
                        iconSource: root.operable_ ? VXAppRes2.image_icon_preview_eye_open_svg
                                   : root.buttonsOperable_ ? VXAppRes2.image_icon_preview_eye_hidden_svg
                                                           : VXAppRes2.image_icon_preview_eye_closed_svg
                        tipText: qsTranslate(root.trContext_, "TogglePreview")
                        onClicked: root.info_.userVisible = !root.info_.userVisible
                    }
                    PreviewToolButton {
                        id: portraitMore_
                        objectName: "btn_preview_more"
                        visible: !root.landscape_
                        iconSource: VXAppRes2.image_icon_preview_more_svg
                        onClicked: root.toggleMore_(portraitMore_)
                    }
                }

                // The landscape bar collapsed by the user.
                Rectangle {
                    objectName: "comp_preview_bar_collapsed"
                    visible: root.landscape_ && root.barMode_ === "collapsed"
                    x: 16
                    y: toolbar_.height - 12 - height
                    width: collapsedRow_.implicitWidth + 8
                    height: 40
                    radius: height / 2
                    color: Qt.rgba(0, 0, 0, 0.6)

                    Row {
                        id: collapsedRow_
                        anchors.centerIn: parent
                        spacing: 4

                        PreviewToolButton {
                            id: collapsedMore_
                            objectName: "btn_preview_more_collapsed"
                            iconSource: VXAppRes2.image_icon_preview_more_svg
                            onClicked: root.toggleMore_(collapsedMore_)
                        }
                        PreviewToolButton {
                            objectName: "btn_preview_bar_expand"
                            iconSource: VXFwRes.image_icon_arrow_right_svg
                            iconSize: 16
                            onClicked: root.barCollapsed = false
                        }
                    }
                }

                // The landscape bar on a canvas too narrow for its groups.
                PreviewToolButton {
                    id: roundMore_
                    objectName: "btn_preview_more_round"
                    visible: root.landscape_ && root.barMode_ === "narrow"
                    x: 16
                    y: toolbar_.height - 12 - height
                    width: 48
                    height: 48
                    radius: 24
                    color: roundMore_.hovered ? Qt.rgba(0, 0, 0, 0.75) : Qt.rgba(0, 0, 0, 0.6)
                    iconSource: VXAppRes2.image_icon_preview_more_svg
                    iconSize: 24
                    onClicked: root.toggleMore_(roundMore_)
                }

                // The hover panels, above their controls.
                PreviewHoverPanel {
                    id: qualityPanel_
                    objectName: "comp_preview_quality_panel"
                    z: 5
                    control: qualityLabel_
                    controlHovered: qualityLabel_.hovered && qualityLabel_.enabled
                    gap: 14
                    alignToControlStart: true

                    Rectangle {
                        width: qualityRow_.implicitWidth + 16
                        height: qualityRow_.implicitHeight + 16
                        radius: 8
                        color: Color.neutral.fill.c10

                        Row {
                            id: qualityRow_
                            x: 8
                            y: 8
                            spacing: 8

                            Repeater {
                                model: [{ title: "Resolution", list: "resolutionList", name: "resolution" },
                                        { title: "FPS", list: "fpsList", name: "fps" }]
                                delegate: Column {
                                    id: qualityColumn_
                                    required property var modelData
                                    readonly property var list_: root.item_ ? root.item_[modelData.list] : null
                                    spacing: 4

                                    VXText {
                                        x: 8
                                        inputStyleType: "Helper"
                                        text: qsTranslate(root.trContext_, qualityColumn_.modelData.title)
                                    }
                                    PreviewChoicePanel {
                                        objectName: "comp_preview_quality_" + qualityColumn_.modelData.name
                                        choices: qualityColumn_.list_ ? qualityColumn_.list_.list : []
                                        selectedIndex: qualityColumn_.list_ && qualityColumn_.list_.select
                                                       ? qualityColumn_.list_.select.index : -1
                                        onChosen: index => qualityColumn_.list_.setComboxItemByIndex(index)
                                    }
                                }
                            }
                        }
                    }
                }

                PreviewHoverPanel {
                    id: bufferPanel_
                    objectName: "comp_preview_buffer_panel"
                    z: 5
                    control: bufferLabel_
                    controlHovered: bufferLabel_.hovered && bufferLabel_.enabled && bufferLabel_.visible
                    gap: 14
                    alignToControlStart: true

                    PreviewChoicePanel {
                        objectName: "comp_preview_buffer_choices"
                        readonly property var list_: root.item_ ? root.item_.transportBufferList : null
                        choices: list_ ? list_.list : []
                        selectedIndex: list_ && list_.select ? list_.select.index : -1
                        onChosen: index => list_.setComboxItemByIndex(index)
                    }
                }

                PreviewHoverPanel {
                    id: aspectPanel_
                    objectName: "comp_preview_aspect_panel"
                    z: 5
                    control: aspectButton_
                    controlHovered: aspectButton_.hovered
                    suppressed: root.aspectSuppressed_
                    onPanelHoveredChanged: root.aspectSuppressed_ = false

                    PreviewAspectRatio {
                        locked: root.aspectLocked_
                        onAspectRatioSelected: root.aspectSuppressed_ = true
                    }
                }

                PreviewHoverPanel {
                    id: zoomPanel_
                    objectName: "comp_preview_zoom_panel"
                    z: 5
                    control: zoomPill_
                    controlHovered: zoomPill_.hovered && zoomPill_.enabled
                    rightMargin: root.landscape_ ? 16 : 10

                    PreviewZoom {
                        previewIndex: 0
                    }
                }
            }

            // Hold to compare the colour grading with the original picture.
            Rectangle {
                id: compare_
                objectName: "btn_preview_hold_compare"
                property bool comparing: false
                readonly property alias holdTimer_: compareHold_
                x: 16
                y: 16
                z: 60
                visible: root.hasGrading_ && colorGradingVM.simpleModuleActive && colorGradingVM.hasGradingEffect
                         && root.operable_
                width: compareText_.implicitWidth + 24
                height: 32
                radius: 16
                color: compareMouse_.pressed ? Qt.rgba(0, 0, 0, 0.75) : Qt.rgba(0, 0, 0, 0.6)
                Accessible.role: Accessible.Button
                Accessible.name: objectName

                function finish_() {
                    compareHold_.stop()
                    if (comparing) {
                        comparing = false
                        infoToast_.hide()
                        colorGradingVM.endCompare()
                    } else {
                        infoToast_.show(qsTranslate(root.trContext_, "HoldToCompareHint"), 2000)
                    }
                }

                onVisibleChanged: {
                    if (!visible) {
                        if (comparing || compareHold_.running)
                            finish_()
                        infoToast_.hide()
                    }
                }

                Text {
                    id: compareText_
                    anchors.centerIn: parent
                    color: "#FFFFFF"
                    font.family: DesignTokens.fontFamily
                    font.pixelSize: DesignTokens.fontSizeS
                    text: qsTranslate(root.trContext_, "HoldToCompare")
                }
                Timer {
                    id: compareHold_
                    interval: 200
                    onTriggered: {
                        if (!compareMouse_.pressed)
                            return
                        compare_.comparing = true
                        colorGradingVM.beginCompare()
                    }
                }
                MouseArea {
                    id: compareMouse_
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onPressed: compareHold_.restart()
                    onReleased: compare_.finish_()
                    onCanceled: compare_.finish_()
                }
            }

            VirtualPtzPiP {
                z: 60
            }

            // The compare toasts, top centre.
            Item {
                id: compareToasts_
                z: 80
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                width: Math.max(infoToast_.width, loadingPill_.width)
                height: 32

                Rectangle {
                    id: infoToast_
                    objectName: "text_preview_compare_info"
                    property alias text: infoText_.text
                    readonly property alias timer_: infoTimer_
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: false
                    width: infoText_.implicitWidth + 24
                    height: 32
                    radius: 16
                    color: Qt.rgba(0, 0, 0, 0.6)

                    // A text for a time; 0 or less keeps it until hidden.
                    function show(text, milliseconds) {
                        infoText_.text = text
                        visible = true
                        if (milliseconds > 0) {
                            infoTimer_.interval = milliseconds
                            infoTimer_.restart()
                        } else {
                            infoTimer_.stop()
                        }
                    }
                    function hide() {
                        infoTimer_.stop()
                        visible = false
                    }

                    Text {
                        textFormat: Text.PlainText
                        id: infoText_
                        anchors.centerIn: parent
                        color: "#FFFFFF"
                        font.family: DesignTokens.fontFamily
                        font.pixelSize: DesignTokens.fontSizeS
                    }
                    Timer {
                        id: infoTimer_
                        onTriggered: infoToast_.hide()
                    }
                }

                Rectangle {
                    id: loadingPill_
                    objectName: "text_preview_compare_loading"
                    property alias text: loadingText_.text
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: false
                    width: loadingRow_.implicitWidth + 24
                    height: 32
                    radius: 16
                    color: Qt.rgba(0, 0, 0, 0.6)

                    Row {
                        id: loadingRow_
                        anchors.centerIn: parent
                        spacing: 6

                        VXIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            inputIconSize: 16
                            source: VXAppRes2.image_icon_preview_compare_loading_svg
                            RotationAnimation on rotation {
                                running: loadingPill_.visible
                                from: 0
                                to: 360
                                duration: 1000
                                loops: Animation.Infinite
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: loadingText_
                            anchors.verticalCenter: parent.verticalCenter
                            color: "#FFFFFF"
                            font.family: DesignTokens.fontFamily
                            font.pixelSize: DesignTokens.fontSizeS
                        }
                    }
                }
            }

            // Device cards dragged from the camera list.
            DropArea {
                objectName: "comp_preview_drop_area"
                anchors.fill: parent
                keys: ["application/x-tavro-device"]
                onEntered: drag => drag.accept(Qt.CopyAction)
                onDropped: drop => {
                    console.info("[VideoPreviewLayout] device dropped on the canvas:",
                                 drop.getDataAsString("application/x-tavro-device"))
                    drop.accept(Qt.CopyAction)
                }
            }
        }

        // While the canvas has its own window.
        Rectangle {
            objectName: "comp_preview_detached_placeholder"
            anchors.fill: parent
            z: 100
            visible: CanvasWindowState.detached
            color: Color.neutral.fill.c10

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
            }

            Column {
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 16

                VXIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    inputIconSize: 88
                    source: VXAppRes2.image_icon_preview_separate_window_svg
                }
                VXText {
                    objectName: "text_preview_detached"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: qsTranslate(root.trContext_, "PreviewOpenedInSeparateWindow")
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 16

                    VXButton {
                        objectName: "btn_preview_window_show"
                        height: 40
                        width: Math.max(112, contentItem.implicitWidth + 32)
                        inputType: "primary"
                        inputText: qsTranslate(root.trContext_, "PreviewWindowShow")
                        onClicked: CanvasWindowState.raiseRequested()
                    }
                    VXButton {
                        objectName: "btn_preview_window_retract"
                        height: 40
                        width: Math.max(112, contentItem.implicitWidth + 32)
                        inputType: "default"
                        inputText: qsTranslate(root.trContext_, "PreviewWindowRetract")
                        onClicked: CanvasWindowState.attachRequested()
                    }
                }
            }
        }

        ColorPickerOverlay {
            objectName: "comp_preview_color_picker"
            anchors.fill: parent
            z: 200
            enabled: root.connected_
            visible: canvas_.colorPickActive
            inputPreviewItem: canvas_
            inputPickedHex: root.pickedHex
            onOutputColorPicked: colorGradingVM.confirmPickedColor(root.pickedHex)
        }
    }
}
