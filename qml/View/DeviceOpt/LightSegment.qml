import QtQuick
import Theme
import VXBasicComponents

// One segment of a two-way choice.
Rectangle {
    id: root

    property string text: ""
    property bool selected: false

    signal clicked()

    implicitWidth: Math.max(64, label.implicitWidth + 24)
    implicitHeight: 28
    radius: 6
    color: selected ? Color.brand.fill : Color.neutral.fill.c9
    opacity: enabled ? 1 : 0.5

    VXText {
        id: label
        anchors.centerIn: parent
        // White on the brand fill in both themes.
        color: root.selected ? Color.neutral.fill.c11 : Color.neutral.text.c2
        text: root.text
    }
    TapHandler { onTapped: root.clicked() }
}
