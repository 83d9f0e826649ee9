import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Theme
import VXBasicComponents

// Announces a newer version with its release notes. "Upgrade" starts the
// download and hands over to the download dialog; a forced update has no
// other way on.
VXDialog {
    id: root
    objectName: "dialog_main_new_version"

    // The download dialog that "Upgrade" opens; set by the window that
    // declares both.
    property var inputDownloadDialog: null

    readonly property var vm_: typeof appUpgradeVM !== "undefined" ? appUpgradeVM : null
    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property string notes_: vm_ ? vm_.upgradeMsg : ""
    // The notes end left of the background picture's arrow and inner rings,
    // which take the right part of the dialog at mid height.
    readonly property real notesRightMargin_: 136

    width: 600
    // Grows with the notes up to a limit; beyond it the notes scroll.
    height: Math.max(228, Math.min(232 + notesMeasure.height, 568))
    anchors.centerIn: parent
    inputBgImage: "qrc:/res2/data/image/background/app_upgrade_bg.png"
    inputTitle: ""
    inputIsShowClose: vm_ === null || !vm_.forceUpgrade
    inputIsShowCancel: false
    inputConfirmText: qsTranslate(trContext_, "Upgrade")
    inputBtnMinWidth: 112
    inputBtnHeight: 40
    inputDlgDetailPaddingH: 52
    inputDlgTitlePaddingVT: 12
    inputDlgTitlePaddingVB: 0
    inputDlgDetailPaddingVT: 16
    inputDlgDetailSpace: 0
    inputDlgContentMarginVB: 40
    inputDlgDetailPaddingVB: 24

    onOutputConfirmed: {
        if (vm_)
            vm_.startDownload()
        if (inputDownloadDialog)
            inputDownloadDialog.open()
    }

    // Measures the notes as the scroll view sets them.
    VXText {
        id: notesMeasure
        visible: false
        width: 600 - 2 * 52 - root.notesRightMargin_
        font.pixelSize: 14
        lineHeight: 22
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: root.notes_
    }

    inputContent: Component {
        ColumnLayout {
            spacing: 0

            VXText {
                objectName: "dialog_main_new_version_heading"
                font.pixelSize: 24
                font.weight: Font.Medium
                lineHeight: 32
                color: Color.neutral.text.c1
                horizontalAlignment: Text.AlignLeft
                text: qsTranslate(root.trContext_, "NewVersion")
            }

            VXText {
                objectName: "dialog_main_new_version_number"
                Layout.topMargin: 2
                font.pixelSize: 14
                lineHeight: 22
                // On the fixed background picture in either theme.
                color: Color.neutral.text.c4
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                text: qsTranslate(root.trContext_, "VersionNumber") + ": " + (root.vm_ ? root.vm_.displayVersion : "")
            }

            Controls.ScrollView {
                id: scroll
                objectName: "scrollview_main_upgrade_msg"
                Layout.topMargin: 24
                Layout.rightMargin: root.notesRightMargin_
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                clip: true
                Controls.ScrollBar.horizontal.policy: Controls.ScrollBar.AlwaysOff
                Controls.ScrollBar.vertical: Controls.ScrollBar {
                    parent: scroll
                    x: scroll.width - width
                    y: scroll.topPadding
                    height: scroll.availableHeight
                    policy: scroll.contentHeight > scroll.availableHeight ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AlwaysOff
                    contentItem: Rectangle {
                        implicitWidth: 6
                        radius: 3
                        color: Color.ext.scrollThumb
                    }
                    background: Item {}
                }

                VXText {
                    objectName: "dialog_main_new_version_notes"
                    width: scroll.availableWidth
                    font.pixelSize: 14
                    lineHeight: 22
                    color: Color.neutral.text.c3
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignTop
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: root.notes_
                }
            }
        }
    }
}
