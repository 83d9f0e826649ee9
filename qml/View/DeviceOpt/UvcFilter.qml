import QtQuick
import QtQuick.Layouts
import VXBasicComponents
import VXCombinationComponents

// The filter presets, at most eight cards of four a row.
ColumnLayout {
    id: root
    objectName: "comp_uvc_filter"
    spacing: 0

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var presets_: uvcConfigVM.filterGroupData ? uvcConfigVM.filterGroupData : []
    readonly property int rows_: Math.ceil(Math.min(presets_.length, group.maxButtons) / 4)

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        text: qsTranslate(root.trContext_, "Filter")
    }

    VXButtonGroup {
        id: group
        objectName: "group_uvc_filter"
        Layout.topMargin: 16
        Layout.bottomMargin: 32
        Layout.preferredHeight: 16 * (root.rows_ - 1) + 80 * Math.max(root.rows_, 1)
        buttonsPerRow: 4
        maxButtons: 8
        buttonData: root.presets_
        inputSelectedValues: uvcConfigVM.activeFilterKey
        onOutputSelectedValueChanged: function (val) {
            if (val !== uvcConfigVM.activeFilterKey)
                uvcConfigVM.changeActiveFilterKey(val)
        }
        onOutputAdded: console.log("UvcFilter: add request")
    }
}
