import QtQuick
import QtQuick.Layouts
import ColorGrading 1.0
import Theme

// The simple colour grading of the device page: the palette over the
// looks. While it is shown the view model holds the camera's grading link.
ColumnLayout {
    id: root
    objectName: "comp_color_grading_simple"

    readonly property var vm_: colorGradingVM

    // A firmware upgrade owns the camera: nothing here takes input then.
    enabled: !vm_.upgradeActive
    opacity: enabled ? 1 : 0.5
    spacing: DesignTokens.spacingXL

    Component.onCompleted: {
        vm_.simpleModuleActive = true
        vm_.activate()
    }
    Component.onDestruction: {
        vm_.simpleModuleActive = false
        vm_.deactivate()
    }

    ColorGradingSimplePalette {
        Layout.fillWidth: true
        // The palette shapes the picture only without a look.
        inputContentEnabled: root.vm_.currentFilter === GradingFilter.Origin
    }

    ColorGradingSimpleFilter {
        Layout.fillWidth: true
        inputCurrentFilter: root.vm_.currentFilter
        onFilterSelected: key => root.vm_.applyFilter(key)
    }
}
