import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// The HDR switch. Some cameras cannot keep HDR at 60 frames per second:
// for them the switch works only while the preview runs at another rate.
RowLayout {
    id: root
    objectName: "comp_uvc_advance_hdr"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var info_: typeof deviceInfoVM !== "undefined" ? deviceInfoVM : null
    readonly property var config_: info_ && info_.deviceInfo && info_.deviceInfo.deviceCtrlConfig
                                   ? info_.deviceInfo.deviceCtrlConfig : ({})
    readonly property bool stored_: config_.isHdrOpen === true
    readonly property bool fpsLimited: !!info_ && info_.isHdrFpsLimited
    // The rate of the first preview tile; no tile counts as 30.
    readonly property real currentFps: {
        const items = typeof previewVM !== "undefined" && previewVM ? previewVM.previewItemList : null
        const first = items && items.length > 0 ? items[0] : null
        return first && first.avDeviceInfo ? first.avDeviceInfo.fps : 30
    }
    readonly property bool switchEnabled: !fpsLimited || Math.round(currentFps) !== 60

    VXText {
        Layout.fillWidth: false
        horizontalAlignment: Text.AlignLeft
        text: qsTranslate(root.trContext_, "HDR")
    }

    ColorGradingTipsIcon {
        objectName: "btn_uvc_advance_hdr_tips"
        popupName: "popup_uvc_advance_hdr_tips"
        visible: root.fpsLimited
        inputTips: qsTranslate(root.trContext_, "HdrTips")
    }

    Item {
        Layout.fillWidth: true
    }

    VXSwitch {
        objectName: "switch_uvc_advance_hdr_toggle"
        type: "toggle"
        enabled: root.switchEnabled
        opacity: enabled ? 1 : 0.5
        checked: root.stored_
        onToggled: function (checked) {
            if (checked !== root.stored_)
                ptzDeviceOptVM.changeIsHdrOpen("", checked)
        }
    }
}
