import QtQuick
import Theme
import VXBasicComponents

// One tab of the result page's script.
Item {
    id: root

    property string inputLabel: ""
    property bool inputIsSelected: false

    signal outputClicked()

    objectName: "comp_inspiration_result_tab_chip"
    width: Math.max(60, label_.implicitWidth + 32)
    height: 32
    implicitWidth: width
    implicitHeight: height

    Accessible.role: Accessible.PageTab
    Accessible.name: objectName

    Rectangle {
        anchors.fill: parent
        visible: !root.inputIsSelected
        radius: 16
        color: Color.neutral.fill.c10
        border.width: DesignTokens.borderWidthXS
        border.color: Color.neutral.border.c4
    }

    BrandGradientMask {
        anchors.fill: parent
        visible: root.inputIsSelected
        opacity: 0.1

        Rectangle { anchors.fill: parent; radius: 16; color: "#FFFFFF" }
    }

    BrandGradientMask {
        anchors.fill: parent
        visible: root.inputIsSelected

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "transparent"
            border.width: DesignTokens.borderWidthXS
            border.color: "#FFFFFF"
        }
    }

    VXText {
        id: label_
        objectName: root.objectName + "_text"
        anchors.centerIn: parent
        text: root.inputLabel
        inputStyleType: "Caption"
        color: root.inputIsSelected ? Color.brand.text : Color.neutral.text.c2
        wrapMode: Text.NoWrap
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.outputClicked()
    }
}
