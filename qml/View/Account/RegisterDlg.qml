import QtQuick
import VXBasicComponents

// The registration dialog: shows the registration page of the region it
// was made in. Its content is made once and only hidden while closed, so
// what was typed stays, also after a successful registration. Registration
// signs nobody in: the dialog hands over to the login dialog.
VXDialog {
    id: root
    objectName: "dialog_register"

    // After the dialog closed itself: the owner opens the login dialog.
    signal outputOpenLogin()

    function handOverToLogin_() {
        root.close()
        root.outputOpenLogin()
    }

    width: 600
    inputTitle: ""
    inputIsShowBack: false
    inputIsShowClose: true
    inputIsShowConfirm: false
    inputIsShowCancel: false
    inputDlgTitlePaddingVB: 8
    inputDlgDetailPaddingH: 88
    inputDlgDetailPaddingVT: 0
    inputDlgDetailPaddingVB: 24
    inputDlgContentMarginVB: 0
    inputDlgRadius: 12
    needFocus: true

    inputContent: Component {
        Column {
            Loader {
                width: parent.width
                source: registerVM.registerPageUrl
                onStatusChanged: {
                    if (status === Loader.Error)
                        console.error("[RegisterDlg] Failed to load register page:", source)
                }
            }
        }
    }

    Connections {
        target: registerVM

        function onRegisterCompleted() {
            root.handOverToLogin_()
        }

        function onNavigateToLoginPage() {
            root.handOverToLogin_()
        }
    }
}
