import QtQuick

// The global login page: e-mail address, and the browser sign-ins.
LoginForm {
    objectName: "comp_login_global"
    domestic: false
}
