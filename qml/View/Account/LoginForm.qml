import QtQuick
import Theme
import Singleton
import VXBasicComponents
import VXCombinationComponents
import "AccountRules.js" as AccountRules

// The login page of either region: the domestic one signs in with a mobile
// number and numeric codes, the global one with an e-mail address and also
// offers the browser sign-ins. Both modes' inputs exist side by side, so
// switching the mode keeps what was typed into each.
Column {
    id: root

    property bool domestic: false
    // "password" or "code".
    property string loginMode_: "password"

    signal sigShowTermsWarning()

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool passwordMode_: loginMode_ === "password"
    readonly property string identifierPlaceholder_: domestic ? qsTranslate(tr_, "PhoneNumber")
                                                              : qsTranslate(tr_, "Email")
    readonly property var identifierRules_: domestic ? AccountRules.phone(qsTranslate(tr_, "InvalidPhoneNumber"))
                                                     : AccountRules.email(qsTranslate(tr_, "InvalidEmail"))
    readonly property bool canContinue_: {
        if (loginVM.isLoading)
            return false
        if (passwordMode_)
            return identifierInput.isValid && passwordInput.isValid && passwordInput.text !== ""
        return codeInput.isIdentifierValid && codeInput.codeText.length >= 4
    }
    readonly property bool hasApple_: {
        const methods = loginVM.supportedMethods
        for (let i = 0; i < methods.length; ++i) {
            if (methods[i] === 4)
                return true
        }
        return false
    }

    // Without the terms tick nothing is sent: the toast says what is
    // missing.
    function termsAccepted_() {
        if (termsRow.checked)
            return true
        root.sigShowTermsWarning()
        return false
    }

    function submit_() {
        if (!termsAccepted_())
            return
        if (passwordMode_) {
            if (domestic)
                loginVM.loginWithPhone(identifierInput.text, passwordInput.text)
            else
                loginVM.loginWithEmail(identifierInput.text, passwordInput.text)
        } else {
            if (domestic)
                loginVM.loginWithPhoneCode(codeInput.identifierText, codeInput.codeText)
            else
                loginVM.loginWithEmailCode(codeInput.identifierText, codeInput.codeText)
        }
    }

    function startOAuth_(method) {
        if (termsAccepted_())
            loginVM.startOAuthLogin(method)
    }

    spacing: 0

    VXText {
        width: parent.width
        inputStyleType: "Title1"
        horizontalAlignment: Text.AlignLeft
        text: qsTranslate(root.tr_, "SignIn")
    }

    Item { width: 1; height: 24 }

    Column {
        visible: root.passwordMode_
        width: parent.width
        spacing: 16

        VXCustomInput {
            id: identifierInput
            objectName: root.domestic ? "input_login_cn_phone" : "input_login_global_email"
            width: parent.width
            radius: 8
            placeholderText: root.identifierPlaceholder_
            validationRules: root.identifierRules_
        }

        AccountPasswordInput {
            id: passwordInput
            width: parent.width
        }
    }

    AccountIdentifierCodeInput {
        id: codeInput
        visible: !root.passwordMode_
        width: parent.width
        identifierPlaceholder: root.identifierPlaceholder_
        identifierValidationRules: root.identifierRules_
        numericCode: root.domestic
        countdown: loginVM.smsCountdown
        onSendClicked: identifier => {
            if (root.domestic)
                loginVM.sendSmsCode(identifier)
            else
                loginVM.sendEmailCode(identifier)
        }
    }

    Item { width: 1; height: 8 }

    LoginForgotPwdRow {
        showForgotPassword: root.passwordMode_
        showVerificationCode: root.passwordMode_
        showPassword: !root.passwordMode_
        onForgotPasswordClicked: loginVM.navigateToForgotPassword()
        onVerificationCodeClicked: root.loginMode_ = "code"
        onPasswordClicked: root.loginMode_ = "password"
    }

    Item { width: 1; height: 24 }

    AccountContinueBtn {
        // Clickable without the terms tick, so that the toast can tell the
        // user what is missing.
        enabled: root.canContinue_
        inputIsLoading: loginVM.isLoading
        onClicked: root.submit_()
    }

    Item { visible: !root.domestic; width: 1; height: 24 }

    Row {
        id: separator
        visible: !root.domestic
        width: parent.width
        spacing: 8

        readonly property real lineWidth_: Math.max(0, (width - orText.width - 2 * spacing) / 2)

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: separator.lineWidth_
            height: 1
            color: Color.neutral.border.c4
        }

        VXText {
            id: orText
            anchors.verticalCenter: parent.verticalCenter
            inputStyleType: "Helper"
            wrapMode: Text.NoWrap
            text: qsTranslate(root.tr_, "Or")
        }

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: separator.lineWidth_
            height: 1
            color: Color.neutral.border.c4
        }
    }

    Item { visible: !root.domestic; width: 1; height: 16 }

    // While a sign-in runs, neither starts a second authorization.
    Row {
        visible: !root.domestic
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 24

        Repeater {
            model: [
                { name: "google", method: 3, shown: true,
                  picture: VXAppRes2.image_icon_login_google_svg },
                { name: "apple", method: 4, shown: root.hasApple_,
                  picture: ThemeAsset.pick("image_icon_login_apple", "svg", VXAppRes2) }
            ]

            Rectangle {
                required property var modelData
                objectName: root.objectName + "_" + modelData.name
                visible: modelData.shown
                width: 48
                height: 48
                radius: 24
                color: "transparent"
                border.width: 1
                border.color: Color.neutral.border.c4
                opacity: loginVM.isLoading ? 0.5 : 1.0

                Accessible.role: Accessible.Button
                Accessible.name: objectName

                Image {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    sourceSize: Qt.size(24, 24)
                    source: parent.modelData.picture
                }

                MouseArea {
                    anchors.fill: parent
                    enabled: !loginVM.isLoading
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.startOAuth_(parent.modelData.method)
                }
            }
        }
    }

    Item { width: 1; height: root.domestic ? 24 : 16 }

    LoginSignUpRow {
        width: parent.width
    }

    Item { width: 1; height: 32 }

    LoginTermsRow {
        id: termsRow
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
