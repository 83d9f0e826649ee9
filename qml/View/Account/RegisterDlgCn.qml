import QtQuick
import "AccountRules.js" as AccountRules

// The domestic registration page: mobile number and SMS code.
RegisterForm {
    objectName: "comp_register_cn"
    primaryPlaceholder: qsTranslate(tr_, "PhoneNumber")
    primaryValidationRules: AccountRules.phone(qsTranslate(tr_, "InvalidPhoneNumber"))
    numericVerifyCode: true
    onSendCodeRequested: primaryValue => registerVM.sendSmsCode(primaryValue)
    onRegisterRequested: (primaryValue, password, verifyCode) => registerVM.registerWithPhone(primaryValue, password,
                                                                                               verifyCode, "")
}
