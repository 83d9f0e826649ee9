import QtQuick
import "PreviewGeometry.js" as PreviewGeometry

// A panel that opens above its control while the mouse is on the control or
// on the panel, fading in and out. A short grace period lets the mouse cross
// the gap between the two. The panel lives in the canvas area (its parent)
// and is placed from the control's position there.
Item {
    id: root

    property Item control: null
    // Over the control (the control's own hover state).
    property bool controlHovered: false
    // Closed whatever the mouse does.
    property bool suppressed: false
    // Distance above the control, and how the panel sits: centred on the
    // control and kept `rightMargin` inside the area, or starting
    // `leftOffset` left of it.
    property real gap: 22
    property real rightMargin: 10
    property bool alignToControlStart: false
    property real leftOffset: 8

    readonly property bool panelHovered: hover_.hovered
    readonly property bool wanted_: !suppressed && (controlHovered || panelHovered)
    property bool open: false
    default property alias content: holder_.data
    readonly property alias closeDelay_: closeDelay_

    width: holder_.childrenRect.width
    height: holder_.childrenRect.height
    opacity: open ? 1 : 0
    visible: opacity > 0
    Behavior on opacity {
        NumberAnimation { duration: 500 }
    }

    function place() {
        if (!control || !parent)
            return
        const p = control.mapToItem(parent, 0, 0)
        if (alignToControlStart)
            x = Math.max(0, Math.min(p.x - leftOffset, parent.width - rightMargin - width))
        else
            x = PreviewGeometry.panelX(p.x, control.width, width, parent.width, rightMargin)
        y = p.y - gap - height
    }

    onWanted_Changed: {
        if (wanted_) {
            closeDelay_.stop()
            place()
            open = true
        } else if (suppressed) {
            closeDelay_.stop()
            open = false
        } else {
            closeDelay_.restart()
        }
    }
    onWidthChanged: place()
    onHeightChanged: place()

    Timer {
        id: closeDelay_
        interval: 150
        onTriggered: root.open = false
    }

    HoverHandler {
        id: hover_
    }

    Item {
        id: holder_
    }
}
