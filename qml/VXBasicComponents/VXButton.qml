import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Theme
import VXSingleton

// A push button of one of the named types. The type sets background, text
// colour and border; explicit colours of the caller win.
Button {
    id: root

    property string inputType: "default"
    property bool inputIsLoading: false
    property string inputBgColor: ""
    property string inputBgColorHovered: ""
    property string inputBgColorPressed: ""
    property real inputRadius: 8
    property url inputIconSource: ""
    property int inputIconSize: 16
    property color inputIconColor: "transparent"
    property string inputIconPosition: "left"
    property real inputIconToTextSpace: 4
    property string inputTextType: "Title3"
    // The button's text, or a component shown in its place.
    property var inputText: ""
    property string inputTextColor: ""
    property real inputEnabledOpacity: 0.5
    property string inputBorderColor: ""

    property alias backgourndItem: background_
    property alias content: content_
    property alias iconItem: icon_

    // Background, text colour and border width of each type; "dashed" uses
    // the default text colour. No type changes colour on hover or press.
    readonly property var typeStyle_: {
        switch (inputType) {
        case "primary": return { bg: Color.brand.fill, text: VXTheme.white, border: 0, borderColor: "transparent" }
        case "danger": return { bg: Color.functional.danger.fill, text: VXTheme.white, border: 0, borderColor: "transparent" }
        case "default": return { bg: "transparent", text: Color.neutral.text.c2, border: 1, borderColor: Color.neutral.border.c6 }
        case "black": return { bg: VXTheme.blackBtnBgColor, text: VXTheme.white, border: 1, borderColor: "transparent" }
        case "disable": return { bg: "transparent", text: "#AAAAAA", border: 0, borderColor: "transparent" }
        case "text": return { bg: "transparent", text: Color.neutral.text.c2, border: 0, borderColor: "transparent" }
        case "link": return { bg: "transparent", text: Color.brand.text, border: 0, borderColor: "transparent" }
        case "label": return { bg: "transparent", text: Color.neutral.text.c2, border: 0, borderColor: "transparent" }
        case "dashed": return { bg: "transparent", text: Color.neutral.text.c2, border: 0, borderColor: "transparent" }
        default: return { bg: "transparent", text: "#ffffff", border: 0, borderColor: "transparent" }
        }
    }
    readonly property color backgroundColor_: {
        if (inputBgColor === "")
            return typeStyle_.bg
        if (pressed && inputBgColorPressed !== "")
            return inputBgColorPressed
        if (hovered && inputBgColorHovered !== "")
            return inputBgColorHovered
        return inputBgColor
    }
    readonly property color baseTextColor_: inputTextColor !== "" ? inputTextColor : typeStyle_.text
    // Disabled dims the text, except for the two types that look disabled.
    readonly property color textColor_: enabled || inputType === "label" || inputType === "disable"
        ? baseTextColor_
        : Qt.rgba(baseTextColor_.r, baseTextColor_.g, baseTextColor_.b, baseTextColor_.a * inputEnabledOpacity)

    enabled: inputType !== "label" && !inputIsLoading
    padding: 0
    hoverEnabled: true
    text: typeof inputText === "string" ? inputText : ""

    Accessible.role: Accessible.Button
    Accessible.name: objectName

    background: Rectangle {
        id: background_
        color: root.backgroundColor_
        radius: root.inputRadius !== 0 ? root.inputRadius : 8
        border.width: root.typeStyle_.border
        border.color: root.inputBorderColor !== "" ? root.inputBorderColor : root.typeStyle_.borderColor
    }

    contentItem: Item {
        implicitWidth: content_.implicitWidth
        implicitHeight: content_.implicitHeight

        Row {
            id: content_
            anchors.centerIn: parent
            spacing: root.inputIconToTextSpace

            // The icon sits in the slot of its side; a slot follows whether
            // the icon has a picture (its own visibility follows the slot).
            Item {
                id: leftSlot_
                width: icon_.width
                height: icon_.height
                anchors.verticalCenter: parent.verticalCenter
                visible: root.inputIconPosition !== "right" && !icon_.unresolved_
            }

            AnimatedImage {
                id: loading_
                objectName: root.objectName !== "" ? root.objectName + "_loading" : ""
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                visible: root.inputIsLoading
                playing: visible
                source: root.inputIsLoading ? VXFwRes.image_gif_loading_gif : ""
                // In the text's colour: the blue picture would vanish on a
                // primary button.
                layer.enabled: visible
                layer.effect: ColorOverlay {
                    color: root.textColor_
                }
            }

            VXText {
                id: text_
                objectName: root.objectName !== "" ? root.objectName + "_text" : ""
                anchors.verticalCenter: parent.verticalCenter
                visible: typeof root.inputText === "string" && root.inputText !== ""
                text: typeof root.inputText === "string" ? root.inputText : ""
                inputStyleType: root.inputTextType
                color: root.textColor_
                wrapMode: Text.NoWrap
            }

            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: typeof root.inputText === "object" && root.inputText !== null
                visible: active
                sourceComponent: active ? root.inputText : null
            }

            Item {
                id: rightSlot_
                width: icon_.width
                height: icon_.height
                anchors.verticalCenter: parent.verticalCenter
                visible: root.inputIconPosition === "right" && !icon_.unresolved_
            }
        }

        VXIcon {
            id: icon_
            parent: root.inputIconPosition === "right" ? rightSlot_ : leftSlot_
            inputIconSize: root.inputIconSize
            source: root.inputIconSource
            svgColor: root.inputIconColor
        }
    }

    // Shows the cursor only; the clicks reach the button.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: !root.enabled || root.inputType === "disable" ? Qt.ForbiddenCursor : Qt.PointingHandCursor
    }
}
