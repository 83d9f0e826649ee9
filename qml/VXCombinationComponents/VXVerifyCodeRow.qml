import QtQuick
import QtQuick.Controls.Basic
import Theme
import VXBasicComponents

// A verification-code field with its send label. The owner runs the
// countdown; the label is clickable only when sending is allowed and no
// countdown runs.
VXGradientRect {
    id: root

    property bool numericOnly: false
    property int countdown: 0
    property bool canSend: true
    property bool highlightOnFocus: false
    readonly property string codeText: field.text

    signal sendClicked()

    readonly property string context_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                       ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool sendable_: canSend && countdown === 0

    implicitWidth: 320
    implicitHeight: 44
    cornerRadius: 8
    gradientStart: "transparent"
    gradientEnd: "transparent"
    borderColor: field.activeFocus && highlightOnFocus ? Color.neutral.border.c1 : Color.neutral.border.c4

    Accessible.role: Accessible.Grouping
    Accessible.name: objectName

    TextField {
        id: field
        objectName: root.objectName !== "" ? root.objectName + "_input" : ""
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: divider.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        background: Item {}
        font.family: DesignTokens.fontFamily
        font.pixelSize: 14
        color: Color.neutral.text.c2
        maximumLength: 6
        placeholderText: qsTranslate(root.context_, "VerificationCode")
        placeholderTextColor: Color.ext.inputPlaceholder
        selectByMouse: true
        validator: root.numericOnly ? digits : null

        RegularExpressionValidator {
            id: digits
            regularExpression: /[0-9]{0,6}/
        }
    }

    Rectangle {
        id: divider
        width: 1
        height: 20
        anchors.right: sendLabel.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        color: Color.neutral.border.c4
    }

    VXText {
        id: sendLabel
        objectName: root.objectName !== "" ? root.objectName + "_send" : ""
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: implicitWidth
        inputStyleType: "Caption"
        wrapMode: Text.NoWrap
        text: root.countdown > 0 ? qsTranslate(root.context_, "Resend") + " " + root.countdown
                                 : qsTranslate(root.context_, "Send")
        // A link that cannot be used now is a disabled one, and looks it.
        enabled: root.sendable_
        color: root.sendable_ ? Color.brand.text : Color.brand.disabled

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.sendClicked()
        }
    }
}
