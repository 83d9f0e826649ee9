import QtQuick
import QtQuick.Window

// Custom buttons laid over the right end of a host window's native caption,
// where the system's caption can carry a window of its own (TitleBarOverlay
// decides). The caption cannot hold QML content, so this is a borderless tool
// window that shows, hides, follows and heals itself by hand; the native work
// is the title-bar window's ("titleExpandWindow").
Window {
    id: overlay

    required property Window hostWindow
    property int rightMargin: 12
    // One icon per button of the software-drawn stand-in, in index order;
    // empty means there is no stand-in.
    property var fallbackIcons: []
    property color fallbackIconColor: "transparent"
    default property alias content: contentItem_.data

    signal outputFallbackClicked(int index)

    // Platform values: on Windows the overlay places itself in physical
    // pixels, raises itself and recovers from render failures; elsewhere the
    // window manager's child-window relation carries it and x, y are bound.
    property bool isWindows_: Qt.platform.os === "windows"
    property int sysButtonsWidth_: isWindows_ ? 136 : 0
    property bool needsExplicitRaise_: isWindows_
    property bool nativePlacement_: isWindows_
    property bool renderRecoverEnabled_: isWindows_
    readonly property int dpiReplaceBudgetMax_: 2
    property int dpiReplaceBudget_: 0
    property bool hostSettled_: false
    property int renderRetry_: 0
    property alias recoverDelay_: recoverDelay
    property alias settleTimer_: settleTimer

    readonly property bool hasService_: typeof titleExpandWindow !== "undefined" && titleExpandWindow !== null

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint
    color: "transparent"
    width: 28
    height: 28
    transientParent: hostWindow
    visible: hostWindow ? hostWindow.visible && hostSettled_ : false

    Item {
        id: contentItem_
        anchors.fill: parent
    }

    Timer {
        id: settleTimer
        interval: 0
        repeat: false
        onTriggered: {
            overlay.onHostGeometryChanged_()
            overlay.hostSettled_ = true
        }
    }

    Timer {
        id: recoverDelay
        interval: 500
        repeat: false
        onTriggered: {
            if (!overlay.visible)
                return
            overlay.renderRetry_ += 1
            if (overlay.renderRetry_ === 2) {
                console.info("[TitleBarOverlay] swapchain create failed twice,",
                             "switch to GDI fallback strip, buttons:", overlay.fallbackIcons.length)
                titleExpandWindow.activateFallbackStrip(overlay, overlay.hostWindow, overlay.fallbackIcons,
                                                        overlay.fallbackIconColor)
            } else {
                console.info("[TitleBarOverlay] swapchain create failed, recreate platform window,",
                             "retry level:", overlay.renderRetry_)
                titleExpandWindow.recreatePlatformWindow(overlay)
                overlay.visible = Qt.binding(function() {
                    return overlay.hostWindow ? overlay.hostWindow.visible && overlay.hostSettled_ : false
                })
            }
        }
    }

    function logicalX_() {
        return hostWindow.x + hostWindow.width - width - sysButtonsWidth_ - rightMargin
    }
    function logicalY_() {
        return hasService_ ? titleExpandWindow.titleBarButtonY(hostWindow, hostWindow.y, height) : hostWindow.y
    }

    function placeNative_() {
        if (!nativePlacement_ || !hostWindow || !hostWindow.visible)
            return
        if (hasService_ && titleExpandWindow.placeInHostCaption(overlay, hostWindow, rightMargin))
            return
        x = logicalX_()
        y = logicalY_()
    }

    function onHostGeometryChanged_() {
        dpiReplaceBudget_ = dpiReplaceBudgetMax_
        placeNative_()
    }

    function syncToHost_() {
        if (!visible || !hostWindow || !hostWindow.visible)
            return
        if (hasService_)
            titleExpandWindow.bindChildWindow(overlay, hostWindow)
        if (needsExplicitRaise_)
            raise()
        onHostGeometryChanged_()
    }

    function replaceAfterOwnResize_() {
        if (nativePlacement_ && dpiReplaceBudget_ > 0) {
            dpiReplaceBudget_ -= 1
            placeNative_()
        }
    }

    onVisibleChanged: {
        if (visible)
            Qt.callLater(syncToHost_)
        else
            recoverDelay.stop()
    }
    onWidthChanged: replaceAfterOwnResize_()
    onHeightChanged: replaceAfterOwnResize_()
    onScreenChanged: replaceAfterOwnResize_()

    Connections {
        target: overlay.hostWindow
        function onVisibleChanged() {
            if (overlay.hostWindow.visible) {
                settleTimer.restart()
            } else {
                settleTimer.stop()
                overlay.hostSettled_ = false
                // Qt 6.4 leaves a transient window shown when it is told to
                // hide while its parent is hidden, which is exactly when the
                // binding above turns false; the binding stays for the next
                // show.
                overlay.hide()
            }
        }
        function onXChanged() { overlay.onHostGeometryChanged_() }
        function onYChanged() { overlay.onHostGeometryChanged_() }
        function onWidthChanged() { overlay.onHostGeometryChanged_() }
        function onHeightChanged() { overlay.onHostGeometryChanged_() }
        function onActiveChanged() {
            if (overlay.needsExplicitRaise_ && overlay.hostWindow.active && overlay.visible)
                overlay.raise()
        }
    }

    Connections {
        target: typeof renderFailureNotifier !== "undefined" ? renderFailureNotifier : null
        function onSigSwapchainCreateFailed() {
            if (overlay.renderRecoverEnabled_ && overlay.visible && !recoverDelay.running
                    && overlay.renderRetry_ < 2)
                recoverDelay.start()
        }
    }

    Connections {
        target: overlay.hasService_ ? titleExpandWindow : null
        function onSigFallbackButtonClicked(source, index) {
            if (source === overlay)
                overlay.outputFallbackClicked(index)
        }
    }

    Component.onCompleted: {
        if (nativePlacement_) {
            placeNative_()
        } else if (hostWindow) {
            x = Qt.binding(function() { return overlay.hostWindow ? overlay.logicalX_() : 0 })
            y = Qt.binding(function() { return overlay.hostWindow ? overlay.logicalY_() : 0 })
        }
        if (hostWindow && hostWindow.visible)
            settleTimer.restart()
    }
}
