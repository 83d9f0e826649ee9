import QtQuick
import Theme
import VXBasicComponents

// A choice of the custom brief; a selected chip is drawn whole in the
// brand gradient.
Item {
    id: root

    property string inputTagLabel: ""
    property bool inputTagSelected: false
    property real inputTagHeight: 32

    signal outputClicked()

    objectName: "comp_inspiration_tag_chip"
    width: label_.implicitWidth + 32
    height: inputTagHeight
    implicitWidth: width
    implicitHeight: height

    Accessible.role: Accessible.CheckBox
    Accessible.name: objectName
    Accessible.checked: inputTagSelected

    Rectangle {
        anchors.fill: parent
        visible: !root.inputTagSelected
        radius: height / 2
        color: Color.neutral.fill.c10
        border.width: DesignTokens.borderWidthXS
        border.color: Color.neutral.border.c4
    }

    VXText {
        id: label_
        objectName: root.objectName + "_text"
        anchors.centerIn: parent
        visible: !root.inputTagSelected
        text: root.inputTagLabel
        inputStyleType: "Caption"
        color: Color.neutral.text.c2
        wrapMode: Text.NoWrap
    }

    BrandGradientMask {
        anchors.fill: parent
        visible: root.inputTagSelected

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "#1AFFFFFF"
            border.width: DesignTokens.borderWidthXS
            border.color: "#FFFFFF"
        }

        VXText {
            anchors.centerIn: parent
            text: root.inputTagLabel
            inputStyleType: "Caption"
            color: "#FFFFFF"
            wrapMode: Text.NoWrap
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.outputClicked()
    }
}
