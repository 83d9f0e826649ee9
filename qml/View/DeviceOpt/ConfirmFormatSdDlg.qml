import QtQuick
import Theme
import VXSingleton
import VXBasicComponents

// Asks before the controlled camera formats its SD card, then stays open
// with a busy button until the camera has answered.
VXSimpleDialog {
    id: root
    objectName: "dialog_confirm_format_sd"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool loading_: typeof deviceInfoVM !== "undefined" && deviceInfoVM
                                     ? deviceInfoVM.isSdFormatDlgLoading : false

    inputIsShowBack: false
    inputIsAsyncMode: true
    inputSureBtnPaddingH: 0
    inputIsConfirmLoading: loading_
    inputTextIcon: ThemeAsset.pick("image_icon_warning_warning", "svg", VXFwRes)
    inputContent: qsTranslate(trContext_, "ConfirmFormatSdTips")
    onOutputConfirmed: deviceInfoVM.formatSdCard("")
    // Closed while the camera was still formatting, the dialog cleared its
    // busy state; opened again it follows the request anew.
    onOpen: inputIsConfirmLoading = Qt.binding(() => root.loading_)

    // The request has ended (succeeded or failed) when the view model stops
    // loading: its state enum does not reach QML as a number in every
    // engine path, the flag does.
    Connections {
        target: typeof deviceInfoVM !== "undefined" ? deviceInfoVM : null
        function onIsSdFormatDlgLoadingChanged(value) {
            if (root.inputIsOpen && !value)
                root.close()
        }
    }
}
