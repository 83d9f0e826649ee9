import QtQuick
import Theme
import VXBasicComponents

// Downloads the offered installer and offers to install it. A failed
// download offers a retry, also for a forced update, which has no other way
// out of this dialog.
VXDialog {
    id: root
    objectName: "dialog_main_download_process"

    readonly property var vm_: typeof appUpgradeVM !== "undefined" ? appUpgradeVM : null
    readonly property bool done_: vm_ !== null && vm_.downloadSuc
    readonly property bool failed_: vm_ !== null && vm_.downloadFailed && !done_
    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    width: 600
    height: 300
    anchors.centerIn: parent
    inputIsAsyncMode: true
    inputTitle: qsTranslate(trContext_, "Install") + " "
                + (typeof VXGlobalSignalSlot !== "undefined" && VXGlobalSignalSlot ? VXGlobalSignalSlot.VXAPPNAME : "")
    inputIsShowConfirm: done_ || failed_
    inputConfirmText: failed_ ? qsTranslate(trContext_, "Retry") : qsTranslate(trContext_, "Install")
    inputIsShowCancel: vm_ === null || !vm_.forceUpgrade
    inputIsShowClose: inputIsShowCancel
    inputBtnWidth: 112
    inputBtnHeight: 40
    inputDlgDetailPaddingH: 52
    inputDlgTitlePaddingVT: 8
    inputDlgTitlePaddingVB: 8
    inputDlgDetailPaddingVB: 24
    inputDlgDetailPaddingVT: done_ ? 40 : 80
    inputDlgDetailSpace: 0
    inputDlgContentMarginVB: done_ ? 72 : 75

    onOutputConfirmed: {
        if (failed_) {
            vm_.startDownload()
            return
        }
        vm_.startInstall()
        root.close()
    }
    onOutputCancelled: {
        if (vm_)
            vm_.cancelDownload()
        root.close()
    }

    inputContent: Component {
        Item {
            implicitWidth: 496
            implicitHeight: 64

            Row {
                anchors.centerIn: parent
                spacing: 8
                visible: !root.done_ && !root.failed_

                Rectangle {
                    id: track
                    objectName: "dialog_main_download_process_bar"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 380
                    height: 8
                    radius: 4
                    color: Color.ext.progressTrack
                    clip: true

                    Rectangle {
                        id: fill
                        readonly property bool moving_: root.vm_ !== null && root.vm_.downloadIndeterminate
                        height: parent.height
                        radius: 4
                        color: Color.neutral.fill.c1
                        width: moving_ ? track.width / 4 : track.width * Math.max(0, Math.min(1, root.vm_ ? root.vm_.downloadProcess : 0))
                        onMoving_Changed: if (!moving_) x = 0

                        NumberAnimation on x {
                            running: fill.moving_ && root.visible
                            loops: Animation.Infinite
                            from: -track.width / 4
                            to: track.width
                            duration: 1200
                        }
                    }
                }
                VXText {
                    anchors.verticalCenter: parent.verticalCenter
                    color: Color.neutral.text.c2
                    text: root.vm_ ? root.vm_.downloadSize : ""
                }
                VXText {
                    anchors.verticalCenter: parent.verticalCenter
                    inputStyleType: "Helper"
                    color: Color.neutral.text.c4
                    visible: text !== "/"
                    text: "/" + (root.vm_ ? root.vm_.downloadTotalSize : "")
                }
            }

            VXText {
                objectName: "dialog_main_download_process_failed"
                anchors.centerIn: parent
                visible: root.failed_
                color: Color.neutral.text.c2
                text: qsTranslate(root.trContext_, "LinkAppDownloadFailedTip")
            }

            Image {
                anchors.centerIn: parent
                visible: root.done_
                width: 64
                height: 64
                source: "qrc:/res2/data/image/icon/appUpgrade/download.svg"
            }
        }
    }
}
