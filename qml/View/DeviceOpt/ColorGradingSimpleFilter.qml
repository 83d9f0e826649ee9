import QtQuick
import QtQuick.Layouts
import ColorGrading 1.0
import Theme
import VXBasicComponents
import VXCombinationComponents

// The grid of looks. Shows the current look it is given and asks for
// another one; it keeps no look of its own.
ColumnLayout {
    id: root
    objectName: "comp_color_grading_filter"

    property int inputCurrentFilter: GradingFilter.Origin

    // The look the user chose, as its number.
    signal filterSelected(int key)

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    // The catalogue does not change while the view lives.
    property var filters_: []
    readonly property int count_: filters_.length
    readonly property int rows_: Math.max(Math.ceil(count_ / 4), 1)
    // Keys are texts throughout: a number 0 would read as no selection.
    readonly property string currentKey_: String(inputCurrentFilter)
    // Rebuilt when the language changes, so the labels follow at once.
    readonly property var buttonData_: filters_.map(entry => ({
        buttonKey: String(entry.key),
        bottomTagText: qsTranslate(root.trContext_, entry.labelKey),
        bgImageSource: entry.img,
        iconSize: 80
    }))

    function choose_(value) {
        const key = String(value)
        if (key !== currentKey_)
            filterSelected(Number(key))
        // Until the owner reports another look, the current one stays shown.
        group.selectedValues = currentKey_
    }

    Component.onCompleted: filters_ = colorGradingVM.filterList()

    spacing: DesignTokens.spacingM

    RowLayout {
        Layout.fillWidth: true
        spacing: DesignTokens.spacingXS

        VXText {
            text: qsTranslate(root.trContext_, "Filter")
            inputStyleType: "Title3"
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: false
        }

        ColorGradingTipsIcon {
            objectName: "icon_color_grading_filter_tips"
            inputTips: qsTranslate(root.trContext_, "ColorGradingFilterTips")
        }

        Item { Layout.fillWidth: true }
    }

    VXButtonGroup {
        id: group
        objectName: "btngroup_color_grading_filter_select"
        Layout.fillWidth: true
        Layout.preferredHeight: 80 * root.rows_ + 16 * (root.rows_ - 1)
        multiSelect: false
        buttonsPerRow: 4
        maxButtons: Math.max(root.count_, 1)
        buttonSize: Qt.size(80, 80)
        inputIconSize: 80
        buttonData: root.buttonData_
        inputSelectedValues: root.currentKey_
        onOutputSelectedValueChanged: value => root.choose_(value)
    }
}
