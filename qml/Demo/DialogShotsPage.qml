import QtQuick
import QtQuick.Window
import Theme
import Singleton
import "qrc:/qml/Page"

// Shows one of the program's dialogs over an empty window, with sample
// data, for the page screenshots, until the pages that declare them exist.
Item {
    id: root

    // "newVersion", "download" or "notSupportDevice".
    property string dialog: "newVersion"
    property bool forced: false

    Component.onCompleted: VXDialogManager.container = dialogLayer

    // Set when the dialog opens: the start-up's language change has
    // refilled the notes from the (empty) update description by then.
    function fillSample() {
        if (typeof appUpgradeVM === "undefined" || !appUpgradeVM)
            return
        appUpgradeVM.forceUpgrade = root.forced
        appUpgradeVM.newVersion = "2.1.0-Beta.3"
        appUpgradeVM.displayVersion = "2.1.0"
        appUpgradeVM.upgradeMsg = "1. Faster start with many cameras attached.\n"
                + "2. The colour-grading panel keeps its place when the device changes.\n"
                + "3. Recording to the SD card shows the remaining time.\n"
                + "4. Fixes for microphones that were reported twice."
        appUpgradeVM.downloadSuc = false
        appUpgradeVM.downloadProcess = 0.42
        appUpgradeVM.downloadSize = "35.28 MB"
        appUpgradeVM.downloadTotalSize = "84.00 MB"
    }

    Rectangle {
        anchors.fill: parent
        color: VXTheme.layoutBgColor
    }

    Item {
        id: dialogLayer
        anchors.fill: parent
        z: 500
        visible: false
    }

    AppNewVersionDialog {
        id: newVersionDialog
        inputDownloadDialog: downloadDialog
    }

    AppDownloadProcessDialog {
        id: downloadDialog
    }

    NotSupportDeviceDlg {
        id: notSupportDialog
    }

    // Opened once the window shows, so that the dialogs lay out at its size.
    Timer {
        interval: 100
        running: root.Window.window !== null && root.Window.window.visible
        onTriggered: {
            root.fillSample()
            if (root.dialog === "download")
                downloadDialog.open()
            else if (root.dialog === "notSupportDevice")
                notSupportDialog.open()
            else
                newVersionDialog.open()
        }
    }
}
