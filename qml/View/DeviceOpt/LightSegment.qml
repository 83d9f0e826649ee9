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
    color: selected ? Color.brand.nor : Color.neutral.fill.c9
    opacity: enabled ? 1 : 0.5

    VXText {
        id: label
        anchors.centerIn: parent
        color: root.selected ? Color.neutral.text.c8 : Color.neutral.text.c2
        text: root.text
    }
    TapHandler { onTapped: root.clicked() }
}
