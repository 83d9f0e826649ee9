import QtQuick
import QtQuick.Window

// Runs an action once its window has left full screen. A window that is not
// full screen runs it at once; a full-screen one is asked back to its normal
// state first, and the action runs when the window has settled as a normal
// window: it reports windowed as its exit animation starts, and the
// animation lasts about half a second. An action waits for that moment
// only: one whose window does not settle as windowed in time, or that a
// later action overtakes, is dropped, so that it never runs later by itself
// when the user leaves full screen for another reason.
Item {
    id: root

    // A Window (the main window is a plain QQuickWindow, so no typed
    // property).
    property var targetWindow: null
    property int settleInterval: 750
    // How long the window may take to report windowed after being asked.
    property int exitTimeout: 3000

    // The action waiting for the window to settle; a later run replaces it.
    property var pendingAction_: null
    // An action waits for the window to leave full screen.
    readonly property bool waiting: pendingAction_ !== null
    readonly property alias settleTimer_: settleTimer_
    readonly property alias exitTimer_: exitTimer_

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
        // One left from a window that went elsewhere than windowed.
        drop_("overtaken by a later action")
        if (!targetWindow || targetWindow.visibility !== Window.FullScreen) {
            action()
            return
        }
        console.info("[FullscreenExitRunner] exit fullscreen before action:", targetWindow)
        pendingAction_ = action
        exitTimer_.restart()
        targetWindow.showNormal()
    }

    function drop_(why) {
        if (!pendingAction_)
            return
        console.info("[FullscreenExitRunner] pending action dropped:", why)
        pendingAction_ = null
        settleTimer_.stop()
        exitTimer_.stop()
    }

    Connections {
        target: root.targetWindow
        function onVisibilityChanged() {
            if (!root.pendingAction_)
                return
            if (root.targetWindow.visibility === Window.Windowed) {
                exitTimer_.stop()
                settleTimer_.restart()
            } else if (root.targetWindow.visibility === Window.FullScreen) {
                // A late report of the old state, or the user back in full
                // screen: the action waits for windowed again, in time.
                settleTimer_.stop()
                if (!exitTimer_.running)
                    exitTimer_.restart()
            }
        }
    }

    Timer {
        id: exitTimer_
        interval: root.exitTimeout
        repeat: false
        onTriggered: root.drop_("the window did not leave full screen")
    }

    Timer {
        id: settleTimer_
        interval: root.settleInterval
        repeat: false
        onTriggered: {
            const action = root.pendingAction_
            root.pendingAction_ = null
            exitTimer_.stop()
            if (action)
                action()
        }
    }
}
