import QtQuick
import VXSingleton
import VXBasicComponents

// Puts the device's picture effects back to their defaults after the user
// confirms.
Item {
    id: root
    objectName: "comp_effects_restore"
    implicitWidth: restoreButton.implicitWidth
    implicitHeight: restoreButton.implicitHeight

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    VXButton {
        id: restoreButton
        objectName: "btn_effects_restore_restore"
        inputText: qsTranslate(root.trContext_, "Restore")
        onClicked: confirmDialog.open()
    }

    VXSimpleDialog {
        id: confirmDialog
        objectName: "dialog_effects_restore_confirm"
        inputTextIcon: VXFwRes.image_icon_warning_warning_svg
        inputContent: qsTranslate(root.trContext_, "ConfirmRestoreEffectTips")
        onOutputConfirmed: ptzDeviceOptVM.restoreEffectParams("")
    }
}
