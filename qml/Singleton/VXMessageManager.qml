pragma Singleton
import QtQuick

// Host of every toast: a column in the visible window.
QtObject {
    id: root

    property Item column: null

    function push(item) {
        if (!column || !item)
            return
        item.parent = column
        console.log("[VXMessageManager] push, item size:", item.width, "x", item.height)
        // The column lays the item out on the next turn.
        Qt.callLater(() => {
            if (item)
                console.log("[VXMessageManager] laid out, item size:", item.width, "x", item.height)
        })
    }

    function pop(item) {
        if (item)
            item.parent = null
    }

    function moveToColumn(newColumn) {
        if (!newColumn || newColumn === column)
            return
        if (column) {
            // A copy: moving a child changes the list being read.
            const children = Array.from(column.children)
            for (const child of children)
                child.parent = newColumn
        }
        column = newColumn
    }
}
