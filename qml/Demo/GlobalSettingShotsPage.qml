import QtQuick
import Theme
import Singleton
import GlobalSetting

// The settings dialog over an empty window, opened on one page, for the page
// screenshots, until the main layout that declares it exists.
Item {
    id: root

    // The menu value of the page shown.
    property string page: "AspectRatio"
    // Shows the feedback page's busy layer.
    property bool busy: false
    // Shows the remote control's key-mapping dialog instead.
    property bool keyMapping: false

    Component.onCompleted: {
        VXDialogManager.container = dialogLayer
        cppGlobalViewModel.changeActiveSettingMenu(root.page)
        if (root.keyMapping)
            keyMappingDialog.open()
        else
            dialog.open()
        if (root.busy)
            cppGlobalViewModel.isDownloadingLog = true
    }
    Component.onDestruction: {
        if (root.busy)
            cppGlobalViewModel.isDownloadingLog = false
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

    GlobalSettingDlg {
        id: dialog
    }

    KeyMappingDialog {
        id: keyMappingDialog
    }
}
