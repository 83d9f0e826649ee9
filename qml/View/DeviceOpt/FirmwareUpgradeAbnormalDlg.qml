import QtQuick
import Theme
import VXSingleton
import VXBasicComponents

// Why a firmware upgrade could not start; the page fills in the text before
// it opens the dialog.
VXSimpleDialog {
    id: root
    objectName: "dialog_firmware_upgrade_abnormal"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    property string text: ""

    dim: true
    inputIsShowCancel: false
    inputTextIcon: ThemeAsset.pick("image_icon_warning_warning", "svg", VXFwRes)
    inputContent: text
    inputConfirmText: qsTranslate(trContext_, "GotIt")
}
