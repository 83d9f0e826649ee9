import QtQuick
import Theme
import VXBasicComponents

// Shown for a device this program recognises but cannot drive: points the
// user at the companion application. "Download" closes at once, so it
// cannot be pressed twice; the outcome is the owner's to show.
VXSimpleDialog {
    id: root
    objectName: "dialog_not_support_device"

    signal ignoreClicked()
    signal downloadClicked()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    width: 440
    inputTitle: qsTranslate(trContext_, "NotSupportDeviceTip")
    inputTitleStyle: "Title3"
    inputTitleAlignment: "Left"
    inputDlgTitlePaddingH: 24
    inputDlgDetailPaddingH: 24
    inputDlgDetailPaddingVT: 0
    inputDlgDetailPaddingVB: 24
    inputDlgContentMarginVB: 0
    inputIsShowConfirm: false
    inputIsShowCancel: false

    inputContent: Component {
        Column {
            spacing: 0

            VXText {
                width: 392
                inputStyleType: "SubCaption"
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                text: qsTranslate(root.trContext_, "NotSupportDeviceDes")
            }

            Item { width: 1; height: 16 }

            Rectangle {
                width: 392
                height: 140
                radius: 6
                color: Color.neutral.fill.c9

                Column {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: -4
                    spacing: 8

                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 64
                        height: 64
                        fillMode: Image.PreserveAspectFit
                        source: "qrc:/res2/data/image/picture/TavroLink/logo.png"
                    }
                    VXText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        inputStyleType: "Helper"
                        text: qsTranslate(root.trContext_, "TAVROLINK")
                    }
                }
            }

            Item { width: 1; height: 48 }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16

                VXButton {
                    id: ignoreButton
                    objectName: "dialog_not_support_device_ignore"
                    implicitHeight: 36
                    implicitWidth: Math.max(100, ignoreMetrics.advanceWidth + 32)
                    inputRadius: 6
                    inputBgColor: "transparent"
                    inputBorderColor: Color.neutral.border.c6
                    inputTextType: "Body"
                    inputText: qsTranslate(root.trContext_, "IgnoreText")
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    onClicked: {
                        root.ignoreClicked()
                        root.close()
                    }
                    TextMetrics { id: ignoreMetrics; text: ignoreButton.inputText }
                }
                VXButton {
                    id: downloadButton
                    objectName: "dialog_not_support_device_download"
                    implicitHeight: 36
                    implicitWidth: Math.max(100, downloadMetrics.advanceWidth + 32)
                    inputRadius: 6
                    inputBgColor: Color.neutral.text.c1
                    inputTextColor: Color.neutral.text.c8
                    inputTextType: "Body"
                    inputText: qsTranslate(root.trContext_, "DownloadText")
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    onClicked: {
                        root.downloadClicked()
                        if (typeof linkAppDownloadVM !== "undefined" && linkAppDownloadVM)
                            linkAppDownloadVM.startDownload()
                        root.close()
                    }
                    TextMetrics { id: downloadMetrics; text: downloadButton.inputText }
                }
            }
        }
    }
}
