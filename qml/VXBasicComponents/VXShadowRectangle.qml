import QtQuick
import Qt5Compat.GraphicalEffects
import Theme

// A rectangle with a drop shadow: the background of dialogs, popups and
// toasts. Clips its children.
Rectangle {
    id: root

    property bool inputIsEnable: true
    property real inputHorizontalShadowOffset: 0
    property real inputVerticalShadowOffset: 2
    property real inputShadowRadius: 10
    property int inputShadowSamples: 21
    property color inputShadowColor: Color.shadowColorM

    color: Color.neutral.fill.c10
    clip: true

    // Made as it shows: a page holds many closed dialogs and popups, and
    // each shadow built at once cost the window's start its blur's shader.
    layer.enabled: inputIsEnable && visible
    layer.effect: DropShadow {
        horizontalOffset: root.inputHorizontalShadowOffset
        verticalOffset: root.inputVerticalShadowOffset
        radius: root.inputShadowRadius
        samples: root.inputShadowSamples
        color: root.inputShadowColor
        transparentBorder: true
    }
}
