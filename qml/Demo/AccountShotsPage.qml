import QtQuick
import QtQuick.Window
import Theme
import Singleton
import Account

// Shows one of the account dialogs over an empty window, for the page
// screenshots, until the main layout that holds them exists.
Item {
    id: root

    // "login", "forgotPassword" or "register".
    property string dialog: "login"

    Component.onCompleted: VXDialogManager.container = dialogLayer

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

    LoginDlg {
        id: loginDialog
        anchors.centerIn: parent
    }

    ForgotPasswordDlg {
        id: forgotPasswordDialog
        anchors.centerIn: parent
    }

    RegisterDlg {
        id: registerDialog
        anchors.centerIn: parent
    }

    // Opened once the window shows, so that the dialogs lay out at its size.
    Timer {
        interval: 100
        running: root.Window.window !== null && root.Window.window.visible
        onTriggered: {
            if (root.dialog === "forgotPassword")
                forgotPasswordDialog.open()
            else if (root.dialog === "register")
                registerDialog.open()
            else
                loginDialog.open()
        }
    }
}
