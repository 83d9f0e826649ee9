import QtQuick
import Theme
import VXBasicComponents

// Asks whether a camera on its wireless link should use the USB cable just
// plugged into it. inputId is the camera's key; keeping the wireless link
// changes nothing.
VXDialog {
    id: root
    objectName: "dialog_usb_connected"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    width: 440
    anchors.centerIn: parent
    dim: true
    inputTitle: qsTranslate(trContext_, "UsbConnected")
    inputTitleAlignment: "Left"
    inputTitleStyle: "Title3"
    inputDlgTitlePaddingH: 16
    inputDlgTitlePaddingV: 16
    inputCloseIconSize: 16
    inputDlgDetailPaddingH: 24
    inputDlgDetailPaddingVT: 16
    inputDlgDetailPaddingVB: 24
    inputContent: Component {
        VXText {
            objectName: "text_usb_connected_tips"
            inputStyleType: "SubCaption"
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "UsbConnectedTips")
        }
    }
    inputBtnTextType: "Caption"
    inputSureBtnPaddingH: 16
    inputCancelBtnPaddingH: 16
    inputConfirmText: qsTranslate(trContext_, "UseUsb")
    inputCancelText: qsTranslate(trContext_, "KeepWireless")
    // Drawn in the theme's inverted fill so that it follows the theme.
    inputCancelBtnType: "black"
    inputCancelBgColor: Color.neutral.fill.c1
    inputCancelTextColor: Color.neutral.text.c8

    onOutputConfirmed: videoDeviceVM.toggleConnectedType(inputId)
}
