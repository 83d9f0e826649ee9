import QtQuick
import VXSingleton
import VXBasicComponents

// Resets the device shown on the page, named by its key: the controlled
// device may change while the dialog is open.
VXSimpleDialog {
    id: root
    objectName: "dialog_confirm_reset_factory"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    inputTextIcon: VXFwRes.image_icon_warning_warning_svg
    inputContent: qsTranslate(trContext_, "ResetFactoryContent")
    onOutputConfirmed: ptzDeviceOptVM.resetFactory(deviceInfoVM.deviceInfo.deviceKey)
}
