import QtQuick
import Theme
import VXBasicComponents

// "Already have an account? Log In": back to the login dialog.
Row {
    id: root
    objectName: "comp_register_sign_in_row"

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    spacing: 4

    VXText {
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.NoWrap
        color: Color.neutral.text.c2
        text: qsTranslate(root.tr_, "AlreadyHaveAccount")
    }

    AccountLink {
        objectName: root.objectName + "_sign_in"
        inputText: qsTranslate(root.tr_, "SignIn")
        onClicked: registerVM.navigateToLogin()
    }
}
