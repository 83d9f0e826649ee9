import QtQuick
import VXBasicComponents

// The login dialog: shows the login page of the region it was made in. Its
// content is made once with the dialog and only hidden while closed, so
// what was typed, the mode and the terms tick stay between openings.
VXDialog {
    id: root
    objectName: "dialog_login"

    signal outputOpenRegister()
    signal outputOpenForgotPassword()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    function showTermsWarning() {
        termsWarning.open()
    }

    width: 600
    inputDlgRadius: 12
    inputTitle: ""
    inputIsShowBack: false
    inputIsShowClose: true
    inputIsShowConfirm: false
    inputIsShowCancel: false
    inputDlgDetailPaddingH: 88
    inputDlgDetailPaddingVB: 24
    needFocus: true

    inputContent: Component {
        Loader {
            id: pageLoader
            source: loginVM.loginPageUrl
            onStatusChanged: {
                if (status === Loader.Error)
                    console.error("[LoginDlg] Failed to load login page:", source)
            }

            Connections {
                target: pageLoader.item
                ignoreUnknownSignals: true

                function onSigShowTermsWarning() {
                    root.showTermsWarning()
                }
            }
        }
    }

    VXMessage {
        id: termsWarning
        objectName: root.objectName + "_terms_warning"
        inputType: "Warning"
        intputText: qsTranslate(root.trContext_, "TermsNotCheckedWarning")
    }

    // However the dialog closes, a browser sign-in the user walked away from
    // gives up its listener, and the account state returns to logged out.
    Connections {
        target: root

        function onClose() {
            loginVM.cancelOAuthLogin()
        }
    }

    Connections {
        target: loginVM

        function onLoginCompleted() {
            root.close()
        }

        function onNavigateToRegisterPage() {
            root.close()
            root.outputOpenRegister()
        }

        // The login dialog stays open below the reset.
        function onNavigateToForgotPassword() {
            root.outputOpenForgotPassword()
        }
    }
}
