import QtQuick
import Theme
import VXSingleton
import VXBasicComponents

// Battery gauge: a small battery with its level bar and the percentage.
Item {
    id: root

    property real inputVal: 0
    property bool inputIsCharging: false
    property real inputRadius: 2
    property color inputBgColor: "#D9D9D9"

    readonly property real levelWidth_: Math.max(1, body.width * inputVal / 100)
    readonly property color levelColor_: inputVal <= 10 ? Color.functional.danger.c2
                                        : (inputVal <= 40 ? "#FFB41F" : Color.functional.success.c2)

    implicitWidth: 59
    implicitHeight: 24

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Item {
            width: 25
            height: 12
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                id: body
                width: 22
                height: 12
                radius: root.inputRadius
                color: root.inputBgColor
                clip: true

                // Rounded on the left only: a square patch covers the right
                // corners unless the bar is full.
                Rectangle {
                    objectName: root.objectName !== "" ? root.objectName + "_level" : ""
                    width: Math.min(root.levelWidth_, body.width)
                    height: parent.height
                    radius: root.inputRadius
                    color: root.levelColor_

                    Rectangle {
                        visible: parent.width < body.width
                        anchors.right: parent.right
                        width: Math.min(parent.width, root.inputRadius)
                        height: parent.height
                        color: root.levelColor_
                    }
                }

                VXIcon {
                    anchors.centerIn: parent
                    visible: root.inputIsCharging
                    inputIconSize: 12
                    source: VXFwRes.image_icon_battery_charging_svg
                }
            }

            Rectangle {
                x: body.width + 2
                anchors.verticalCenter: body.verticalCenter
                width: 1
                height: 4
                radius: 0.5
                color: root.inputBgColor
            }
        }

        VXText {
            anchors.verticalCenter: parent.verticalCenter
            width: implicitWidth
            wrapMode: Text.NoWrap
            inputStyleType: "SubCaption"
            text: Math.round(root.inputVal) + "%"
        }
    }
}
