import QtQuick
import VXCombinationComponents
import "AccountRules.js" as AccountRules

// The masked password field of the login, reset, registration and profile
// forms.
VXCustomInput {
    id: root
    objectName: "input_account_password"

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    property string inputPlaceholder: qsTranslate(tr_, "Password")

    radius: 8
    isPassword: true
    maximumLength: 40
    placeholderText: inputPlaceholder
    validationRules: AccountRules.password(qsTranslate(tr_, "PasswordCharsOnly"), qsTranslate(tr_, "PasswordTooShort"))
}
