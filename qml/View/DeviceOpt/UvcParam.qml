import QtQuick
import QtQuick.Layouts

// Every image parameter on one page, folded by its own header. Values are
// sent while the sliders move and not persisted here.
ColumnLayout {
    id: root
    objectName: "comp_uvc_param"
    spacing: 0

    property bool open_: true

    UvcSectionHeader {
        objectName: "row_uvc_param_header"
        arrowName: "icon_uvc_param_fold"
        open: root.open_
        onToggleRequested: root.open_ = !root.open_
    }

    UvcParamList {
        objectName: "list_uvc_param_effect"
        Layout.topMargin: 16
        visible: root.open_
        persist: false
        enabled: uvcConfigVM.activeFilterKey === "Custom"
        inputModel: uvcConfigVM.effectUvcParamKeys
        inputData: uvcConfigVM.effectUvcParamList
    }

    UvcAdvanceParams {
        Layout.topMargin: visible ? 16 : 0
        visible: root.open_ && inputModel !== undefined && inputModel !== null && inputModel.length > 0
    }
}
