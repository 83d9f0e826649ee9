import QtQuick
import Theme
import VXBasicComponents

// An icon button of the preview's toolbars: white over the picture, brand
// coloured while `checked`, half transparent while disabled, with an
// optional tooltip.
Rectangle {
    id: root

    property url iconSource: ""
    property int iconSize: 20
    property bool checked: false
    property string tipText: ""
    readonly property alias hovered: mouse_.containsMouse
    readonly property alias mouseArea: mouse_

    signal clicked()

    implicitWidth: 32
    implicitHeight: 32
    radius: 6
    color: mouse_.containsMouse ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: objectName

    VXIcon {
        anchors.centerIn: parent
        inputIconSize: root.iconSize
        source: root.iconSource
        svgColor: root.checked ? Color.brand.nor : "#FFFFFF"
    }

    MouseArea {
        id: mouse_
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    VXTooltip {
        visible: root.tipText !== "" && mouse_.containsMouse
        text: root.tipText
    }
}
