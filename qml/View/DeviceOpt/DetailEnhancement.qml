import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents

// HDR, which the camera runs only at 30 frames per second.
ColumnLayout {
    id: root
    objectName: "comp_detail_enhancement"
    spacing: DesignTokens.spacingM

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    // The capture rate of the first preview; 30 while nothing is previewed.
    readonly property real fps_: {
        const items = typeof previewVM !== "undefined" && previewVM ? previewVM.previewItemList : null
        if (!items || items.length === 0 || !items[0] || !items[0].avDeviceInfo)
            return 30
        return items[0].avDeviceInfo.fps
    }

    VXText {
        Layout.fillWidth: true
        Layout.topMargin: DesignTokens.spacingXL
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        color: Color.neutral.text.c1
        text: qsTranslate(root.trContext_, "DetailEnhancement")
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        VXText {
            inputStyleType: "Body"
            color: Color.neutral.text.c2
            text: qsTranslate(root.trContext_, "HDR")
        }
        ColorGradingTipsIcon {
            objectName: "icon_detail_enhancement_hdr_tips"
            inputTips: qsTranslate(root.trContext_, "HdrTips")
        }
        Item { Layout.fillWidth: true }
        VXSwitch {
            objectName: "switch_detail_enhancement_hdr"
            type: "toggle"
            enabled: Math.round(root.fps_) === 30
            opacity: enabled ? 1 : 0.5
            checked: root.config_.isHdrOpen === true
            onToggled: function (checked) { detailEnhancementVM.setHdr(checked) }
        }
    }
}
