import QtQuick

Item {
    id: root
    objectName: "page_live_streaming_setting"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_

    Column {
        anchors.fill: parent
        anchors.rightMargin: 16
        spacing: 36

        SettingCascaderRow {
            objectName: "row_live_resolution"
            width: parent.width
            z: 10
            title: qsTranslate(root.tr_, "LiveResolution")
            options: cppGlobalViewModel.liveResolutions
            selectedValue: cppGlobalViewModel.liveResolutionId
            tip: qsTranslate(root.tr_, "LiveResolutionTips")
            onChanged: value => cppGlobalViewModel.changeLiveResolution(value)
        }
        SettingCascaderRow {
            objectName: "row_live_fps"
            width: parent.width
            z: 9
            title: qsTranslate(root.tr_, "LiveFPS")
            options: cppGlobalViewModel.liveFpsOptions
            selectedValue: cppGlobalViewModel.liveFpsId
            tip: qsTranslate(root.tr_, "LiveFPSTips")
            onChanged: value => cppGlobalViewModel.changeLiveFps(value)
        }
        SettingCascaderRow {
            objectName: "row_live_bitrate"
            width: parent.width
            z: 8
            title: qsTranslate(root.tr_, "LiveBitrate")
            options: cppGlobalViewModel.liveBitOptions
            selectedValue: cppGlobalViewModel.liveBitrateId
            tip: qsTranslate(root.tr_, "LiveBitrateTips")
            onChanged: value => cppGlobalViewModel.changeLiveBitrate(value)
        }
    }
}
