import QtQuick
import QtQuick.Layouts

// Exposure: the image-effects header, whose arrow folds the whole section
// (the anti-flicker row and the colour section go with it), and the
// exposure sliders, usable only with the custom filter.
ColumnLayout {
    id: root
    objectName: "comp_uvc_param_exposure"
    spacing: 0

    UvcSectionHeader {
        objectName: "row_uvc_param_exposure_header"
        arrowName: "icon_uvc_param_exposure_fold"
        open: uvcConfigVM.exposureSectionOpen
        onToggleRequested: uvcConfigVM.exposureSectionOpen = !uvcConfigVM.exposureSectionOpen
    }

    UvcParamList {
        objectName: "list_uvc_param_exposure"
        Layout.topMargin: 16
        visible: uvcConfigVM.exposureSectionOpen
        enabled: uvcConfigVM.activeFilterKey === "Custom"
        inputModel: uvcConfigVM.exposureParamKeys
        inputData: uvcConfigVM.exposureParamList
    }
}
