import QtQuick
import QtQuick.Window
import Theme
import VXSingleton

// A floating panel. The item itself is an invisible anchor; the panel lives
// in a frameless top-level window of its own, so that no parent clips it and
// it may leave the main window. Where the display composites, the window is
// larger than the panel by a margin on every side that holds the panel's
// shadow; without a compositor that margin would show black, and the window
// is the panel alone on an opaque ground.
Item {
    id: root

    signal open()
    signal close()

    // True lets the mouse through (a tooltip-type window).
    property bool inputTransparentForInput: false
    property Item inputTargetItem: null
    property string inputPlacement: "bottomLeft"
    property real inputContentWidth: 0
    property real inputContentHeight: 0
    property real inputOffsetH: 0
    property real inputOffsetV: 0
    property real inputPopupRadius: 6
    property real padding: 8
    // Set by callers written for a popup that follows its origin; the
    // window is placed once per opening.
    property var onOriginItem: null
    property bool isDynamicUpdateGeometry: false

    property alias background: background_
    default property alias content: background_.data

    // The window's own visible property reports a show late.
    readonly property bool opened: shown_
    // The window's screen geometry, shadow margin included: where it was
    // placed, which the window system reports back only later.
    readonly property int popupWindowGlobalX: placedX_
    readonly property int popupWindowGlobalY: placedY_
    readonly property int popupWindowGlobalW: popupWindow.width
    readonly property int popupWindowGlobalH: popupWindow.height

    // Taken when the popup opens, which is when it is placed.
    property bool seeThrough_: VXDisplay.composited
    readonly property int shadowMargin_: seeThrough_ ? 50 : 0
    property bool shown_: false
    property int placedX_: 0
    property int placedY_: 0
    readonly property alias window_: popupWindow
    readonly property alias fadeIn_: fadeInAnim
    readonly property alias fadeOut_: fadeOutAnim
    // Only a change away from the active state closes the popup: an
    // application that never became active (no window manager) keeps it.
    property int lastAppState_: Qt.ApplicationInactive

    Accessible.role: Accessible.Window
    Accessible.name: objectName

    onOpen: open_()
    onClose: close_()

    function contentSize_() {
        const w = root.width > 0 ? root.width : (root.implicitWidth > 0 ? root.implicitWidth : 1)
        const h = root.height > 0 ? root.height : (root.implicitHeight > 0 ? root.implicitHeight : 1)
        return { w: w, h: h }
    }

    // The target's position of the content for a placement, in the target's
    // coordinates.
    function placementOffset_(placement, w, h, tw, th) {
        const p = String(placement).toLowerCase()
        let x = 0
        if (p === "bottom" || p === "top" || p === "center")
            x = -(w - tw) / 2
        else if (p === "leftcenter" || p === "lefttop" || p === "leftbottom")
            x = -w
        else if (p === "right" || p === "righttop" || p === "rightbottom")
            x = tw
        else if (p === "topright" || p === "bottomright")
            x = -(w - tw)
        let y = th
        if (p === "top" || p === "topleft" || p === "topright")
            y = -h
        else if (p === "leftcenter" || p === "right" || p === "center")
            y = -(h - th) / 2
        else if (p === "lefttop" || p === "righttop")
            y = 0
        else if (p === "leftbottom" || p === "rightbottom")
            y = -(h - th)
        return Qt.point(x, y)
    }

    // The screen that holds the point, else the anchor's own.
    function screenAt_(point) {
        const screens = Qt.application.screens
        for (let i = 0; i < screens.length; ++i) {
            const s = screens[i]
            if (point.x >= s.virtualX && point.x < s.virtualX + s.width
                    && point.y >= s.virtualY && point.y < s.virtualY + s.height)
                return { x: s.virtualX, y: s.virtualY, width: s.width, height: s.height }
        }
        return { x: root.Screen.virtualX, y: root.Screen.virtualY, width: root.Screen.width, height: root.Screen.height }
    }

    // The content's screen rectangle, kept on the target's screen.
    function contentGeometry_() {
        const size = contentSize_()
        let position
        let screen
        if (inputTargetItem) {
            const tw = inputTargetItem.width
            const th = inputTargetItem.height
            const local = placementOffset_(inputPlacement, size.w, size.h, tw, th)
            position = inputTargetItem.mapToGlobal(local.x + inputOffsetH, local.y + inputOffsetV)
            screen = screenAt_(inputTargetItem.mapToGlobal(tw / 2, th / 2))
        } else {
            position = root.mapToGlobal(inputOffsetH, inputOffsetV)
            screen = screenAt_(root.mapToGlobal(0, 0))
        }
        let x = position.x
        let y = position.y
        if (x + size.w > screen.x + screen.width)
            x = screen.x + screen.width - size.w
        if (x < screen.x)
            x = screen.x
        if (y + size.h > screen.y + screen.height)
            y = screen.y + screen.height - size.h
        if (y < screen.y)
            y = screen.y
        return Qt.rect(x, y, size.w, size.h)
    }

    function open_() {
        // Reopened during its fade-out, it is still listed.
        if (VXPopupManager.popupStack.indexOf(root) < 0)
            VXPopupManager.push(root)
        seeThrough_ = VXDisplay.composited
        const geometry = contentGeometry_()
        placedX_ = Math.round(geometry.x) - shadowMargin_
        placedY_ = Math.round(geometry.y) - shadowMargin_
        popupWindow.x = placedX_
        popupWindow.y = placedY_
        fadeOutAnim.stop()
        background_.opacity = 0
        lastAppState_ = Qt.application.state
        shown_ = true
        fadeInAnim.restart()
    }

    function close_() {
        fadeInAnim.stop()
        fadeOutAnim.restart()
    }

    // For a popup that must give way to another at once: two popup windows
    // shown together misplace the second.
    function immediateClose() {
        fadeInAnim.stop()
        fadeOutAnim.stop()
        background_.opacity = 0
        shown_ = false
        VXPopupManager.remove(root)
    }

    Connections {
        target: Qt.application

        function onStateChanged() {
            const wasActive = root.lastAppState_ === Qt.ApplicationActive
            root.lastAppState_ = Qt.application.state
            if (wasActive && Qt.application.state !== Qt.ApplicationActive && root.shown_)
                root.immediateClose()
        }
    }

    Window {
        id: popupWindow

        objectName: root.objectName !== "" ? root.objectName + "_window" : ""
        flags: (root.inputTransparentForInput ? (Qt.ToolTip | Qt.WindowTransparentForInput) : Qt.Popup)
               | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint
        color: "transparent"
        visible: root.shown_
        width: Math.ceil(root.contentSize_().w) + 2 * root.shadowMargin_
        height: Math.ceil(root.contentSize_().h) + 2 * root.shadowMargin_

        Rectangle {
            objectName: root.objectName !== "" ? root.objectName + "_ground" : ""
            anchors.fill: parent
            visible: !root.seeThrough_
            // A caller's see-through panel colour is made opaque. A caller
            // that leaves the ground transparent draws a panel of its own,
            // rounded on the popup panels' colour: the ground takes that
            // colour, not the black of a transparent colour made opaque, which
            // showed at the panel's corners.
            color: background_.color.a > 0 ? Qt.rgba(background_.color.r, background_.color.g, background_.color.b, 1)
                                           : Color.ext.popupPanelBg
        }

        VXShadowRectangle {
            id: background_
            x: root.shadowMargin_
            y: root.shadowMargin_
            width: popupWindow.width - 2 * root.shadowMargin_
            height: popupWindow.height - 2 * root.shadowMargin_
            radius: root.inputPopupRadius
            opacity: 0
        }
    }

    NumberAnimation {
        id: fadeInAnim
        target: background_
        property: "opacity"
        to: 1
        duration: 150
        easing.type: Easing.OutCubic
    }

    NumberAnimation {
        id: fadeOutAnim
        target: background_
        property: "opacity"
        to: 0
        duration: 150
        easing.type: Easing.InCubic
        onFinished: {
            if (background_.opacity === 0) {
                root.shown_ = false
                VXPopupManager.remove(root)
            }
        }
    }
}
