import QtQuick

// Confirms breaking a camera's connection; the camera stays listed.
DeviceConfirmDialog {
    objectName: "dialog_confirm_disconnect"

    inputContent: qsTranslate(trContext_, "ConfirmDisconnectDeviceTips")
    onOutputConfirmed: videoDeviceVM.disConnect(deviceKey)
}
