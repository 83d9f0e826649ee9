pragma Singleton
import QtQuick

// The stack of open popup windows. Every change replaces the array, so that
// bindings to it update.
QtObject {
    id: root

    property var popupStack: []

    function push(popup) {
        popupStack = popupStack.concat([popup])
    }

    function remove(popup) {
        const index = popupStack.indexOf(popup)
        if (index >= 0)
            popupStack = popupStack.filter((entry, i) => i !== index)
    }

    // Removes the top entry first, then lets it fade out.
    function dismissLast() {
        if (popupStack.length === 0)
            return
        const top = popupStack[popupStack.length - 1]
        popupStack = popupStack.slice(0, popupStack.length - 1)
        if (top && typeof top.close === "function")
            top.close()
    }

    // The top entry closes at once and removes itself; an entry that cannot
    // (destroyed, or without the function) is simply removed.
    function dismissLastImmediate() {
        if (popupStack.length === 0)
            return
        const top = popupStack[popupStack.length - 1]
        if (top && typeof top.immediateClose === "function")
            top.immediateClose()
        else
            popupStack = popupStack.slice(0, popupStack.length - 1)
    }
}
