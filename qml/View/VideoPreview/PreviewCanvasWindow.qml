import QtQuick
import QtQuick.Window
import Theme
import Singleton
import View
import VXBasicComponents
import "PreviewGeometry.js" as PreviewGeometry

// The preview canvas in a window of its own. It never makes a canvas: the
// preview layout moves its one canvas item into `canvasContainer` and back.
// The window shows the same masks as the main window over the canvas, and
// closing it docks the canvas again.
Window {
    id: root
    objectName: "page_preview_canvas_window"

    readonly property alias canvasContainer: container_
    readonly property alias retractOverlay: overlay_

    readonly property bool landscape_: typeof cppGlobalViewModel === "undefined" || !cppGlobalViewModel
                                       || cppGlobalViewModel.isLandscape
    readonly property real aspect_: PreviewGeometry.canvasAspect(landscape_)
    readonly property bool quitting_: typeof cppGlobalViewModel !== "undefined" && !!cppGlobalViewModel
                                      && cppGlobalViewModel.appQuitting
    readonly property var items_: typeof previewVM !== "undefined" && previewVM ? previewVM.previewItemList : []
    readonly property bool singleView_: typeof previewVM === "undefined" || !previewVM || previewVM.singleViewModel

    // Stays when the main window is minimised. Qt gives a window declared
    // inside an item that item's window as transient parent, also later
    // when the item enters a window; the canvas window takes none.
    transientParent: null
    onTransientParentChanged: parentWindow => {
        if (parentWindow)
            root.transientParent = null
    }
    title: ""
    color: "black"
    // A binding, so that switching the aspect resets the size.
    width: landscape_ ? 960 : 405
    height: landscape_ ? 540 : 720
    minimumWidth: 320
    minimumHeight: 240

    function applyThemeAppearance_() {
        if (visible && typeof titleExpandWindow !== "undefined" && titleExpandWindow)
            titleExpandWindow.configWindowThemeAppearance(root, Color.mode === 1)
    }

    onVisibleChanged: applyThemeAppearance_()
    Connections {
        target: Color
        function onModeChanged() { root.applyThemeAppearance_() }
    }

    onClosing: close => {
        if (CanvasWindowState.detached && !root.quitting_) {
            close.accepted = false
            CanvasWindowState.attachRequested()
        }
    }

    Item {
        id: container_
        objectName: "comp_preview_canvas_window_container"
        readonly property var box_: PreviewGeometry.fitAspect(root.width, root.height, root.aspect_)
        x: box_.x
        y: box_.y
        width: box_.width
        height: box_.height

        PreviewNoSignalMask {
            objectName: "comp_preview_canvas_window_no_signal"
            anchors.fill: parent
            z: 9
            itemIndex: 0
        }

        // Above the canvas item, which arrives last and would cover masks
        // of the same z.
        Item {
            objectName: "comp_preview_canvas_window_masks"
            anchors.fill: parent
            z: 10

            Repeater {
                model: root.items_
                delegate: PreviewMaskOverlay {
                    required property var modelData
                    required property int index
                    readonly property var info_: modelData ? modelData.avDeviceInfo : null
                    readonly property var box_: info_ ? PreviewGeometry.scaledTile(info_.previewX, info_.previewY,
                                                                                   info_.previewWidth, root.aspect_,
                                                                                   container_.width,
                                                                                   CanvasWindowState.canvasWidth)
                                                      : ({ x: 0, y: 0, width: 0, height: 0 })
                    objectName: "comp_preview_canvas_window_mask_" + index
                    itemIndex: index
                    visible: root.singleView_ ? index === 0 : !!modelData && modelData.multiVisible
                    z: root.singleView_ || !info_ ? 0 : info_.previewZ
                    x: root.singleView_ ? 0 : box_.x
                    y: root.singleView_ ? 0 : box_.y
                    width: root.singleView_ ? container_.width : box_.width
                    height: root.singleView_ ? container_.height : box_.height
                }
            }
        }
    }

    TitleBarOverlay {
        id: overlay_
        hostWindow: root
        rightMargin: 12
        fallbackIcons: [VXAppRes2.image_icon_title_window_svg]
        fallbackIconColor: Color.neutral.fill.c4
        onOutputFallbackClicked: CanvasWindowState.attachRequested()

        CaptionButton {
            id: retract_
            objectName: "btn_canvas_window_retract"
            anchors.fill: parent
            iconSource: VXAppRes2.image_icon_title_window_svg
            hoverIconColor: Color.brand.nor
            onClicked: CanvasWindowState.attachRequested()
        }
    }
}
