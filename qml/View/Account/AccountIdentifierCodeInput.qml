import QtQuick
import VXCombinationComponents

// An identifier (mobile number or e-mail address) over a verification-code
// row whose Send asks for a code to that identifier. The owner runs the
// countdown.
Item {
    id: root
    objectName: "comp_account_identifier_code_input"

    property string identifierPlaceholder: ""
    property var identifierValidationRules: []
    property bool numericCode: false
    property int countdown: 0
    property bool highlightOnFocus: false
    readonly property string identifierText: identifierInput.text
    readonly property string codeText: codeRow.codeText
    readonly property bool isIdentifierValid: identifierInput.isValid

    signal sendClicked(string identifier)

    implicitWidth: 200
    implicitHeight: identifierInput.implicitHeight + 12 + codeRow.implicitHeight

    VXCustomInput {
        id: identifierInput
        objectName: "input_account_identifier"
        width: parent.width
        radius: 8
        placeholderText: root.identifierPlaceholder
        validationRules: root.identifierValidationRules
        highlightOnFocus: root.highlightOnFocus
    }

    VXVerifyCodeRow {
        id: codeRow
        objectName: "input_account_verify_code"
        y: identifierInput.height + 12
        width: parent.width
        numericOnly: root.numericCode
        countdown: root.countdown
        canSend: identifierInput.isValid
        highlightOnFocus: root.highlightOnFocus
        onSendClicked: root.sendClicked(identifierInput.text)
    }
}
