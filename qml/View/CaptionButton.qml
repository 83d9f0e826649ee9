import QtQuick
import Theme
import VXBasicComponents

// A button of a window's caption band: a 16 px icon in a 28 px cell that
// lightens while hovered and darkens while pressed, dimmed and inert while
// disabled. The whole cell takes the click.
Rectangle {
    id: button

    property alias iconSource: icon.source
    property color iconColor: Color.neutral.fill.c4
    property color hoverIconColor: iconColor
    readonly property alias hovered: area_.containsMouse
    readonly property alias pressed: area_.pressed

    signal clicked()
    signal entered()
    signal exited()

    width: 28
    height: 28
    radius: 4
    color: !enabled ? "transparent"
                    : area_.pressed ? Qt.rgba(0.5, 0.5, 0.5, 0.3)
                                    : area_.containsMouse ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
    opacity: enabled ? 1 : 0.4

    Accessible.role: Accessible.Button
    Accessible.name: objectName

    VXIcon {
        id: icon
        anchors.centerIn: parent
        inputIconSize: 16
        svgColor: area_.containsMouse ? button.hoverIconColor : button.iconColor
    }

    MouseArea {
        id: area_
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
        onEntered: button.entered()
        onExited: button.exited()
    }
}
