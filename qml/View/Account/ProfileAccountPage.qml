import QtQuick
import Theme
import Singleton
import VXBasicComponents
import VXCombinationComponents
import "AccountRules.js" as AccountRules

// The account's identifier and the forms that change it or the password.
// An account of a browser sign-in has neither here: only the header shows.
Item {
    id: root
    objectName: "comp_profile_account_page"

    property string comPath: ""
    property string value: ""

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool isDomestic_: accountVM.isDomestic
    property string activeSubTab_: "changeIdentifier"
    readonly property bool isOAuthLogin_: accountVM.authMethod === 3 || accountVM.authMethod === 4
    readonly property bool busy_: accountVM.isProfileUpdating
    // A language whose tip names the identifier has a placeholder for it;
    // formatting a text without one only draws a warning.
    readonly property string tip_: {
        const tip = qsTranslate(trContext_, "ChangeAccountTips")
        return tip.indexOf("%1") >= 0 ? tip.arg(qsTranslate(trContext_, isDomestic_ ? "PhoneNumber" : "Email")) : tip
    }

    Column {
        width: parent.width
        spacing: 16

        Item {
            objectName: "row_profile_account_header"
            width: parent.width
            height: 24

            VXText {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                inputStyleType: "Title3"
                text: qsTranslate(root.trContext_, "Account")
            }

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                VXIcon {
                    objectName: "icon_profile_account_provider"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.isOAuthLogin_
                    inputIconSize: 16
                    source: accountVM.authMethod === 4 ? VXAppRes2.image_icon_account_apple_16_svg
                                                       : VXAppRes2.image_icon_account_google_16_svg
                }
                VXText {
                    objectName: "text_profile_account_identifier"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 200)
                    elide: Text.ElideRight
                    text: root.isDomestic_ ? accountVM.phone : accountVM.email
                }
            }
        }

        Rectangle {
            visible: !root.isOAuthLogin_
            width: parent.width
            height: 1
            color: Color.neutral.border.c5
        }

        Row {
            objectName: "row_profile_account_tabs"
            visible: !root.isOAuthLogin_
            spacing: 24

            Repeater {
                model: [
                    { value: "changeIdentifier", label: root.isDomestic_ ? "ChangePhone" : "ChangeEmail" },
                    { value: "changePassword", label: "ChangePassword" }
                ]

                delegate: Item {
                    id: tab_
                    required property var modelData
                    readonly property bool current_: root.activeSubTab_ === modelData.value

                    objectName: "tab_profile_" + modelData.value
                    width: tabText_.width
                    height: 28
                    Accessible.role: Accessible.PageTab
                    Accessible.name: objectName

                    VXText {
                        id: tabText_
                        objectName: tab_.objectName + "_text"
                        width: Math.min(implicitWidth, 150)
                        elide: Text.ElideRight
                        inputStyleType: tab_.current_ ? "Title3" : "Body"
                        text: qsTranslate(root.trContext_, tab_.modelData.label)
                    }
                    Rectangle {
                        visible: tab_.current_
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 16
                        height: 2
                        radius: 1
                        color: Color.neutral.text.c1
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.activeSubTab_ = tab_.modelData.value
                    }
                }
            }
        }

        Column {
            objectName: "form_profile_change_identifier"
            visible: !root.isOAuthLogin_ && root.activeSubTab_ === "changeIdentifier"
            width: parent.width
            spacing: 12

            AccountIdentifierCodeInput {
                id: identifierInput_
                width: parent.width
                identifierPlaceholder: qsTranslate(root.trContext_, root.isDomestic_ ? "NewPhoneNumber" : "NewEmail")
                identifierValidationRules: root.isDomestic_
                    ? AccountRules.phone(qsTranslate(root.trContext_, "InvalidPhoneNumber"))
                    : AccountRules.email(qsTranslate(root.trContext_, "InvalidEmail"))
                numericCode: root.isDomestic_
                countdown: accountVM.identifierSmsCountdown
                onSendClicked: identifier => accountVM.sendCodeForIdentifierChange(identifier)
            }
            VXText {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                inputStyleType: "Helper"
                text: root.tip_
            }
            VXButton {
                objectName: "btn_profile_confirm_identifier"
                width: parent.width
                height: 36
                inputType: "black"
                inputText: qsTranslate(root.trContext_, "Confirm")
                inputIsLoading: root.busy_
                enabled: identifierInput_.isIdentifierValid && identifierInput_.identifierText !== ""
                         && identifierInput_.codeText.length >= 4 && !root.busy_
                onClicked: accountVM.changeIdentifier(identifierInput_.identifierText, identifierInput_.codeText)
            }
        }

        Column {
            objectName: "form_profile_change_password"
            visible: !root.isOAuthLogin_ && root.activeSubTab_ === "changePassword"
            width: parent.width
            spacing: 12

            AccountPasswordInput {
                id: passwordInput_
                width: parent.width
                inputPlaceholder: qsTranslate(root.trContext_, "NewPassword")
            }
            VXCustomInput {
                id: confirmInput_
                objectName: "input_profile_confirm_password"
                width: parent.width
                radius: 8
                isPassword: true
                maximumLength: 40
                placeholderText: qsTranslate(root.trContext_, "ConfirmNewPassword")
                validationRules: AccountRules.sameAs(() => passwordInput_.text,
                                                     qsTranslate(root.trContext_, "PasswordsDoNotMatch"))
                validationDependencies: passwordInput_.text
            }
            VXVerifyCodeRow {
                id: passwordCode_
                objectName: "input_profile_pwd_verify_code"
                width: parent.width
                numericOnly: root.isDomestic_
                countdown: accountVM.passwordSmsCountdown
                onSendClicked: accountVM.sendCodeForPasswordReset()
            }
            VXText {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                inputStyleType: "Helper"
                text: root.tip_
            }
            VXButton {
                objectName: "btn_profile_confirm_password"
                width: parent.width
                height: 36
                inputType: "black"
                inputText: qsTranslate(root.trContext_, "Confirm")
                inputIsLoading: root.busy_
                enabled: passwordInput_.text !== "" && passwordInput_.isValid
                         && confirmInput_.text !== "" && confirmInput_.isValid
                         && passwordCode_.codeText.length >= 4 && !root.busy_
                onClicked: accountVM.changePassword(passwordInput_.text, passwordCode_.codeText)
            }
        }
    }
}
