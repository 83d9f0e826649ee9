import QtQuick
import VXBasicComponents
import VXCombinationComponents
import "AccountRules.js" as AccountRules

// Resets a forgotten password with a code sent to the mobile number
// (domestic) or the e-mail address (global). Opens above the login dialog
// and closes itself once the reset succeeded; a failed one leaves it open.
VXDialog {
    id: root
    objectName: "dialog_forgot_password"

    property bool isDomestic: typeof accountVM !== "undefined" && accountVM ? accountVM.isDomestic : false

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    width: 480
    inputDlgRadius: 12
    inputTitle: qsTranslate(trContext_, "ForgotPassword")
    inputTitleStyle: "Title2"
    inputIsShowBack: false
    inputIsShowClose: true
    inputIsShowConfirm: false
    inputIsShowCancel: false
    inputDlgDetailPaddingH: 32
    inputDlgDetailPaddingVT: 8
    inputDlgDetailPaddingVB: 32
    needFocus: true

    inputContent: Component {
        Column {
            spacing: 16

            VXCustomInput {
                id: identifierInput
                objectName: "input_forgot_pwd_identifier"
                width: 416
                radius: 8
                placeholderText: root.isDomestic ? qsTranslate(root.trContext_, "PhoneNumber")
                                                 : qsTranslate(root.trContext_, "Email")
                validationRules: root.isDomestic
                                 ? AccountRules.phone(qsTranslate(root.trContext_, "InvalidPhoneNumber"))
                                 : AccountRules.email(qsTranslate(root.trContext_, "InvalidEmail"))
            }

            AccountPasswordInput {
                id: newPasswordInput
                width: 416
                inputPlaceholder: qsTranslate(root.trContext_, "NewPassword")
            }

            VXCustomInput {
                id: confirmInput
                objectName: "input_forgot_pwd_confirm"
                width: 416
                radius: 8
                isPassword: true
                maximumLength: 40
                placeholderText: qsTranslate(root.trContext_, "ConfirmNewPassword")
                validationRules: AccountRules.sameAs(() => newPasswordInput.text,
                                                     qsTranslate(root.trContext_, "PasswordsDoNotMatch"))
                validationDependencies: newPasswordInput.text
            }

            VXVerifyCodeRow {
                id: codeRow
                objectName: "input_forgot_pwd_verify_code"
                width: 416
                numericOnly: root.isDomestic
                countdown: loginVM.resetSmsCountdown
                canSend: identifierInput.isValid
                onSendClicked: loginVM.sendCodeForReset(identifierInput.text, root.isDomestic)
            }

            Item {
                width: 416
                height: continueButton.height + 8

                AccountContinueBtn {
                    id: continueButton
                    objectName: "btn_forgot_pwd_continue"
                    y: 8
                    width: parent.width
                    enabled: identifierInput.isValid && newPasswordInput.isValid && confirmInput.isValid
                             && confirmInput.text !== "" && codeRow.codeText.length >= 4 && !loginVM.isResetLoading
                    inputIsLoading: loginVM.isResetLoading
                    onClicked: loginVM.resetForgotPassword(root.isDomestic, identifierInput.text,
                                                           newPasswordInput.text, codeRow.codeText)
                }
            }
        }
    }

    Connections {
        target: loginVM

        function onResetPasswordCompleted() {
            root.close()
        }
    }
}
