import QtQuick
import VXBasicComponents
import VXSingleton

// Asks before the account is logged out; the caller acts on outputConfirmed.
VXSimpleDialog {
    id: root
    objectName: "dialog_confirm_logout"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    inputTitle: ""
    inputTextIcon: VXFwRes.image_icon_warning_warning_svg
    inputContent: qsTranslate(trContext_, "ConfirmLogoutTips")
}
