import QtQuick

// The drag source inside a card: a picture of the item follows the pointer
// and the payload goes to drop targets that accept the device type.
Item {
    id: root

    property Item dragItem: null
    property string dragMsg: ""
    property bool canDrag: false

    readonly property string mimeType_: "application/x-tavro-device"
    property url picture_: ""
    readonly property alias handler_: handler

    // The picture's size: the item's width up to 200 with its aspect, or
    // 16:9 at 200 when the item has no width.
    function pictureSize_() {
        const w = dragItem ? dragItem.width : 0
        if (w > 0) {
            const pw = Math.min(w, 200)
            return Qt.size(pw, pw * dragItem.height / w)
        }
        return Qt.size(200, 200 * 9 / 16)
    }

    function grabPicture_() {
        if (!dragItem || !canDrag)
            return
        const size = pictureSize_()
        dragItem.grabToImage(function(result) {
            root.picture_ = result.url
        }, size)
    }

    anchors.fill: parent

    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.proposedAction: Qt.CopyAction
    Drag.mimeData: ({ "application/x-tavro-device": root.dragMsg })
    Drag.keys: [root.dragMsg]
    Drag.imageSource: root.picture_
    Drag.hotSpot.x: root.pictureSize_().width / 2
    Drag.hotSpot.y: root.pictureSize_().height / 2
    Drag.active: root.canDrag && handler.active

    // A passive grab on the press: the picture is ready when the drag starts.
    PointHandler {
        enabled: root.canDrag
        onActiveChanged: {
            if (active)
                root.grabPicture_()
        }
    }

    DragHandler {
        id: handler
        enabled: root.canDrag
        target: null
        dragThreshold: 5
    }
}
