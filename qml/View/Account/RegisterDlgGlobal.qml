import QtQuick
import "AccountRules.js" as AccountRules

// The global registration page: e-mail address and e-mail code.
RegisterForm {
    objectName: "comp_register_global"
    primaryPlaceholder: qsTranslate(tr_, "Email")
    primaryValidationRules: AccountRules.email(qsTranslate(tr_, "InvalidEmail"))
    numericVerifyCode: false
    onSendCodeRequested: primaryValue => registerVM.sendEmailCode(primaryValue)
    onRegisterRequested: (primaryValue, password, verifyCode) => registerVM.registerWithEmail(primaryValue, password,
                                                                                              verifyCode, "")
}
