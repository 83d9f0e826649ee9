import QtQuick
import QtQuick.Window
import Theme
import Singleton
import VXBasicComponents
import VXSingleton
import View

// The mini-mode bar: while the main window is hidden, the online cameras and
// six quick actions in a small window of their own. It binds the same view
// models as the main window, so both show one state; the outputs it starts
// run in quick mode, which Main.qml switches with the mini mode. It also
// hosts the dialogs and the toasts in two windows of its own while the main
// window is away.
Window {
    id: root
    objectName: "page_mini_mode_window"

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var service_: typeof titleExpandWindow !== "undefined" ? titleExpandWindow : null

    // Where the toasts and the dialogs go while the bar is shown.
    property alias messageColumn: messageColumn_
    property alias dialogContainer: dialogContainer_

    readonly property alias bar: bar_
    readonly property alias livePopup: livePopup_
    readonly property alias dialogHost: dialogHost_
    readonly property alias messageHost: messageHost_
    readonly property alias titleOverlay: titleOverlay_
    readonly property alias deactivationCheck: deactivationCheck_
    readonly property alias messagePlaceTimer: messagePlaceTimer_

    // Where the caption cannot hold the restore button, the bar keeps room
    // for it at its right end.
    readonly property real contentWidth_: bar_.implicitWidth
                                          + (titleOverlay_.captionHostsWindows_ ? 0
                                                                                 : titleOverlay_.width
                                                                                   + titleOverlay_.rightMargin)
    // A full-screen, see-through host for the dialogs needs a compositor;
    // without one, it is a black screen. Elsewhere the host is as large as
    // its dialogs.
    property bool fullScreenDialogHost_: Qt.platform.os === "windows"
    readonly property size dialogsSize_: {
        let width = 1
        let height = 1
        for (const pair of VXDialogManager.overlayList_) {
            if (pair.item) {
                width = Math.max(width, Math.ceil(pair.item.width))
                height = Math.max(height, Math.ceil(pair.item.height))
            }
        }
        return Qt.size(width, height)
    }

    // The bounds move first in the direction of the change, so that neither
    // clamps the new width.
    function fitContent_() {
        const fitted = Math.ceil(contentWidth_)
        if (fitted < minimumWidth) {
            minimumWidth = fitted
            maximumWidth = fitted
        } else {
            maximumWidth = fitted
            minimumWidth = fitted
        }
        width = fitted
    }

    function applyTheme_() {
        if (service_)
            service_.configWindowThemeAppearance(root, Color.mode === 1)
    }

    // Shows the bar wholly on the screen of `host`, near it.
    function openOnScreenOf(host) {
        if (service_)
            service_.placeOnScreenOf(root, host)
        placing_ = true
        show()
        // The window manager's frame is known only once it has framed the bar.
        Qt.callLater(root.keepOnScreen_, host)
    }

    // From opening until the bar first becomes active: the window manager
    // may still be framing it.
    property bool placing_: false

    function keepOnScreen_(host) {
        if (service_ && visible)
            service_.keepOnScreenOf(root, host)
    }

    function placeDialogHost_() {
        const area = root.screen
        if (!area)
            return
        if (fullScreenDialogHost_) {
            dialogHost_.x = area.virtualX
            dialogHost_.y = area.virtualY
            dialogHost_.width = area.width
            dialogHost_.height = area.height
            return
        }
        dialogHost_.width = dialogsSize_.width
        dialogHost_.height = dialogsSize_.height
        dialogHost_.x = area.virtualX + Math.round((area.width - dialogHost_.width) / 2)
        dialogHost_.y = area.virtualY + Math.round((area.height - dialogHost_.height) / 2)
    }

    function toggleLivePopup_() {
        if (livePopup_.visible)
            livePopup_.hide()
        else
            livePopup_.openBelow(liveButton_)
    }

    function placeMessageHost_() {
        const area = root.screen
        if (!area)
            return
        messageHost_.x = area.virtualX + Math.round((area.width - messageHost_.width) / 2)
        messageHost_.y = area.virtualY + 120
    }

    title: ""
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinimizeButtonHint
           | Qt.WindowCloseButtonHint
    // Declared in the main window, it must not follow that window when it
    // hides; the engine makes a window declared inside another one its
    // transient child after the declaration's own value is set.
    transientParent: null
    onTransientParentChanged: {
        if (root.transientParent !== null)
            root.transientParent = null
    }
    color: Color.neutral.fill.c10
    height: 100
    minimumHeight: 100
    maximumHeight: 100

    onContentWidth_Changed: fitContent_()
    Component.onCompleted: fitContent_()

    onVisibleChanged: {
        if (visible) {
            applyTheme_()
        } else {
            // Qt 6.4 leaves a transient window shown when its binding hides
            // it while its parent is already hidden; the bindings stay for
            // the next show.
            livePopup_.hide()
            dialogHost_.hide()
            messageHost_.hide()
        }
    }
    onXChanged: livePopup_.hide()
    onYChanged: livePopup_.hide()
    onActiveChanged: {
        if (active && placing_) {
            placing_ = false
            keepOnScreen_(null)
        }
        if (!active && livePopup_.visible)
            deactivationCheck_.restart()
    }

    // The close button brings the main window back; only quitting closes.
    onClosing: close => {
        if (MiniModeState.miniActive && !(typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                          && cppGlobalViewModel.appQuitting)) {
            close.accepted = false
            MiniModeState.exitRequested()
        }
    }

    Connections {
        target: Color
        function onModeChanged() {
            if (root.visible)
                root.applyTheme_()
        }
    }

    // Activation moves to the popup or elsewhere in the same turn; the popup
    // stays only when it is the one that became active.
    Timer {
        id: deactivationCheck_
        interval: 0
        onTriggered: {
            if (!livePopup_.active)
                livePopup_.hide()
        }
    }

    Row {
        id: bar_
        objectName: "row_mini_mode_bar"
        height: root.height
        leftPadding: 16
        rightPadding: 24
        spacing: 24

        MiniDeviceStrip {
            id: strip_
            anchors.verticalCenter: parent.verticalCenter
        }

        Rectangle {
            objectName: "line_mini_mode_divider"
            anchors.verticalCenter: parent.verticalCenter
            visible: strip_.visible
            width: 1
            height: 40
            color: Color.neutral.border.c4
        }

        Row {
            objectName: "row_mini_mode_buttons"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            MiniActionButton {
                objectName: "btn_mini_canvas_window"
                inputIconSource: VXAppRes2.image_icon_mini_mode_standalone_window_svg
                inputIconColor: Color.neutral.fill.c2
                inputActive: CanvasWindowState.detached
                inputTipText: CanvasWindowState.detached ? qsTranslate(root.tr_, "PreviewWindowRetract")
                                                         : qsTranslate(root.tr_, "PreviewWindowShow")
                onOutputClicked: CanvasWindowState.toggleRequested()
            }
            MiniActionButton {
                objectName: "btn_mini_vcam"
                inputIconSource: vCameraVM.running ? VXAppRes2.image_icon_mini_mode_vcam_svg
                                                   : VXAppRes2.image_icon_mini_mode_vcam_off_svg
                inputIconColor: Color.neutral.fill.c2
                inputTipText: qsTranslate(root.tr_, "VCam")
                onOutputClicked: outputFlowVM.toggleVcam()
            }
            MiniActionButton {
                objectName: "btn_mini_mute"
                inputIconSource: audioVM.masterMute ? VXAppRes2.image_icon_mini_mode_mic_muted_svg
                                                    : VXAppRes2.image_icon_mini_mode_mic_svg
                // The muted microphone keeps its red stroke.
                inputIconColor: audioVM.masterMute ? "transparent" : Color.neutral.fill.c2
                inputTipText: qsTranslate(root.tr_, "ToggleMute")
                onOutputClicked: audioVM.on_MasterMuteChanged(!audioVM.masterMute)
            }
            MiniActionButton {
                objectName: "btn_mini_record"
                inputIconSource: recordVM.recording ? VXAppRes2.image_icon_mini_mode_recording_svg
                                                    : VXAppRes2.image_icon_mini_mode_record_svg
                inputText: recordVM.recording ? recordVM.recordingDateTime : ""
                inputTipText: qsTranslate(root.tr_, "RecordingTipText")
                onOutputClicked: outputFlowVM.toggleRecording()
            }
            MiniActionButton {
                objectName: "btn_mini_screenshot"
                inputIconSource: VXAppRes2.image_icon_mini_mode_screenshot_svg
                inputIconColor: Color.neutral.fill.c2
                inputTipText: qsTranslate(root.tr_, "Screenshot")
                onOutputClicked: recordVM.canvasScreenshot()
            }
            MiniActionButton {
                id: liveButton_
                objectName: "btn_mini_live"
                inputIconSource: VXAppRes2.image_icon_mini_mode_live_svg
                inputIconColor: Color.neutral.fill.c2
                inputActive: liveVM.havePlaying
                inputTipText: qsTranslate(root.tr_, "Live")
                onOutputClicked: root.toggleLivePopup_()

                Rectangle {
                    objectName: "btn_mini_live_ring"
                    anchors.centerIn: parent
                    width: parent.width + 4
                    height: parent.height + 4
                    radius: width / 2
                    visible: liveVM.havePlaying
                    color: "transparent"
                    border.width: 2
                    border.color: Color.functional.danger.c2
                }
                MiniLiveWave {
                    objectName: "btn_mini_live_wave"
                    anchors.centerIn: parent
                    width: parent.width + 4
                    height: parent.height + 4
                    border.width: 2
                    running: liveVM.havePlaying && root.visible
                }
            }
        }
    }

    // A press anywhere on the bar closes the popup and still reaches what
    // lies under it; the live button's own press toggles the popup instead.
    MouseArea {
        objectName: "area_mini_mode_press"
        anchors.fill: parent
        z: 1000
        acceptedButtons: Qt.AllButtons
        onPressed: mouse => {
            const onLive = liveButton_.contains(liveButton_.mapFromItem(root.contentItem, mouse.x, mouse.y))
            if (!onLive && livePopup_.visible)
                livePopup_.hide()
            mouse.accepted = false
        }
    }

    MiniLivePopup {
        id: livePopup_
        transientParent: root
    }

    TitleBarOverlay {
        id: titleOverlay_
        objectName: "overlay_mini_mode_title"
        hostWindow: root
        rightMargin: 16
        fallbackIcons: [VXAppRes2.image_icon_mini_mode_full_mode_svg]
        fallbackIconColor: Color.neutral.fill.c4
        onOutputFallbackClicked: MiniModeState.exitRequested()

        CaptionButton {
            objectName: "btn_mini_full_mode"
            anchors.fill: parent
            iconSource: VXAppRes2.image_icon_mini_mode_full_mode_svg
            onClicked: MiniModeState.exitRequested()
        }
    }

    // The dialogs' host: the dialog manager shows its container while a
    // dialog is open; the host then takes the focus and is modal to the bar,
    // so that dialogs are as modal as in the main window (the bar takes no
    // click, and the window manager keeps the host above it). It covers the
    // bar's screen where that is the platform's way, and is centred on that
    // screen at the dialogs' own size elsewhere. Without a compositor its
    // see-through corners would show black: it has an opaque ground then.
    Window {
        id: dialogHost_
        objectName: "window_mini_mode_dialog_host"

        flags: Qt.Tool | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint
        color: "transparent"
        transientParent: root
        modality: Qt.WindowModal
        visible: root.visible && dialogContainer_.visible
        width: 1
        height: 1

        onVisibleChanged: {
            if (visible) {
                root.placeDialogHost_()
                livePopup_.hide()
                requestActivate()
            }
        }
        // A window manager raises the host as it activates it, after any
        // raise asked for as the host shows: a toast that was shown before
        // goes above it once it is active, and again whenever it is
        // activated anew.
        onActiveChanged: {
            if (active && messageHost_.visible)
                messageHost_.raise()
        }

        Connections {
            target: root
            function onDialogsSize_Changed() {
                if (dialogHost_.visible)
                    root.placeDialogHost_()
            }
        }

        Rectangle {
            objectName: "rect_mini_mode_dialog_ground"
            anchors.fill: parent
            visible: !VXDisplay.composited
            color: Color.neutral.fill.c10
        }

        Item {
            id: dialogContainer_
            objectName: "item_mini_mode_dialog_container"
            anchors.fill: parent
            visible: false
        }
    }

    // The toasts' host: as large as its column, centred 120 below the top of
    // the bar's screen, shown while it holds a toast; on an opaque ground of
    // the toasts' colour without a compositor. While a dialog is open it
    // belongs to the dialog's host, which blocks only the bar and what
    // belongs to the bar: a toast's link still takes a click then, and the
    // toast goes above the dialog.
    Window {
        id: messageHost_
        objectName: "window_mini_mode_message_host"

        flags: Qt.Tool | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint
        color: "transparent"
        transientParent: dialogHost_.visible ? dialogHost_ : root
        visible: root.visible && messageColumn_.children.length > 0
        width: Math.max(1, Math.ceil(messageColumn_.implicitWidth))
        height: Math.max(1, Math.ceil(messageColumn_.implicitHeight))

        onVisibleChanged: {
            if (visible)
                messagePlaceTimer_.restart()
        }
        onWidthChanged: root.placeMessageHost_()

        Timer {
            id: messagePlaceTimer_
            interval: 0
            onTriggered: root.placeMessageHost_()
        }

        Rectangle {
            objectName: "rect_mini_mode_message_ground"
            anchors.fill: parent
            visible: !VXDisplay.composited
            color: Color.ext.toastBg
        }

        Column {
            id: messageColumn_
            objectName: "column_mini_mode_messages"
            spacing: 16
        }
    }
}
