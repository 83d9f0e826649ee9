import QtQuick
import QtQuick.Templates as T
import Theme

// One cell of a camera view that the user reorders by dragging: a drop area
// holding its card. Past a few pixels of movement the card is lifted, on an
// opaque plate, into the window's overlay, so that no other part of the page
// covers it while it follows the pointer; on release it goes back into its
// cell. The owning view moves its records when a lifted card of its own
// enters another cell, and commits the order when the card is released.
// Cells slide while the view moves records: one that slides under a card
// also reports it, and the view tells it apart by where the card is.
DropArea {
    id: root

    required property int index
    // The view the cell belongs to: a card is taken only by cells of its
    // own view.
    property Item owner: null
    property string dragKey: ""
    property bool canDrag: true
    property bool acceptsDrop: true
    // The card, placed on the lift above its plate.
    default property alias card: lift_.data
    readonly property alias lift: lift_
    readonly property bool lifted: lift_.lifted_

    signal liftStarted()
    // A lifted card of the same view, from the cell at fromIndex, entered
    // this one; its centre is at the scene point.
    signal cardEntered(int fromIndex, point scenePoint)
    signal liftEnded()

    function follow_() {
        const from = handler_.centroid.scenePressPosition
        const to = handler_.centroid.scenePosition
        lift_.x = lift_.start_.x + to.x - from.x
        lift_.y = lift_.start_.y + to.y - from.y
    }

    function pickUp_() {
        const overlay = T.Overlay.overlay
        if (!overlay)
            return
        lift_.start_ = overlay.mapFromItem(root, 0, 0)
        lift_.parent = overlay
        // Under the pointer before the drag starts: a drag starts by entering
        // the cell under its hot spot, and until follow_() places it the lift
        // lies at the overlay's corner, over whatever cell is there.
        follow_()
        lift_.lifted_ = true
        root.liftStarted()
    }

    function putDown_() {
        if (!lift_.lifted_)
            return
        lift_.lifted_ = false
        lift_.parent = root
        lift_.x = 0
        lift_.y = 0
        // Last: the owner's commit may rebuild its cells, this one included.
        root.liftEnded()
    }

    keys: [dragKey]

    onEntered: drag => {
        const source = drag.source
        if (!root.acceptsDrop || !source || source === root || source.owner !== root.owner)
            return
        root.cardEntered(source.index, root.mapToItem(null, drag.x, drag.y))
    }

    Item {
        id: lift_

        property bool lifted_: false
        property point start_: Qt.point(0, 0)

        width: root.width
        height: root.height
        z: lifted_ ? 100 : 0
        scale: lifted_ ? 1.06 : 1
        opacity: lifted_ ? 0.9 : 1

        Drag.active: lifted_
        Drag.source: root
        Drag.keys: [root.dragKey]
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2

        Rectangle {
            anchors.fill: parent
            visible: lift_.lifted_
            radius: 8
            color: Color.neutral.fill.c10
        }

        // The lift's own handler: it sees a press after the card's click
        // area took it, and takes the point over once the drag starts.
        DragHandler {
            id: handler_
            target: null
            enabled: root.canDrag
            dragThreshold: 6
            // Nothing, a flicking list included, takes a started drag.
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onActiveChanged: active ? root.pickUp_() : root.putDown_()
            onCentroidChanged: {
                if (active && lift_.lifted_)
                    root.follow_()
            }
        }
    }
}
