import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton
import VXBasicComponents

// The image-effects title with the arrow that folds its section.
RowLayout {
    id: root

    property bool open: true
    property alias arrowName: arrow.objectName

    signal toggleRequested()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    Layout.fillWidth: true
    Layout.preferredHeight: 24
    spacing: 0

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        text: qsTranslate(root.trContext_, "Color")
    }

    VXIcon {
        id: arrow
        inputIconSize: 16
        source: VXFwRes.image_icon_arrow_pull_down_svg
        svgColor: Color.neutral.fill.c3
        rotation: root.open ? 0 : 180
        Behavior on rotation { NumberAnimation { duration: 500 } }

        TapHandler { onTapped: root.toggleRequested() }
    }
}
