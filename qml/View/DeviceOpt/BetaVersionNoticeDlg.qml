import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXBasicComponents
import "BetaNoticePages.js" as BetaNoticePages

// Recommends the previous, stable release for a device that this version
// serves less well, with the edition's download page.
VXDialog {
    id: root
    objectName: "dialog_beta_version_notice"

    signal ignoreClicked()
    signal downloadClicked()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property string downloadPage_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                            && cppGlobalViewModel.isInternal ? BetaNoticePages.domestic
                                                                             : BetaNoticePages.international

    width: 440
    title: qsTranslate(trContext_, "NoticeText")
    inputIsShowClose: false
    inputDlgDetailPaddingH: 32
    inputDlgContentMarginVB: 32
    inputCancelText: qsTranslate(trContext_, "IgnoreText")
    inputConfirmText: qsTranslate(trContext_, "DownloadText")
    onOutputCancelled: ignoreClicked()
    onOutputConfirmed: {
        downloadClicked()
        Qt.openUrlExternally(downloadPage_)
    }

    inputContent: Component {
        ColumnLayout {
            spacing: 24

            VXText {
                objectName: "text_beta_version_notice"
                Layout.fillWidth: true
                inputStyleType: "SubCaption"
                textFormat: Text.PlainText
                text: qsTranslate(root.trContext_, "BetaNoticeText")
                      .arg(typeof deviceInfoVM !== "undefined" && deviceInfoVM ? deviceInfoVM.displayDeviceName : "")
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8

                Image {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                    source: VXAppRes2.image_picture_beta_notice_app_svg
                    sourceSize: Qt.size(128, 128)
                }

                VXText {
                    Layout.alignment: Qt.AlignHCenter
                    inputStyleType: "Caption"
                    text: qsTranslate(root.trContext_, "TavroStudio")
                }
            }
        }
    }
}
