import QtQuick
import Theme
import VXBasicComponents

// Zoom stepper between 1.0 and 1.5. It does not change `currentValue`: the
// buttons emit the requested value.
Rectangle {
    id: root

    property real currentValue: 1.0
    property real step: 0.1

    signal plusClicked(real value)
    signal minusClicked(real value)
    signal updateValue(real value)

    function limited_(value) {
        return Math.round(Math.max(1.0, Math.min(1.5, value)) * 10) / 10
    }

    onCurrentValueChanged: updateValue(limited_(currentValue))

    implicitWidth: 48
    implicitHeight: 144
    radius: 24
    color: Color.neutral.fill.c9

    Accessible.role: Accessible.Grouping
    Accessible.name: objectName

    Rectangle {
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        radius: 20
        color: Color.neutral.fill.c7

        Rectangle { anchors.centerIn: parent; width: 14; height: 2; color: Color.neutral.fill.c2 }
        Rectangle { anchors.centerIn: parent; width: 2; height: 14; color: Color.neutral.fill.c2 }

        MouseArea {
            objectName: root.objectName !== "" ? root.objectName + "_plus" : ""
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.plusClicked(Math.round(Math.min(root.currentValue + root.step, 1.5) * 10) / 10)
        }
    }

    VXText {
        anchors.centerIn: parent
        width: implicitWidth
        wrapMode: Text.NoWrap
        text: root.currentValue.toFixed(1) + "x"
        color: Color.neutral.text.c2
    }

    Item {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40

        Rectangle { anchors.centerIn: parent; width: 16; height: 2; color: Color.neutral.fill.c2 }

        MouseArea {
            objectName: root.objectName !== "" ? root.objectName + "_minus" : ""
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.minusClicked(Math.round(Math.max(root.currentValue - root.step, 1.0) * 10) / 10)
        }
    }
}
