import QtQuick
import Theme
import VXBasicComponents

// One round button of the mini-mode bar. With a text it widens into a pill
// that holds the icon and the text; active, it takes the brand colour.
Item {
    id: root

    property string inputIconSource: ""
    // Transparent keeps the icon's own colours.
    property color inputIconColor: "transparent"
    property bool inputActive: false
    property string inputText: ""
    property string inputTipText: ""
    property color inputBackgroundColor: Color.neutral.fill.c8

    signal outputClicked()

    readonly property bool widened_: inputText !== ""
    readonly property alias hovered: area.containsMouse

    implicitWidth: widened_ ? content.implicitWidth + 24 : 56
    implicitHeight: 56
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: objectName

    Rectangle {
        objectName: root.objectName !== "" ? root.objectName + "_background" : ""
        anchors.fill: parent
        radius: height / 2
        color: root.inputActive ? (area.containsMouse ? Color.brand.hover : Color.brand.nor)
                                : (area.containsMouse ? Color.neutral.fill.c7 : root.inputBackgroundColor)
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6

        VXIcon {
            objectName: root.objectName !== "" ? root.objectName + "_icon" : ""
            anchors.verticalCenter: parent.verticalCenter
            inputIconSize: 24
            source: root.inputIconSource
            svgColor: root.inputActive && root.inputIconColor.a > 0 ? "#FFFFFF" : root.inputIconColor
        }
        VXText {
            objectName: root.objectName !== "" ? root.objectName + "_text" : ""
            anchors.verticalCenter: parent.verticalCenter
            visible: root.widened_
            wrapMode: Text.NoWrap
            color: Color.neutral.text.c2
            text: root.inputText
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.outputClicked()
    }

    VXTooltip {
        objectName: root.objectName !== "" ? root.objectName + "_tooltip" : ""
        visible: area.containsMouse && root.inputTipText !== ""
        text: root.inputTipText
    }
}
