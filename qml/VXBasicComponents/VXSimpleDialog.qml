import QtQuick
import VXSingleton

// The compact dialog: a fixed width, centred in its host, with small
// buttons and close icon.
VXDialog {
    width: 440
    anchors.centerIn: parent
    inputBtnWidth: 80
    inputBtnHeight: 36
    inputDlgDetailPaddingH: 24
    inputDlgDetailPaddingVT: 8
    inputDlgDetailPaddingVB: 24
    inputDlgContentMarginVB: 0
    inputDlgDetailSpace: 48
    inputCloseIcon: VXFwRes.image_icon_close_small_svg
    inputCloseIconSize: 16
}
