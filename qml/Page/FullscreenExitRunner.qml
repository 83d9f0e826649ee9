import QtQuick
import QtQuick.Window

// Runs an action once its window has left full screen. A window that is not
// full screen runs it at once; a full-screen one is asked back to its normal
// state first, and the action runs when the window has settled as a normal
// window: it reports windowed as its exit animation starts, and the
// animation lasts about half a second.
Item {
    id: root

    // A Window (the main window is a plain QQuickWindow, so no typed
    // property).
    property var targetWindow: null
    property int settleInterval: 750

    // The action waiting for the window to settle; a later run replaces it.
    property var pendingAction_: null
    readonly property alias settleTimer_: settleTimer_

    visible: false
    width: 0
    height: 0

    function run(action) {
        // Still waiting for the window: the new action takes the old one's
        // place.
        if (pendingAction_ && targetWindow
                && (settleTimer_.running || targetWindow.visibility === Window.FullScreen)) {
            pendingAction_ = action
            return
        }
        if (!targetWindow || targetWindow.visibility !== Window.FullScreen) {
            action()
            return
        }
        console.info("[FullscreenExitRunner] exit fullscreen before action:", targetWindow)
        pendingAction_ = action
        targetWindow.showNormal()
    }

    Connections {
        target: root.targetWindow
        function onVisibilityChanged() {
            if (root.pendingAction_ && root.targetWindow.visibility === Window.Windowed)
                settleTimer_.restart()
        }
    }

    Timer {
        id: settleTimer_
        interval: root.settleInterval
        repeat: false
        onTriggered: {
            const action = root.pendingAction_
            root.pendingAction_ = null
            if (action)
                action()
        }
    }
}
