import QtQuick
import Theme
import Singleton
import VideoPreview

// The preview layout for the page pictures, until the device page places
// it: single or multi view, either canvas aspect, the landscape bar
// collapsed, and the placeholder of a canvas shown in its own window. What
// the page changes is given back afterwards.
Rectangle {
    id: root

    property bool portrait: false
    property bool multi: false
    property bool collapsed: false
    property bool detached: false

    readonly property var item_: previewVM.previewItemList.length > 0 ? previewVM.previewItemList[0] : null
    readonly property var info_: item_ ? item_.avDeviceInfo : null
    property var saved_: ({})

    color: Color.neutral.fill.c10

    Component.onCompleted: {
        VXDialogManager.container = dialogLayer
        saved_ = { landscape: cppGlobalViewModel.isLandscape, single: previewVM.singleViewModel,
                   connected: info_ ? info_.isConnected : false, multiVisible: item_ ? item_.multiVisible : false,
                   x: info_ ? info_.previewX : 0, y: info_ ? info_.previewY : 0,
                   width: info_ ? info_.previewWidth : 0 }
        cppGlobalViewModel.changeAspectRatio(portrait ? 1 : 0)
        previewVM.singleViewModel = !multi
        if (info_) {
            info_.isConnected = true
            info_.previewX = 120
            info_.previewY = 60
            info_.previewWidth = 480
        }
        if (item_)
            item_.multiVisible = true
        layout.barCollapsed = collapsed
        // The picture only: the separate window itself is a page of its own.
        if (detached)
            CanvasWindowState.detached = true
    }
    Component.onDestruction: {
        CanvasWindowState.detached = false
        cppGlobalViewModel.changeAspectRatio(saved_.landscape ? 0 : 1)
        previewVM.singleViewModel = saved_.single
        if (info_) {
            info_.isConnected = saved_.connected
            info_.previewX = saved_.x
            info_.previewY = saved_.y
            info_.previewWidth = saved_.width
        }
        if (item_)
            item_.multiVisible = saved_.multiVisible
    }

    VideoPreviewLayout {
        id: layout
        anchors.fill: parent
    }

    Item {
        id: dialogLayer
        anchors.fill: parent
        z: 1000
        visible: false
    }
}
