import QtQuick
import Theme
import VXBasicComponents

// A segmented choice. A click only emits the value; the owner changes
// `selectedValue`.
Rectangle {
    id: root

    // Records {label, icon, value}.
    property var buttonData: []
    property var selectedValue
    property size buttonSize: Qt.size(120, 28)
    property real spacing: 2
    property bool fillWidth: false
    property color bgColor: Color.neutral.fill.c8
    property color selectedTextColor: Color.neutral.text.c2
    property color unSelectedTextColor: Color.neutral.text.c3
    property color selectedBgColor: Color.neutral.fill.c10
    property color unSelectedBgColor: "transparent"
    property real rectRadius: 4

    signal clicked(var newVal)

    readonly property int count_: buttonData ? buttonData.length : 0
    readonly property real buttonWidth_: fillWidth && count_ > 0
        ? (width - 2 * spacing - (count_ - 1) * spacing) / count_
        : buttonSize.width

    implicitWidth: count_ * buttonSize.width + Math.max(0, count_ - 1) * spacing + 2 * spacing
    implicitHeight: buttonSize.height + 2 * spacing
    color: bgColor
    radius: rectRadius

    Row {
        x: root.spacing
        y: root.spacing
        spacing: root.spacing

        Repeater {
            model: root.buttonData

            VXButton {
                required property var modelData
                required property int index
                readonly property bool selected_: modelData.value === root.selectedValue
                objectName: root.objectName !== "" ? root.objectName + "_" + index : ""
                width: root.buttonWidth_
                height: root.buttonSize.height
                inputType: selected_ ? "default" : "text"
                inputTextType: "Body"
                inputRadius: 4
                inputText: modelData.label !== undefined ? modelData.label : ""
                inputIconSource: modelData.icon !== undefined ? modelData.icon : ""
                inputTextColor: selected_ ? root.selectedTextColor : root.unSelectedTextColor
                inputBgColor: selected_ ? root.selectedBgColor : root.unSelectedBgColor
                inputBorderColor: "transparent"
                backgourndItem.border.width: 0
                onClicked: root.clicked(modelData.value)
            }
        }
    }
}
