import QtQuick
import QtQuick.Window
import Theme
import Singleton
import VXSingleton
import VXBasicComponents
import MiniMode

// The main window; appMain() gives it its title and sizes. Besides the main
// layout it holds the window-wide layers on which every dialog, popup and
// toast is shown, the update and camera-service dialogs, and the switch to
// the mini-mode bar and back. Hidden, never destroyed, in mini mode, so that
// every binding of the pages keeps working.
Window {
    id: root
    objectName: "MainItem"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_
    readonly property int sliderWidthN_: 192
    readonly property int sliderWidthS_: 80
    // At or below this window width the menu column is narrow.
    readonly property int stretchThreshold_: 1328
    // A width change this small at once is the user dragging the edge.
    readonly property int dragStepMax_: 50
    readonly property int sliderWidth_: VXGlobalSignalSlot.sliderManualMode
                                        ? (VXGlobalSignalSlot.sliderManualExpanded ? sliderWidthN_ : sliderWidthS_)
                                        : (width <= stretchThreshold_ ? sliderWidthS_ : sliderWidthN_)
    property int lastSeenWidth_: 0
    readonly property var titleBarWindow_: typeof titleExpandWindow !== "undefined" ? titleExpandWindow : null
    // Where the system caption cannot hold a window of its own, the caption
    // buttons are items of the window's top band.
    property bool captionHostsWindows_: Qt.platform.os === "windows"
    readonly property int captionBandHeight_: captionHostsWindows_ ? 0 : 40
    // Set by appMain(): keeps the window on the screens and brings it back
    // from mini mode as it was (maximised, full screen or normal).
    property QtObject placement: null
    // Where the window was when mini mode hid it, for a window without a
    // placement; it comes back there.
    property point placeBeforeMini_: Qt.point(0, 0)
    // The state the window had when the user asked for mini mode.
    property int visibilityBeforeMini_: Window.Windowed

    readonly property alias mainLayout: mainLayout_
    readonly property alias dialogLayer: dialogLayer_
    readonly property alias popupDismissLayer: popupDismissLayer_
    readonly property alias messageColumn: messageColumn_
    readonly property alias miniModeWindow: miniModeWindow_
    readonly property alias fullscreenExitRunner: fullscreenExitRunner_
    readonly property alias cameraAccessDialog: cameraAccessDialog_
    readonly property alias newVersionDialog: newVersionDialog_
    readonly property alias downloadDialog: downloadDialog_
    readonly property alias captionBand: captionBand_

    function dismissAllPopups_() {
        // Each call closes the top popup at once and takes it off the
        // stack; the bound keeps a popup that cannot close from looping.
        for (let left = VXPopupManager.popupStack.length; left > 0 && VXPopupManager.popupStack.length > 0; --left)
            VXPopupManager.dismissLastImmediate()
    }

    function enterMiniMode_() {
        if (MiniModeState.miniActive)
            return
        // The state the user had, taken before full screen is left, and not
        // from a second request while that happens.
        if (!fullscreenExitRunner_.waiting)
            root.visibilityBeforeMini_ = root.visibility
        fullscreenExitRunner_.run(function() {
            if (MiniModeState.miniActive)
                return
            console.info("[MiniMode] enter: hide main window, show mini bar")
            if (root.placement)
                root.placement.remember(root.visibilityBeforeMini_)
            root.placeBeforeMini_ = Qt.point(root.x, root.y)
            // The bar first, so that there is no moment without a window.
            miniModeWindow_.openOnScreenOf(root)
            root.hide()
            // Hiding the main window leaves the windows it owns.
            if (root.titleBarWindow_ && root.captionHostsWindows_)
                root.titleBarWindow_.hide()
            VXMessageManager.moveToColumn(miniModeWindow_.messageColumn)
            VXDialogManager.moveToContainer(miniModeWindow_.dialogContainer)
            MiniModeState.miniActive = true
        })
    }

    function exitMiniMode_() {
        if (!MiniModeState.miniActive)
            return
        console.info("[MiniMode] exit: restore main window")
        if (root.placement) {
            root.placement.restore()
        } else {
            // Asked for before the window maps again: a window manager
            // places a window that maps anew by its own rules unless it was
            // told where.
            root.x = root.placeBeforeMini_.x
            root.y = root.placeBeforeMini_.y
            root.show()
        }
        root.raise()
        root.requestActivate()
        if (root.titleBarWindow_ && root.captionHostsWindows_)
            root.titleBarWindow_.show()
        miniModeWindow_.hide()
        VXMessageManager.moveToColumn(messageColumn_)
        VXDialogManager.moveToContainer(dialogLayer_)
        MiniModeState.miniActive = false
    }

    visible: true
    width: 1440
    height: 760
    color: VXTheme.layoutBgColor

    onWidthChanged: {
        const step = Math.abs(width - lastSeenWidth_)
        if (step >= 1 && step <= dragStepMax_)
            VXGlobalSignalSlot.exitSliderManualMode()
        lastSeenWidth_ = width
    }
    // Popups are windows of their own, placed once when they open.
    onXChanged: dismissAllPopups_()
    onYChanged: dismissAllPopups_()

    Component.onCompleted: {
        lastSeenWidth_ = width
        appUpgradeVM.needUpgrade.connect(newVersionDialog_.open)
        appUpgradeVM.openDownloadProcessDialog.connect(downloadDialog_.open)
    }

    Binding {
        target: VXGlobalSignalSlot
        property: "mainWindowWidth"
        value: root.width
    }
    Binding {
        target: VXGlobalSignalSlot
        property: "devicePixelRatio"
        value: root.Screen.devicePixelRatio
    }
    // In mini mode the output commands skip their confirmations.
    Binding {
        target: outputFlowVM
        property: "quickMode"
        value: MiniModeState.miniActive
    }

    Connections {
        target: MiniModeState
        function onEnterRequested() { root.enterMiniMode_() }
        function onExitRequested() { root.exitMiniMode_() }
    }
    Connections {
        target: VXGlobalSignalSlot
        function onSigCameraAccessDisabled() { cameraAccessDialog_.open() }
    }

    // The window's top band; where the caption cannot hold the caption
    // buttons, they sit at its right end, as the window's own items. It has
    // no ground of its own: the main layout reaches under it, so that the
    // band shows the page's ground, picture included, in either theme.
    Rectangle {
        id: captionBand_
        objectName: "rect_main_caption_band"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.captionBandHeight_
        visible: height > 0
        color: "transparent"
        // Above the pages, below the dialog layer, which is modal.
        z: 400

        TitleExpend {
            id: captionButtons_
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: captionBand_.visible
        }
    }

    MainLayout {
        id: mainLayout_
        objectName: "MainLayoutName"
        anchors.fill: parent
        inputTopInset: root.captionBandHeight_
        inputSliderWidthN: root.sliderWidthN_
        inputSliderWidthS: root.sliderWidthS_
        inputSliderWidth: root.sliderWidth_
        inputWindowWidth: root.width
        inputStretchThreshold: root.stretchThreshold_
        inputWidestWindowWidth: root.placement ? root.placement.widestWidth : -1
    }

    Rectangle {
        id: dialogLayer_
        objectName: "rect_main_dialog_layer"
        anchors.fill: parent
        z: 500
        color: "transparent"
        visible: false
        Component.onCompleted: VXDialogManager.container = dialogLayer_
    }

    // A point handler rather than a mouse area: the press also reaches the
    // control below, whose mouse cursor stays in effect.
    Item {
        id: popupDismissLayer_
        objectName: "item_main_popup_dismiss_layer"
        anchors.fill: parent
        z: 999
        visible: VXPopupManager.popupStack.length > 0

        PointHandler {
            acceptedButtons: Qt.LeftButton
            onActiveChanged: {
                if (active)
                    VXPopupManager.dismissLast()
            }
        }
    }

    Item {
        objectName: "item_main_message_layer"
        anchors.fill: parent
        z: 1001

        Column {
            id: messageColumn_
            objectName: "column_main_messages"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 64
            spacing: 16
            Component.onCompleted: VXMessageManager.column = messageColumn_
        }
    }

    AppNewVersionDialog {
        id: newVersionDialog_
        inputDownloadDialog: downloadDialog_
    }
    AppDownloadProcessDialog {
        id: downloadDialog_
    }

    // The texts name the Windows service; on this system confirming logs
    // why nothing is started.
    VXDialog {
        id: cameraAccessDialog_
        objectName: "dialog_main_camera_access_disabled"
        anchors.centerIn: parent
        width: 520
        height: 260
        inputTitle: qsTranslate(root.tr_, "FMForbidTitle")
        inputConfirmText: qsTranslate(root.tr_, "Sure")
        inputCancelText: qsTranslate(root.tr_, "Cancel")
        inputBtnWidth: 112
        inputBtnHeight: 40
        inputDlgDetailPaddingH: 52
        inputDlgTitlePaddingVT: 24
        inputDlgContentMarginVB: 40
        inputDlgDetailPaddingVB: 24
        inputContent: Component {
            VXText {
                objectName: "text_main_camera_access_disabled"
                width: 520 - 2 * 52
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: qsTranslate(root.tr_, "FMForbidContext")
            }
        }
        onOutputConfirmed: cppGlobalViewModel.openWindowsServicesConsole()
    }

    MiniModeWindow {
        id: miniModeWindow_
    }

    FullscreenExitRunner {
        id: fullscreenExitRunner_
        targetWindow: root
    }
}
