import QtQuick
import VXBasicComponents

// Tells the user that a firewall may keep the cameras' traffic out, and how
// to let the program through.
VXDialog {
    id: root
    objectName: "dialog_firewall_warning"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    width: 440
    anchors.centerIn: parent
    dim: true
    inputTitle: qsTranslate(trContext_, "FirewallWarningTitle")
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
            objectName: "text_firewall_warning_body"
            inputStyleType: "SubCaption"
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            text: qsTranslate(root.trContext_, "FirewallWarningBody")
        }
    }
    inputBtnTextType: "Caption"
    inputIsShowCancel: false
    inputConfirmText: qsTranslate(trContext_, "GotIt")
}
