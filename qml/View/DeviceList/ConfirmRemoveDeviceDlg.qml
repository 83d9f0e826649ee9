import QtQuick

// Confirms forgetting a camera, which the camera list offers for any listed
// camera. The memory-card recording state is known for the controlled
// camera only, so its warning shows only when the dialog is about that
// camera.
DeviceConfirmDialog {
    objectName: "dialog_confirm_remove_device"

    readonly property string controlledKey_: typeof videoDeviceVM !== "undefined" && videoDeviceVM
                                             ? videoDeviceVM.controlledDeviceKey : ""
    readonly property bool controlledRecording_: {
        if (typeof sdCardOptVM === "undefined" || !sdCardOptVM)
            return false
        const info = sdCardOptVM.sdCardRecordInfo
        return !!info && !!info.sdRecordSta
    }
    readonly property bool recordingWarning_: deviceKey !== "" && deviceKey === controlledKey_
                                              && controlledRecording_

    inputContent: qsTranslate(trContext_, recordingWarning_ ? "RemoveDeviceInRecordingTips" : "ConfirmRemoveDeviceTips")
    onOutputConfirmed: videoDeviceVM.removeDevice(deviceKey)
}
