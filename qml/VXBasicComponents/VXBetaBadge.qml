import QtQuick
import Qt5Compat.GraphicalEffects
import Theme

// The "Beta" tag: the brand gradient seen through a rounded outline and the
// text, or a grey tag.
Item {
    id: root

    property bool isGradient: true
    // Turn of the gradient, in radians.
    property real brandGradientAngle: 0

    implicitWidth: isGradient ? 34 : 42
    implicitHeight: isGradient ? 16 : 18

    // -- gradient style: the mask's alpha lets the gradient through
    Item {
        id: mask
        anchors.fill: parent
        visible: false

        Rectangle {
            anchors.fill: parent
            radius: 4
            color: "#1AFFFFFF"
            border.width: 1
            border.color: "#FFFFFF"
        }

        VXText {
            anchors.centerIn: parent
            text: "Beta"
            inputStyleType: "Helper"
            inputNaturalLineHeight: true
            wrapMode: Text.NoWrap
            color: "#FFFFFF"
        }
    }

    Item {
        id: gradientArea
        anchors.fill: parent
        visible: false

        // A square of the badge's diagonal, so that any turn covers it.
        LinearGradient {
            readonly property real side: Math.sqrt(root.width * root.width + root.height * root.height)
            width: side
            height: side
            anchors.centerIn: parent
            rotation: root.brandGradientAngle * 180 / Math.PI
            start: Qt.point(0, 0)
            end: Qt.point(side, 0)
            gradient: Gradient {
                GradientStop { position: 0.0; color: Color.neutral.fill.c11GradientTextStops[0].color }
                GradientStop { position: 0.5; color: Color.neutral.fill.c11GradientTextStops[2].color }
                GradientStop { position: 1.0; color: Color.neutral.fill.c11GradientTextStops[5].color }
            }
        }
    }

    OpacityMask {
        visible: root.isGradient
        anchors.fill: parent
        source: gradientArea
        maskSource: mask
    }

    // -- grey style
    Rectangle {
        visible: !root.isGradient
        anchors.fill: parent
        radius: 4
        color: Color.neutral.fill.c8
        border.width: 1
        border.color: Color.neutral.border.c6

        VXText {
            anchors.centerIn: parent
            text: "Beta"
            inputStyleType: "Helper_Medium"
            inputNaturalLineHeight: true
            wrapMode: Text.NoWrap
            color: Color.neutral.text.c3
        }
    }
}
