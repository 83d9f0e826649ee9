import QtQuick
import QtQuick.Layouts
import ColorGrading 1.0
import Theme
import VXBasicComponents
import VXCombinationComponents

// Colour grading with a fast tab (the preset ranges) and a pro tab (free
// colours on a wheel). Only the shown tab's content exists.
ColumnLayout {
    id: root
    objectName: "comp_color_grading"

    readonly property var vm_: colorGradingVM
    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    property bool expanded_: true
    property string mode_: "fast"

    // The camera is switched before the other tab shows.
    function switchTo_(mode) {
        if (mode === mode_)
            return
        vm_.switchLutMode(mode === "major" ? ColorGradingVM.ProHsl : ColorGradingVM.SimpleHsl)
        mode_ = mode
    }

    spacing: DesignTokens.spacingM

    RowLayout {
        Layout.fillWidth: true

        VXText {
            text: qsTranslate(root.trContext_, "ColorGrading")
            inputStyleType: "Title3"
            horizontalAlignment: Text.AlignLeft
        }

        ColorGradingCollapseIcon {
            objectName: "icon_color_grading_collapse"
            inputExpanded: root.expanded_
            inputExpandedRotation: 0
            inputCollapsedRotation: 180
            onToggled: root.expanded_ = !root.expanded_
        }
    }

    ColumnLayout {
        visible: root.expanded_
        Layout.fillWidth: true
        spacing: 0

        VXExclusiveButtonGroup {
            objectName: "btngroup_color_grading_mode"
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            fillWidth: true
            buttonSize: Qt.size(120, 32 - 2 * spacing)
            buttonData: [
                { label: qsTranslate(root.trContext_, "Fast"), value: "fast" },
                { label: qsTranslate(root.trContext_, "Major"), value: "major" }
            ]
            selectedValue: root.mode_
            onClicked: newVal => root.switchTo_(newVal)
        }

        Loader {
            objectName: "loader_color_grading_fast"
            // Only the tab's own choice: folding the section keeps it.
            readonly property bool visible_: root.mode_ === "fast"
            visible: visible_
            active: visible_
            Layout.fillWidth: true
            Layout.topMargin: DesignTokens.spacingS + DesignTokens.spacingXS
            sourceComponent: ColorGradingFastContent {}
        }

        Loader {
            objectName: "loader_color_grading_pro"
            readonly property bool visible_: root.mode_ === "major"
            visible: visible_
            active: visible_
            Layout.fillWidth: true
            Layout.topMargin: DesignTokens.spacingS + DesignTokens.spacingXS
            sourceComponent: ColorGradingProfessionalContent {}
        }
    }
}
