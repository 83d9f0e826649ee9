pragma Singleton
import QtQuick
import Theme

// Host of every open dialog: each sits in the container above an overlay
// of its own that dims the window and swallows the mouse.
QtObject {
    id: root

    // Set by the window that shows dialogs; null until then.
    property Item container: null
    property int dialogCount_: 0
    readonly property color overlayColor: Color.ext.dialogOverlay
    // {item, overlay} pairs, in the order the dialogs were opened.
    property var overlayList_: []

    // The overlay's colour is a live binding, so an open dialog's overlay
    // follows later theme changes.
    readonly property Component overlayComponent_: Component {
        Rectangle {
            anchors.fill: parent
            color: root.overlayColor

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                preventStealing: true
                onWheel: wheel => wheel.accepted = true
            }
        }
    }

    function indexOf_(item) {
        for (let i = 0; i < overlayList_.length; ++i) {
            if (overlayList_[i].item === item)
                return i
        }
        return -1
    }

    function push(item) {
        if (!container || !item || indexOf_(item) >= 0)
            return
        const overlay = overlayComponent_.createObject(container)
        overlayList_ = overlayList_.concat([{ item: item, overlay: overlay }])
        // Appended after the overlay, the item lies above it; an item that
        // already sits in the container is moved to the end first.
        if (item.parent === container)
            item.parent = null
        item.parent = container
        dialogCount_ += 1
        container.visible = true
    }

    function pop(item) {
        const index = indexOf_(item)
        if (index < 0)
            return
        const pair = overlayList_[index]
        if (pair.overlay)
            pair.overlay.destroy()
        overlayList_ = overlayList_.filter((entry, i) => i !== index)
        if (item)
            item.parent = null
        dialogCount_ = Math.max(0, dialogCount_ - 1)
        if (dialogCount_ === 0 && container)
            container.visible = false
    }

    // Used when the mini mode is entered or left, so that open dialogs
    // follow the visible window.
    function moveToContainer(newContainer) {
        if (!newContainer || newContainer === container)
            return
        for (const pair of overlayList_) {
            if (pair.overlay)
                pair.overlay.parent = newContainer
            if (pair.item)
                pair.item.parent = newContainer
        }
        if (container)
            container.visible = false
        container = newContainer
        if (dialogCount_ > 0)
            container.visible = true
    }
}
