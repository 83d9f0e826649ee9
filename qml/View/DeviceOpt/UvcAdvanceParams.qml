import QtQuick
import QtQuick.Layouts

// The advanced parameters; always usable, whatever filter is active. A
// camera without any leaves no gap.
UvcParamList {
    objectName: "list_uvc_advance_params"
    visible: inputModel !== undefined && inputModel !== null && inputModel.length > 0
    inputModel: uvcConfigVM.advanceUvcParamKeys
    inputData: uvcConfigVM.advanceUvcParamList
}
