import QtQuick
import VXBasicComponents
import VXCombinationComponents
import "AccountRules.js" as AccountRules

// The registration form of either region; the page that holds it chooses
// the first input's kind and what its two requests call. Everything typed
// lives in the inputs themselves. An unticked terms box only keeps Continue
// disabled.
Column {
    id: root
    objectName: "comp_register_form"

    property string primaryPlaceholder: ""
    property var primaryValidationRules: []
    property bool numericVerifyCode: false

    signal sendCodeRequested(string primaryValue)
    signal registerRequested(string primaryValue, string password, string verifyCode)

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    spacing: 16

    VXText {
        width: parent.width
        inputStyleType: "Title1"
        horizontalAlignment: Text.AlignHCenter
        text: qsTranslate(root.tr_, "SignUp")
    }

    VXCustomInput {
        id: primaryInput
        objectName: "input_register_primary"
        width: parent.width
        radius: 8
        placeholderText: root.primaryPlaceholder
        validationRules: root.primaryValidationRules
    }

    AccountPasswordInput {
        id: passwordInput
        width: parent.width
        // Room for the error line below the field.
        height: Math.max(48, implicitHeight)
    }

    VXCustomInput {
        id: confirmInput
        objectName: "input_register_confirm_password"
        width: parent.width
        radius: 8
        isPassword: true
        maximumLength: 40
        placeholderText: qsTranslate(root.tr_, "ConfirmNewPassword")
        validationRules: AccountRules.sameAs(() => passwordInput.text, qsTranslate(root.tr_, "PasswordsDoNotMatch"))
        validationDependencies: passwordInput.text
    }

    VXVerifyCodeRow {
        id: codeRow
        objectName: "input_register_verify_code"
        width: parent.width
        height: 48
        numericOnly: root.numericVerifyCode
        countdown: registerVM.smsCountdown
        canSend: primaryInput.isValid
        onSendClicked: root.sendCodeRequested(primaryInput.text)
    }

    AccountContinueBtn {
        height: 48
        enabled: primaryInput.isValid && passwordInput.isValid && passwordInput.text !== ""
                 && confirmInput.isValid && confirmInput.text !== "" && codeRow.codeText.length >= 4
                 && termsRow.checked && !registerVM.isLoading
        inputIsLoading: registerVM.isLoading
        onClicked: root.registerRequested(primaryInput.text, passwordInput.text, codeRow.codeText)
    }

    RegisterSignInRow {
        anchors.horizontalCenter: parent.horizontalCenter
    }

    LoginTermsRow {
        id: termsRow
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: 16
    }
}
