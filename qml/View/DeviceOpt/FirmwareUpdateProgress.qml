import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents

// The running or failed upgrade's progress; a failed one can be dismissed
// by the bar's cancel icon.
ColumnLayout {
    id: root
    objectName: "comp_firmware_update_progress"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property int status_: typeof firmwareUpgradeVM !== "undefined" && firmwareUpgradeVM
                                   ? firmwareUpgradeVM.upgradeStatusNum : 0
    readonly property int progress_: typeof firmwareUpgradeVM !== "undefined" && firmwareUpgradeVM
                                     ? firmwareUpgradeVM.upgradeProgress : 0

    spacing: 8

    RowLayout {
        objectName: "row_firmware_update_progress_running"
        Layout.fillWidth: true
        visible: root.status_ === 1
        spacing: 8

        VXText {
            objectName: "text_firmware_update_progress_percent"
            Layout.fillWidth: false
            inputStyleType: "Caption"
            text: root.progress_ + "%"
        }
        VXText {
            Layout.fillWidth: true
            inputStyleType: "Helper"
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "InProcessing")
        }
    }

    VXText {
        objectName: "text_firmware_update_progress_failed"
        Layout.fillWidth: true
        visible: root.status_ === 3
        inputStyleType: "Helper"
        color: Color.functional.danger.text
        horizontalAlignment: Text.AlignLeft
        text: qsTranslate(root.trContext_, "UpgradeFaild")
    }

    VXProgress {
        objectName: "progress_firmware_update"
        Layout.fillWidth: true
        inputProgressPercent: root.progress_
        inputUsedBgColor: root.status_ === 3 ? Color.functional.danger.c2 : Color.neutral.fill.c1
        inputIsShowIcon: root.status_ !== 1
        onCancel: firmwareUpgradeVM.cancelUpgrade()
    }
}
