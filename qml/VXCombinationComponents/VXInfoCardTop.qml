import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents

// The top part of the information cards: image box, title and battery
// gauge, on the card's top colour with rounded top corners.
Rectangle {
    id: root

    // The card whose input properties are shown.
    property Item card: null
    property real verticalMargin: 16

    implicitHeight: Math.max(row.implicitHeight, card ? card.inputTopContentH : 0) + 2 * verticalMargin
    color: card ? card.inputTopWrapperBgColor : "transparent"
    radius: card ? Math.max(0, card.inputRadius - 1) : 0

    // Square bottom corners.
    Rectangle {
        width: parent.width
        height: Math.min(parent.height, parent.radius)
        y: parent.height - height
        color: parent.color
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: root.verticalMargin
        anchors.bottomMargin: root.verticalMargin
        spacing: 8

        Rectangle {
            Layout.preferredWidth: root.card ? root.card.inputSvgBgSize : 0
            Layout.preferredHeight: Layout.preferredWidth
            Layout.rightMargin: root.card ? root.card.inputImgRightMargin : 0
            color: root.card ? root.card.inputSvgBgColor : "transparent"
            radius: root.card ? root.card.inputSvgBgRadius : 0

            VXIcon {
                anchors.centerIn: parent
                inputIconSize: root.card ? root.card.inputImgSize : 16
                source: root.card ? root.card.inputImgUrl : ""
                svgColor: root.card ? root.card.inputSvgColor : "transparent"
            }
        }

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            inputStyleType: "Title3"
            text: root.card ? root.card.inputTitle : ""
        }

        // A card without a level (undefined) shows no gauge.
        VXBatteryLevel {
            objectName: root.card && root.card.objectName !== "" ? root.card.objectName + "_battery" : ""
            visible: root.card !== null && typeof root.card.inputVal === "number"
            Layout.preferredWidth: 60
            inputVal: root.card && typeof root.card.inputVal === "number" ? root.card.inputVal : 0
            inputIsCharging: root.card ? root.card.inputIsCharging : false
        }
    }
}
