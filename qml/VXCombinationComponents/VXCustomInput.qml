import QtQuick
import QtQuick.Controls.Basic
import Theme
import VXSingleton
import VXBasicComponents

// A single-line text input with optional validation. `textValue` is one-way:
// typing never writes it, so the owner's binding to it survives.
Item {
    id: root

    property real radius: 8
    property color customBorderColor: Color.neutral.border.c4
    property bool highlightOnFocus: false
    property real textLeftMargin: 16
    property real textRightMargin: 16
    property real textTopBottomPadding: 0
    property int fontSize: 14
    property color textColor: Color.neutral.text.c2

    property string textValue: ""
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias placeholderTextColor: field.placeholderTextColor
    property alias maximumLength: field.maximumLength
    property alias textField: field

    property bool isPassword: false
    property bool showPassword: false
    property url eyeHideIcon: VXFwRes.image_icon_eye_hide_svg
    property url eyeShowIcon: VXFwRes.image_icon_eye_show_svg

    // Records {validate(text) -> bool, message}, checked in order.
    property var validationRules: []
    // Any value the rules read besides the text: a change re-evaluates them.
    property var validationDependencies
    property bool touched: false
    readonly property bool isValid: {
        void validationDependencies
        return firstFailure_(field.text) === null
    }
    readonly property string errorMessage: {
        void validationDependencies
        if (!touched || field.text === "" || !hasRules_)
            return ""
        const failed = firstFailure_(field.text)
        return failed && failed.message !== undefined ? String(failed.message) : ""
    }

    signal editingFinished()

    readonly property bool hasRules_: validationRules !== undefined && validationRules !== null && validationRules.length > 0
    readonly property bool errorShown_: hasRules_ && touched && field.text !== "" && !isValid
    property bool ready_: false

    function firstFailure_(text) {
        if (!hasRules_)
            return null
        for (let i = 0; i < validationRules.length; ++i) {
            const rule = validationRules[i]
            if (rule && typeof rule.validate === "function" && !rule.validate(text))
                return rule
        }
        return null
    }

    onTextValueChanged: field.text = textValue
    Component.onCompleted: {
        field.text = textValue
        ready_ = true
    }

    implicitWidth: 200
    implicitHeight: 44 + (errorText.visible ? 4 + errorText.implicitHeight : 0)

    Accessible.role: Accessible.EditableText
    Accessible.name: objectName

    VXGradientRect {
        id: box
        width: parent.width
        height: root.hasRules_ ? 44 : parent.height
        cornerRadius: root.radius
        gradientStart: "transparent"
        gradientEnd: "transparent"
        borderColor: {
            if (root.errorShown_)
                return root.highlightOnFocus ? Color.functional.danger.c2 : Color.functional.danger.c1
            if (root.highlightOnFocus && field.activeFocus)
                return Color.neutral.border.c1
            return root.customBorderColor
        }

        TextField {
            id: field
            objectName: root.objectName !== "" ? root.objectName + "_input" : ""
            anchors.fill: parent
            leftPadding: root.textLeftMargin
            rightPadding: root.textRightMargin + (eye.visible ? eye.width + 8 : 0)
            topPadding: root.textTopBottomPadding
            bottomPadding: root.textTopBottomPadding
            horizontalAlignment: TextInput.AlignLeft
            verticalAlignment: TextInput.AlignVCenter
            color: root.textColor
            // The style's own placeholder colour ignores the theme and all
            // but vanishes on the dark panels.
            placeholderTextColor: Color.ext.inputPlaceholder
            selectByMouse: true
            echoMode: root.isPassword && !root.showPassword ? TextInput.Password : TextInput.Normal
            // Small dots on Windows, whose password character is large.
            readonly property bool smallDots_: Qt.platform.os === "windows" && root.isPassword
                                               && !root.showPassword && text !== ""
            font.family: DesignTokens.fontFamily
            font.pixelSize: smallDots_ ? Math.round(root.fontSize * 0.3) : root.fontSize
            font.letterSpacing: smallDots_ ? 3 : 0
            font.weight: Font.Normal
            background: Item {}
            onTextChanged: {
                if (root.ready_)
                    root.touched = true
            }
            onEditingFinished: root.editingFinished()
        }

        VXIcon {
            id: eye
            objectName: root.objectName !== "" ? root.objectName + "_eye" : ""
            visible: root.isPassword
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            inputIconSize: 16
            svgColor: Color.neutral.fill.c3
            source: root.showPassword ? root.eyeShowIcon : root.eyeHideIcon
            mouseItem.enabled: visible

            Connections {
                target: eye.mouseItem

                function onClicked() {
                    root.showPassword = !root.showPassword
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        id: errorText
        objectName: root.objectName !== "" ? root.objectName + "_error" : ""
        visible: root.errorMessage !== ""
        anchors.top: box.bottom
        anchors.topMargin: 4
        width: parent.width
        text: root.errorMessage
        font.family: DesignTokens.fontFamily
        font.pixelSize: 12
        color: Color.functional.danger.text
        wrapMode: Text.Wrap
    }
}
