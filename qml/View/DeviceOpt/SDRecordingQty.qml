import QtQuick
import QtQuick.Layouts
import QtMultimedia
import Theme
import Singleton
import VXSingleton
import VXBasicComponents

// Recording to the camera's own SD card: the quality, the longest file, a
// raw preview of the camera and the record button. The choices are locked
// while the camera records; the button stays usable so that a recording
// can always be stopped.
ColumnLayout {
    id: root
    objectName: "comp_sd_recording_qty"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var info_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                 ? deviceInfoVM.deviceInfo : ({})
    readonly property var record_: typeof sdCardOptVM !== "undefined" && sdCardOptVM && sdCardOptVM.sdCardRecordInfo
                                   ? sdCardOptVM.sdCardRecordInfo : ({})
    readonly property var resolutions_: typeof sdCardOptVM !== "undefined" && sdCardOptVM
                                        ? sdCardOptVM.sdRecordResolutions : []
    readonly property var rates_: typeof sdCardOptVM !== "undefined" && sdCardOptVM ? sdCardOptVM.sdRecordFpsOptions : []
    readonly property var durations_: typeof sdCardOptVM !== "undefined" && sdCardOptVM
                                      ? sdCardOptVM.sdRecordSegDurationOptions : []
    readonly property bool mounted_: !!info_.sdCardInfo && info_.sdCardInfo.isMounted === true
    readonly property bool connected_: info_.connectedSta === 1
    readonly property bool recording_: !!record_.sdRecordSta
    readonly property bool haveOptions_: !!resolutions_ && resolutions_.length > 0 && !!rates_ && rates_.length > 0
    readonly property bool paramsEnabled_: mounted_ && connected_ && !recording_ && haveOptions_
    readonly property bool recordEnabled_: mounted_ && connected_ && (recording_ || haveOptions_)

    function first_(path) {
        return Array.isArray(path) ? path[0] : path
    }

    spacing: 0

    VXDashLine {
        Layout.topMargin: 24
        Layout.bottomMargin: 24
        Layout.fillWidth: true
        implicitHeight: 1
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 16

        RowLayout {
            id: titleRow_
            Layout.fillWidth: true
            spacing: 4

            VXText {
                Layout.fillWidth: false
                Layout.maximumWidth: titleRow_.width - tipsButton_.width - 4
                inputStyleType: "Title3"
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                elide: Text.ElideRight
                text: qsTranslate(root.trContext_, "RecordQualityTitle")
            }

            VXButton {
                id: tipsButton_
                objectName: "btn_sd_recording_qty_tips"
                Layout.topMargin: 2
                enabled: root.paramsEnabled_
                inputType: "text"
                inputIconSource: VXFwRes.image_icon_tips_tips_svg
                inputIconSize: 16
                hoverEnabled: true
                onHoveredChanged: hovered ? tipsPopup_.open() : tipsPopup_.close()
            }

            Item { Layout.fillWidth: true }
        }

        CascaderItem {
            objectName: "row_sd_recording_qty_resolution"
            Layout.fillWidth: true
            enabled: root.paramsEnabled_
            inputTitle: qsTranslate(root.trContext_, "Resolution")
            inputCascaderOpts: root.resolutions_
            inputCascaderSelectedVal: root.record_.sdRecordResolution
            cascaderItem.objectName: "cascader_sd_recording_qty_resolution"
            onChanged: value => sdCardOptVM.changeSdRecordResolution("", root.first_(value))
        }

        CascaderItem {
            objectName: "row_sd_recording_qty_fps"
            Layout.fillWidth: true
            enabled: root.paramsEnabled_
            inputTitle: qsTranslate(root.trContext_, "FPS")
            inputCascaderOpts: root.rates_
            inputCascaderSelectedVal: root.record_.sdRecordFps
            cascaderItem.objectName: "cascader_sd_recording_qty_fps"
            onChanged: value => sdCardOptVM.changeSdRecordFps("", root.first_(value))
        }

        CascaderItem {
            objectName: "row_sd_recording_qty_duration"
            Layout.fillWidth: true
            enabled: root.paramsEnabled_
            inputTitle: qsTranslate(root.trContext_, "MaxRecordingDuration")
            inputCascaderOpts: root.durations_
            inputCascaderSelectedVal: root.record_.sdRecordSegDuration
            onChanged: value => sdCardOptVM.changeSdRecordSegDuration("", root.first_(value))
        }

        Rectangle {
            objectName: "rect_sd_recording_qty_preview"
            Layout.fillWidth: true
            Layout.preferredHeight: 298
            color: Color.neutral.fill.c9
            radius: 8
            clip: true

            Rectangle {
                width: parent.width
                height: 208
                radius: 8
                color: Color.neutral.fill.c8

                VideoOutput {
                    id: rawPreview_
                    objectName: "video_sd_recording_qty_preview"
                    anchors.fill: parent
                    fillMode: VideoOutput.PreserveAspectFit
                    // The camera's raw frames come here while this block
                    // shows, and stop when it goes.
                    Component.onCompleted: avDeviceManager.rawPreviewVideoSink = videoSink
                    Component.onDestruction: avDeviceManager.rawPreviewVideoSink = null
                }
            }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 12
                spacing: 10

                VXText {
                    objectName: "text_sd_recording_qty_device_name"
                    Layout.fillWidth: true
                    inputStyleType: "Title3"
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    text: typeof deviceInfoVM !== "undefined" && deviceInfoVM ? deviceInfoVM.displayDeviceName : ""
                }

                VXButton {
                    objectName: "btn_sd_recording_qty_record"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 32
                    padding: 12
                    topPadding: 0
                    bottomPadding: 0
                    enabled: root.recordEnabled_
                    inputType: "default"
                    inputTextType: "Body"
                    inputEnabledOpacity: 1.0
                    inputRadius: 6
                    inputTextColor: enabled ? Color.neutral.text.c2 : Color.neutral.text.c6
                    inputBgColor: Color.neutral.fill.c10
                    inputBorderColor: enabled ? Color.neutral.border.c6 : Color.neutral.border.c7
                    inputIconSource: root.recording_ ? VXAppRes2.image_icon_sd_record_recording_svg
                                                     : VXAppRes2.image_icon_sd_record_record_svg
                    inputIconSize: 16
                    iconItem.opacity: enabled ? 1 : 0.5
                    inputText: root.recording_ && root.record_.recordTimeStr !== undefined
                               ? String(root.record_.recordTimeStr) : qsTranslate(root.trContext_, "RecordToSD")
                    onClicked: sdCardOptVM.toggleRecord("")
                }
            }
        }
    }

    // The tips show above the page, not in the column.
    Item {
        Layout.preferredHeight: 0
        Layout.fillWidth: true

        VXPopup {
            id: tipsPopup_
            objectName: "popup_sd_recording_qty_tips"
            width: 272
            height: tipsText_.implicitHeight + 24
            padding: 0
            inputTargetItem: tipsButton_
            inputPlacement: "bottomLeft"
            inputOffsetV: 4
            inputTransparentForInput: true
            background.color: Color.ext.tooltipBg

            VXText {
                id: tipsText_
                x: 12
                y: 12
                width: 248
                inputStyleType: "Helper"
                color: Color.ext.tooltipText
                horizontalAlignment: Text.AlignLeft
                text: qsTranslate(root.trContext_, "RecordQualityTips")
            }
        }
    }
}
