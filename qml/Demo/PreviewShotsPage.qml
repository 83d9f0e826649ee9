import QtQuick
import Theme
import Singleton
import VideoPreview
import DeviceOpt

// The preview's menus, panels, overlays and virtual-PTZ views over a drawn
// stand-in of the camera picture, for the page pictures, until the preview
// layout places them. The first preview item's record is set for the view
// and given back afterwards.
Rectangle {
    id: root

    // "menu", "zoom", "aspect", "mask", "crop", "pip" or "virtualPtz".
    property string view: ""
    // The more menu: multi-device mode, and whether the picture can be
    // acted on.
    property bool multi: false
    property bool operable: true
    // The zoom panel: the device's zoom mode, lens switching only.
    property int zoomMode: 0
    property bool lensOnly: false
    // The aspect panel.
    property bool locked: false
    // The masks: "used", "privacy", "off" or "disconnected".
    property string mask: ""
    // The picture's rotation (the picture-in-picture) and the software zoom.
    property int pictureRotation: 0
    property real softZoom: 1.0

    readonly property var item_: previewVM.previewItemList.length > 0 ? previewVM.previewItemList[0] : null
    readonly property var info_: item_ ? item_.avDeviceInfo : null
    // What the page changes, to give back.
    readonly property var keys_: ["isConnected", "userVisible", "is3rdUsed", "isPrivacy", "isOutPut", "rotation",
                                  "softZoom", "ptzX", "ptzY"]
    property var saved_: ({})

    color: Color.neutral.fill.c10

    Component.onCompleted: {
        VXDialogManager.container = dialogLayer
        if (info_) {
            const saved = {}
            for (const key of keys_)
                saved[key] = info_[key]
            saved_ = saved
            info_.isConnected = mask !== "disconnected"
            info_.userVisible = mask !== "off"
            info_.is3rdUsed = mask === "used"
            info_.isPrivacy = mask === "privacy"
            info_.isOutPut = true
            info_.rotation = pictureRotation
            info_.softZoom = softZoom
            if (softZoom > 1) {
                info_.ptzX = 0.1
                info_.ptzY = 0.15
            }
        }
        if (item_) {
            item_.deviceZoomMode = zoomMode
            item_.deviceZoomLensSwitchOnly = lensOnly
            item_.zoom.min = 0
            item_.zoom.max = 100
            item_.zoom.val = 30
        }
    }
    Component.onDestruction: {
        if (info_) {
            for (const key of keys_)
                info_[key] = saved_[key]
        }
        if (item_) {
            item_.deviceZoomMode = 0
            item_.deviceZoomLensSwitchOnly = false
        }
    }

    // A stand-in for the camera picture.
    Rectangle {
        id: canvas_
        visible: root.view !== "zoom" && root.view !== "aspect" && root.view !== "virtualPtz"
        anchors.centerIn: parent
        width: Math.min(root.width - 32, (root.height - 32) * 16 / 9)
        height: width * 9 / 16
        gradient: Gradient {
            GradientStop { position: 0; color: "#5B6B7F" }
            GradientStop { position: 1; color: "#2F3A46" }
        }

        Rectangle {
            x: parent.width * 0.38
            y: parent.height * 0.22
            width: parent.width * 0.24
            height: width
            radius: width / 2
            color: "#C9B8A6"
        }
        Rectangle {
            x: parent.width * 0.28
            y: parent.height * 0.62
            width: parent.width * 0.44
            height: parent.height * 0.38
            radius: 40
            color: "#3E5C86"
        }

        PreviewMaskOverlay {
            anchors.fill: parent
            visible: root.view === "mask"
        }
        PreviewNoSignalMask {
            anchors.fill: parent
            visible: root.view === "mask" && (root.mask === "off" || root.mask === "disconnected")
        }
        ClipAreaSelect {
            id: clip_
        }
        VirtualPtzPiP {
            visible: root.view === "pip"
        }
    }

    PreviewMorePopup {
        id: menu_
        x: canvas_.x + 24
        y: canvas_.y + 24
        multyDeviceMode: root.multi
        previewOperable: root.operable
        previewButtonsOperable: root.operable
    }

    Rectangle {
        visible: root.view === "zoom" || root.view === "aspect"
        anchors.centerIn: parent
        width: panel_.width
        height: panel_.height
        radius: 8
        color: Color.neutral.fill.c10
        border.width: 1
        border.color: Color.neutral.border.c4

        Loader {
            id: panel_
            sourceComponent: root.view === "zoom" ? zoom_ : root.view === "aspect" ? aspect_ : null
        }
        Component {
            id: zoom_
            PreviewZoom {}
        }
        Component {
            id: aspect_
            PreviewAspectRatio { locked: root.locked }
        }
    }

    Loader {
        x: 16
        y: 16
        width: root.width - 32
        active: root.view === "virtualPtz"
        sourceComponent: VirtualPtzComp {}
    }

    // Opened once the window shows, so that the pop-up finds its place on
    // the screen.
    Timer {
        interval: 1
        running: root.view === "menu" || root.view === "crop"
        onTriggered: {
            if (root.view === "menu")
                menu_.open()
            else
                clip_.opened = true
        }
    }

    Item {
        id: dialogLayer
        anchors.fill: parent
        z: 500
        visible: false
    }
}
