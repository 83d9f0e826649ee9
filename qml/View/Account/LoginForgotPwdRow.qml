import QtQuick
import Theme

// The links under the login inputs: the way to the reset, and the switch
// between password and code login.
Row {
    id: root
    objectName: "comp_login_forgot_pwd_row"

    property bool showForgotPassword: true
    property bool showVerificationCode: true
    property bool showPassword: false

    signal forgotPasswordClicked()
    signal verificationCodeClicked()
    signal passwordClicked()

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    spacing: 8

    AccountLink {
        objectName: root.objectName + "_forgot_password"
        visible: root.showForgotPassword
        inputText: qsTranslate(root.tr_, "ForgotPassword")
        onClicked: root.forgotPasswordClicked()
    }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.showForgotPassword && root.showVerificationCode
        width: 1
        height: 16
        color: Color.neutral.border.c4
    }

    AccountLink {
        objectName: root.objectName + "_verification_code"
        visible: root.showVerificationCode
        inputText: qsTranslate(root.tr_, "VerificationCode")
        onClicked: root.verificationCodeClicked()
    }

    AccountLink {
        objectName: root.objectName + "_password"
        visible: root.showPassword
        inputText: qsTranslate(root.tr_, "Password")
        onClicked: root.passwordClicked()
    }
}
