import QtQuick
import QtQuick.Dialogs
import Theme
import VXBasicComponents

Item {
    id: root
    objectName: "page_recording_setting"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_
    readonly property alias confirmDialog: confirm4k60_
    readonly property alias folderDialog: folderDialog_

    SettingScrollView {
        anchors.fill: parent
        spacing: 36

        Column {
            width: parent.width
            spacing: 36

            SettingCascaderRow {
                objectName: "row_recording_resolution"
                width: parent.width
                z: 10
                title: qsTranslate(root.tr_, "RecordingResolution")
                options: cppGlobalViewModel.recordResolutions
                selectedValue: cppGlobalViewModel.recordResolutionId
                tip: qsTranslate(root.tr_, "RecordingResolutionTips")
                onChanged: value => cppGlobalViewModel.changeRecordResolution(value)
            }
            SettingCascaderRow {
                objectName: "row_recording_fps"
                width: parent.width
                z: 9
                title: qsTranslate(root.tr_, "RecordingFPS")
                options: cppGlobalViewModel.recordFpsOptions
                selectedValue: cppGlobalViewModel.recordFpsId
                tip: qsTranslate(root.tr_, "RecordingFPSTips")
                onChanged: value => cppGlobalViewModel.changeRecordFps(value)
            }
            SettingCascaderRow {
                objectName: "row_recording_bitrate"
                width: parent.width
                z: 8
                title: qsTranslate(root.tr_, "RecordingBitrate")
                options: cppGlobalViewModel.recordBitOptions
                selectedValue: cppGlobalViewModel.recordBitrateId
                tip: qsTranslate(root.tr_, "RecordingBitrateTips")
                onChanged: value => cppGlobalViewModel.changeRecordBitrate(value)
            }
            SettingCascaderRow {
                objectName: "row_recording_seg_duration"
                width: parent.width
                z: 7
                title: qsTranslate(root.tr_, "MaxRecordingDuration")
                options: cppGlobalViewModel.recordSegDurationOptions
                selectedValue: cppGlobalViewModel.recordSegDurationId
                tip: qsTranslate(root.tr_, "MaxRecordingDurationTips")
                onChanged: value => cppGlobalViewModel.changeRecordSegDuration(value)
            }
        }

        Column {
            width: parent.width
            spacing: 12

            VXText {
                inputStyleType: "Title3"
                text: qsTranslate(root.tr_, "VideoFileLocation")
            }

            Rectangle {
                width: parent.width
                height: Math.max(pathText_.implicitHeight, selectButton_.height) + 24
                radius: 6
                color: Color.neutral.fill.c9

                VXText {
                    id: pathText_
                    anchors.left: parent.left
                    anchors.right: selectButton_.left
                    anchors.margins: 12
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WrapAnywhere
                    color: Color.brand.text
                    text: cppGlobalViewModel.recordFilePath
                }

                VXButton {
                    id: selectButton_
                    objectName: "btn_recording_select_path"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(80, implicitWidth)
                    height: 32
                    inputType: "black"
                    inputBgColor: Color.neutral.fill.c1
                    inputTextColor: Color.neutral.text.c8
                    inputRadius: 6
                    inputTextType: "Caption"
                    inputText: qsTranslate(root.tr_, "Select")
                    onClicked: cppGlobalViewModel.changeRecordFilePath()
                }
            }
        }
    }

    FolderDialog {
        id: folderDialog_
        objectName: "dialog_folder_recording_path"
        onAccepted: cppGlobalViewModel.applyRecordFilePath(selectedFolder.toString())
    }

    VXDialog {
        id: confirm4k60_
        objectName: "dialog_record_4k60_confirm"
        anchors.centerIn: parent
        width: 480
        dim: true
        inputTitle: qsTranslate(root.tr_, "RecordingResolution")
        inputContent: qsTranslate(root.tr_, "Record4K60FpsWarning")
        onOutputConfirmed: cppGlobalViewModel.confirmPendingRecordChange()
        // Every way of closing it that is not a confirmation keeps the
        // stored choice; after a confirmation nothing is held back.
        onClose: cppGlobalViewModel.cancelPendingRecordChange()
    }

    Connections {
        target: cppGlobalViewModel
        function onSigRequestSelectDirectory(currentPath) {
            folderDialog_.currentFolder = currentPath
            folderDialog_.open()
        }
        function onSigRecord4K60ConfirmRequired() { confirm4k60_.open() }
    }
}
