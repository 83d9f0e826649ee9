import QtQuick
import Singleton
import VXBasicComponents

// The fold sign of a section title; turns between its two angles.
VXIcon {
    id: root

    property bool inputExpanded: true
    property real inputExpandedRotation: 0
    property real inputCollapsedRotation: 180

    signal toggled()

    source: VXAppRes2.image_icon_color_grading_collapse_svg
    inputIconSize: 16
    rotation: inputExpanded ? inputExpandedRotation : inputCollapsedRotation
    mouseItem.enabled: true

    Connections {
        target: root.mouseItem
        function onClicked() { root.toggled() }
    }

    Behavior on rotation {
        NumberAnimation { duration: 200 }
    }
}
