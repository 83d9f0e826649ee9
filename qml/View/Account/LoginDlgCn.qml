import QtQuick

// The domestic login page: mobile number, numeric codes, no browser
// sign-ins.
LoginForm {
    objectName: "comp_login_cn"
    domestic: true
}
