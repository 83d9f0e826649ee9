import QtQuick
import Qt5Compat.GraphicalEffects
import Theme
import VXBasicComponents

// A choice of the custom brief; a selected chip is drawn in the brand
// gradient, its label in the gradient for text.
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
    }

    VXText {
        id: selectedLabel_
        anchors.centerIn: parent
        visible: false
        text: root.inputTagLabel
        inputStyleType: "Caption"
        color: "#FFFFFF"
        wrapMode: Text.NoWrap
    }

    LinearGradient {
        anchors.fill: selectedLabel_
        visible: root.inputTagSelected
        source: selectedLabel_
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: Color.neutral.fill.c11GradientTextStops[0].position; color: Color.neutral.fill.c11GradientTextStops[0].color }
            GradientStop { position: Color.neutral.fill.c11GradientTextStops[1].position; color: Color.neutral.fill.c11GradientTextStops[1].color }
            GradientStop { position: Color.neutral.fill.c11GradientTextStops[2].position; color: Color.neutral.fill.c11GradientTextStops[2].color }
            GradientStop { position: Color.neutral.fill.c11GradientTextStops[3].position; color: Color.neutral.fill.c11GradientTextStops[3].color }
            GradientStop { position: Color.neutral.fill.c11GradientTextStops[4].position; color: Color.neutral.fill.c11GradientTextStops[4].color }
            GradientStop { position: Color.neutral.fill.c11GradientTextStops[5].position; color: Color.neutral.fill.c11GradientTextStops[5].color }
            GradientStop { position: 1.0; color: Color.neutral.fill.c11GradientTextStops[5].color }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.outputClicked()
    }
}
