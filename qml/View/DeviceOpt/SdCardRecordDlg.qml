import QtQuick
import Theme
import VXSingleton
import VXBasicComponents

// Why recording to the camera's SD card failed; the page fills in the text
// before it opens the dialog.
VXDialog {
    id: root
    objectName: "dialog_sd_card_record"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    property string text: ""

    width: Math.max(440, implicitWidth)
    inputTitleAlignment: "Left"
    inputDlgDetailPaddingVB: 24
    inputDlgContentMarginVB: 40
    inputIsShowCancel: false
    inputConfirmText: qsTranslate(trContext_, "OK")
    inputContent: Component {
        Row {
        spacing: 8

        VXIcon {
            anchors.verticalCenter: parent.verticalCenter
            inputIconSize: 24
            source: VXFwRes.image_icon_warning_warning_svg
        }

        VXText {
            objectName: "text_sd_card_record"
            anchors.verticalCenter: parent.verticalCenter
            inputStyleType: "SubCaption"
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            text: root.text
        }
        }
    }
}
