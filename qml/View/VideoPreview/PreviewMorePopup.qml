import QtQuick
import Theme
import Singleton
import VXBasicComponents
import VXSingleton

// The more menu of one preview item: its resolution, frame rate, transport
// buffer, the canvas aspect, rotation, flips, zoom, crop area and preview
// switch, and in multi-device mode the layer order and removal. Entries
// with a sub-panel open it to the right of the column on hover.
VXPopup {
    id: root
    objectName: "popup_preview_more"

    property int itemIndex: 0
    property bool multyDeviceMode: false
    // Whether the picture can be acted on; the preview switch stays usable
    // while only the buttons are operable.
    property bool previewOperable: true
    property bool previewButtonsOperable: true
    property bool aspectRatioLocked: false

    // The user confirmed the crop-area guide for the item.
    signal clipAreaSelectOpen(int previewItemIndex)

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var item_: typeof previewVM !== "undefined" && previewVM && itemIndex >= 0
                                 && itemIndex < previewVM.previewItemList.length
                                 ? previewVM.previewItemList[itemIndex] : null
    readonly property var info_: item_ ? item_.avDeviceInfo : null
    readonly property var layers_: typeof previewVM !== "undefined" && previewVM && previewVM.layerList
                                   ? previewVM.layerList.list : []

    // "", "layer", "resolution", "fps", "buffer", "aspect" or "zoom".
    property string openPanel_: ""
    readonly property alias panel_: panel_
    // The dialogs live in the dialog host while open, not in the menu's
    // window.
    property Item guideDialog_: ClipAreaDescripDlg {
        onOutputConfirmed: root.clipAreaSelectOpen(root.itemIndex)
    }
    property Item removeDialog_: VXSimpleDialog {
        objectName: "dialog_preview_remove"
        inputTextIcon: ThemeAsset.pick("image_icon_warning_warning", "svg", VXFwRes)
        inputContent: qsTranslate(root.trContext_, "RemoveWindowsText")
        onOutputConfirmed: {
            if (typeof previewVM !== "undefined" && previewVM)
                previewVM.removeItem(root.itemIndex)
        }
    }

    function openPanel(name) {
        openPanel_ = previewOperable ? name : ""
    }
    // The menu goes first: its window would keep the dialog from the mouse.
    function closeMenu_() {
        if (opened)
            immediateClose()
    }
    function toggleUserVisible_() {
        closeMenu_()
        if (info_)
            info_.userVisible = !info_.userVisible
    }

    width: column_.width + (panel_.item ? 8 + panel_.item.width : 0) + 2 * padding
    height: Math.max(column_.implicitHeight, panel_.item ? panel_.item.height : 0) + 2 * padding

    onOpenedChanged: openPanel_ = ""
    onPreviewOperableChanged: {
        if (!previewOperable)
            openPanel_ = ""
    }

    Column {
        id: column_
        x: root.padding
        y: root.padding
        width: entryWidth_

        // The widest entry's own width, at least 140.
        readonly property real entryWidth_: {
            let widest = 140
            for (let i = 0; i < children.length; ++i) {
                if (children[i].visible)
                    widest = Math.max(widest, children[i].implicitWidth)
            }
            return widest
        }

        PreviewMenuEntry {
            objectName: "btn_preview_more_layer"
            visible: root.multyDeviceMode
            width: column_.entryWidth_
            enabled: root.previewOperable
            hasPanel: true
            panelOpen: root.openPanel_ === "layer"
            text: "Layer"
            onEntered: root.openPanel("layer")
        }
        PreviewMenuSeparator { visible: root.multyDeviceMode; width: column_.entryWidth_ }
        PreviewMenuEntry {
            objectName: "btn_preview_more_resolution"
            width: column_.entryWidth_
            enabled: root.previewOperable
            hasPanel: true
            panelOpen: root.openPanel_ === "resolution"
            text: root.item_ && root.item_.resolutionList ? root.item_.resolutionList.select.name : ""
            onEntered: root.openPanel("resolution")
        }
        PreviewMenuEntry {
            objectName: "btn_preview_more_fps"
            width: column_.entryWidth_
            enabled: root.previewOperable
            hasPanel: true
            panelOpen: root.openPanel_ === "fps"
            text: (root.item_ && root.item_.fpsList ? root.item_.fpsList.select.name : "") + " "
                  + qsTranslate(root.trContext_, "FPS")
            onEntered: root.openPanel("fps")
        }
        PreviewMenuEntry {
            objectName: "btn_preview_more_buffer"
            visible: !!root.item_ && root.item_.transportBufferVisible
            width: column_.entryWidth_
            enabled: root.previewOperable
            hasPanel: true
            panelOpen: root.openPanel_ === "buffer"
            text: root.item_ && root.item_.transportBufferList ? root.item_.transportBufferList.select.name : ""
            onEntered: root.openPanel("buffer")
        }
        PreviewMenuSeparator { width: column_.entryWidth_ }
        PreviewMenuEntry {
            objectName: "btn_preview_more_aspect"
            width: column_.entryWidth_
            enabled: root.previewOperable
            hasPanel: true
            panelOpen: root.openPanel_ === "aspect"
            text: qsTranslate(root.trContext_, "AspectRatioSetting")
            onEntered: root.openPanel("aspect")
        }
        PreviewMenuEntry {
            objectName: "btn_preview_more_rotate"
            width: column_.entryWidth_
            enabled: root.previewOperable
            icon: VXAppRes2.image_icon_preview_rotate_svg
            text: qsTranslate(root.trContext_, "Rotate90")
            onTriggered: {
                root.closeMenu_()
                // No wrap-around: whoever reads the rotation takes it
                // modulo 360.
                if (root.info_)
                    root.info_.rotation = root.info_.rotation + 90
            }
        }
        PreviewMenuEntry {
            objectName: "btn_preview_more_vflip"
            width: column_.entryWidth_
            enabled: root.previewOperable
            icon: VXAppRes2.image_icon_preview_vflip_svg
            text: qsTranslate(root.trContext_, "VFlip")
            onTriggered: {
                root.closeMenu_()
                if (root.info_)
                    root.info_.vFlip = !root.info_.vFlip
            }
        }
        PreviewMenuEntry {
            objectName: "btn_preview_more_hflip"
            width: column_.entryWidth_
            enabled: root.previewOperable
            icon: VXAppRes2.image_icon_preview_hflip_svg
            text: qsTranslate(root.trContext_, "HFlip")
            onTriggered: {
                root.closeMenu_()
                if (root.info_)
                    root.info_.hFlip = !root.info_.hFlip
            }
        }
        PreviewMenuEntry {
            objectName: "btn_preview_more_zoom"
            width: column_.entryWidth_
            enabled: root.previewOperable
            hasPanel: true
            panelOpen: root.openPanel_ === "zoom"
            icon: VXAppRes2.image_icon_preview_zoom_svg
            text: qsTranslate(root.trContext_, "Zoom")
            onEntered: root.openPanel("zoom")
        }
        PreviewMenuSeparator { width: column_.entryWidth_ }
        PreviewMenuEntry {
            objectName: "btn_preview_more_crop"
            readonly property bool on_: !!root.info_ && root.info_.areaClip
            width: column_.entryWidth_
            enabled: root.previewOperable
            icon: on_ ? VXAppRes2.image_icon_preview_exit_svg : ""
            text: qsTranslate(root.trContext_, on_ ? "ExitCropAreaMode" : "CropAreaMode")
            onTriggered: {
                if (on_) {
                    root.closeMenu_()
                    root.info_.areaClip = false
                    return
                }
                root.closeMenu_()
                root.guideDialog_.open()
            }
        }
        PreviewMenuEntry {
            objectName: "btn_preview_more_preview"
            width: column_.entryWidth_
            icon: root.previewOperable ? VXAppRes2.image_icon_preview_eye_open_svg
                  : root.previewButtonsOperable ? VXAppRes2.image_icon_preview_eye_hidden_svg
                  : VXAppRes2.image_icon_preview_eye_closed_svg
            text: qsTranslate(root.trContext_, "Preview")
            onTriggered: root.toggleUserVisible_()
        }
        PreviewMenuSeparator { visible: root.multyDeviceMode; width: column_.entryWidth_ }
        PreviewMenuEntry {
            objectName: "btn_preview_more_remove"
            visible: root.multyDeviceMode
            width: column_.entryWidth_
            text: qsTranslate(root.trContext_, "Remove")
            onTriggered: {
                root.closeMenu_()
                root.removeDialog_.open()
            }
        }
    }

    Loader {
        id: panel_
        x: column_.x + column_.width + 8
        y: root.padding
        sourceComponent: {
            switch (root.openPanel_) {
            case "layer": return layerPanel_
            case "resolution":
            case "fps":
            case "buffer": return listPanel_
            case "aspect": return aspectPanel_
            case "zoom": return zoomPanel_
            default: return null
            }
        }
    }

    Component {
        id: layerPanel_
        PreviewChoicePanel {
            objectName: "popup_preview_more_layer"
            width: 120
            choices: root.layers_
            onChosen: index => {
                root.closeMenu_()
                previewVM.itemLayerChanged(root.itemIndex, index)
            }
        }
    }
    Component {
        id: listPanel_
        PreviewChoicePanel {
            objectName: "popup_preview_more_" + root.openPanel_
            readonly property var list_: {
                if (!root.item_)
                    return null
                switch (root.openPanel_) {
                case "resolution": return root.item_.resolutionList
                case "fps": return root.item_.fpsList
                case "buffer": return root.item_.transportBufferList
                default: return null
                }
            }
            choices: list_ ? list_.list : []
            selectedIndex: list_ ? list_.select.index : -1
            onChosen: index => {
                const list = list_
                root.closeMenu_()
                if (list)
                    list.setComboxItemByIndex(index)
            }
        }
    }
    Component {
        id: aspectPanel_
        PreviewAspectRatio {
            locked: root.aspectRatioLocked
            onAspectRatioSelected: root.closeMenu_()
        }
    }
    Component {
        id: zoomPanel_
        PreviewZoom {
            previewIndex: root.itemIndex
            tipsExpandDown: true
        }
    }
}
