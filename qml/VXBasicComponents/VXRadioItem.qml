import QtQuick
import Theme

// One choice of a radio group: a ring with a label ("text" mode) or a
// colour disc or picture ("color" mode).
Item {
    id: root

    property var value
    property string label: ""
    property bool isSelected: false
    property color selectedColor: "#4080FF"
    property color unselectedColor: "#DDDDDD"
    property color textColor: "#000000"
    property int fontSize: 16
    property string mode: "text"
    property color dotColor: "transparent"
    property url dotImage: ""
    property url dotSelImage: ""
    property bool showLabel: true
    property real dotSize: 20
    property real itemSize: 32
    property color dotBorderColor: "transparent"
    property real dotBorderWidth: 0
    property real labelSpacing: 12
    readonly property color borderColor: dotImage.toString() !== "" ? selectedColor : dotColor

    signal clicked()

    implicitWidth: mode === "text" ? (showLabel ? labelText.implicitWidth : 0) + 16 + labelSpacing : itemSize
    implicitHeight: mode === "text" ? Math.max(showLabel ? labelText.implicitHeight : 0, 16) : itemSize
    clip: true

    Accessible.role: Accessible.RadioButton
    Accessible.name: objectName
    Accessible.checkable: true
    Accessible.checked: isSelected

    // -- text mode
    Row {
        visible: root.mode === "text"
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.labelSpacing

        Rectangle {
            width: 16
            height: 16
            radius: 8
            anchors.verticalCenter: parent.verticalCenter
            color: "transparent"
            border.width: root.isSelected ? 4 : 2
            border.color: root.isSelected ? root.selectedColor : root.unselectedColor

            Behavior on border.color {
                ColorAnimation { duration: 100; easing.type: Easing.InOutQuad }
            }
        }

        Text {
            textFormat: Text.PlainText
            id: labelText
            visible: root.showLabel
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, root.width - 16 - root.labelSpacing))
            text: root.label
            color: root.textColor
            font.family: DesignTokens.fontFamily
            font.pixelSize: root.fontSize
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }

    // -- colour mode
    Item {
        visible: root.mode === "color"
        width: root.itemSize
        height: root.itemSize

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            visible: root.isSelected && root.dotSelImage.toString() === ""
            color: "#FFFFFF"
            border.width: 1.5
            border.color: root.borderColor
        }

        Rectangle {
            id: dot
            width: root.dotSize
            height: root.dotSize
            radius: width / 2
            anchors.centerIn: parent
            visible: !(root.isSelected && root.dotSelImage.toString() !== "")
            color: root.dotColor
            border.width: root.dotBorderWidth
            border.color: root.dotBorderColor
            clip: true

            Image {
                anchors.fill: parent
                visible: root.dotImage.toString() !== ""
                source: root.dotImage
                fillMode: Image.PreserveAspectCrop
            }
        }

        Image {
            anchors.fill: parent
            visible: root.isSelected && root.dotSelImage.toString() !== ""
            source: visible ? root.dotSelImage : ""
            fillMode: Image.PreserveAspectFit
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
