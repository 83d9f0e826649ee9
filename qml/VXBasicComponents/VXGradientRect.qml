import QtQuick
import Theme

// A rounded rectangle with a vertical two-stop gradient.
Rectangle {
    id: root

    property real cornerRadius: 8
    property real borderWidth: 1
    property color borderColor: Color.neutral.border.c4
    property color gradientStart: "#FFF"
    property color gradientEnd: "#FFF"

    radius: cornerRadius
    border.width: borderWidth
    border.color: borderColor
    gradient: Gradient {
        GradientStop { position: 0.0; color: root.gradientStart }
        GradientStop { position: 1.0; color: root.gradientEnd }
    }
}
