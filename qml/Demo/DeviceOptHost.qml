import QtQuick
import Theme
import Singleton
import WirelessConnect
import DeviceList
import DeviceOpt

// The device options panel beside the dialogs the device page declares for
// it, under the page's ids, in a dialog container: the host of their tests
// and, until the device page shows them, of the page screenshots.
Item {
    id: root

    // For the page screenshots: the tab to select; empty keeps the first.
    property string tab: ""
    // For the page screenshots: "firmware", "firmwareNoCable", "abnormal",
    // "beta", "formatSd", "sdRecord"; empty opens nothing.
    property string dialog: ""
    // For the page screenshots: sample values the camera has not reported
    // ("firmware": an upgrade is offered; "sd": a card that is half full;
    // "offline": the camera is not connected).
    property var sample: []

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property alias panel: panel_

    function showSample_() {
        if (sample.length > 0) {
            const info = Object.assign({}, deviceInfoVM.deviceInfo)
            if (sample.indexOf("firmware") >= 0) {
                info.isNeedUpdateFireware = true
                info.newestVersion = "v1.4.2"
                info.packageSn = "TS24A0012345"
                info.isUsbInserted = 1
                info.releaseNotes = ["Smoother tracking of fast movement.", "Fixes a rare freeze after waking up."]
            }
            if (sample.indexOf("offline") >= 0)
                info.connectedSta = 0
            if (sample.indexOf("sd") >= 0)
                info.sdCardInfo = { "isMounted": true, "usedSpaceStr": "14.2 GB", "totalSpaceStr": "29.8 GB",
                                    "spacePercent": 48 }
            deviceInfoVM.deviceInfo = info
        }
        if (tab !== "")
            panel_.selectedTab_ = tab
        switch (dialog) {
        case "firmware":
        case "firmwareNoCable":
            firmwareUpgradeVM.setUpgradeDevice(deviceInfoVM.deviceInfo.deviceKey)
            firmwareUpdateDlg.lockedInfo = Object.assign({}, deviceInfoVM.deviceInfo,
                                                         { "isUsbInserted": dialog === "firmware" ? 1 : 0 })
            firmwareUpdateDlg.open()
            break
        case "abnormal":
            firmwareUpgradeAbnormalDlg.text = qsTranslate(trContext_, "UpgradeFaild")
            firmwareUpgradeAbnormalDlg.open()
            break
        case "beta":
            betaVersionNoticeDlg.open()
            break
        case "formatSd":
            formatSdDlg.open()
            break
        case "sdRecord":
            sdCardRecordDlg.text = qsTranslate(trContext_, "SDCardNotInserted")
            sdCardRecordDlg.open()
            break
        }
    }

    Component.onCompleted: {
        VXDialogManager.container = dialogLayer
        VXMessageManager.column = messageColumn
        // After the dialogs have completed, which read their own state.
        Qt.callLater(showSample_)
    }

    Rectangle {
        anchors.fill: parent
        color: Color.neutral.fill.c10
    }

    DeviceOpt {
        id: panel_
        width: Math.min(parent.width, 416)
        height: parent.height
    }

    Column {
        id: messageColumn
        objectName: "column_messages"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        z: 600
        spacing: 8
    }

    Item {
        id: dialogLayer
        objectName: "dialogLayer"
        anchors.fill: parent
        z: 500
        visible: false
    }

    FirmwareUpdateDlg {
        id: firmwareUpdateDlg
        anchors.centerIn: parent
    }

    FirmwareUpgradeAbnormalDlg {
        id: firmwareUpgradeAbnormalDlg
    }

    BetaVersionNoticeDlg {
        id: betaVersionNoticeDlg
        anchors.centerIn: parent
    }

    ConfirmRemoveDeviceDlg {
        id: confirmRemoveDeviceDlg
    }

    ConfirmDisconnectDeviceDlg {
        id: confirmDisconnectDeviceDlg
    }

    ConfirmResetFactoryDlg {
        id: confirmResetFactoryDlg
    }

    // The SD block holds its own; this one only shows in the page shots.
    ConfirmFormatSdDlg {
        id: formatSdDlg
        objectName: "dialog_confirm_format_sd_sample"
    }

    SdCardRecordDlg {
        id: sdCardRecordDlg
        anchors.centerIn: parent
    }

    SdCardRecordToast {
        id: sdCardRecordToast
    }

    WirelessConnectTipsDlg {
        id: wirelessConnectTipsDlg
        anchors.centerIn: parent
    }

    // The device page's reactions to the view models that open these
    // dialogs.
    Connections {
        target: firmwareUpgradeVM
        function onSigShowFirmwareUpgradeAbnormalDlg(deviceKey, errTips) {
            firmwareUpgradeAbnormalDlg.text = errTips
            firmwareUpgradeAbnormalDlg.open()
        }
    }
    Connections {
        target: sdCardOptVM
        function onSigShowSdCardRecordAbnormalDlg(deviceKey, errTips) {
            sdCardRecordDlg.text = errTips
            sdCardRecordDlg.open()
        }
        function onSigShowSdCardRecordAbnormalToast(deviceKey, errTips) {
            sdCardRecordToast.text = errTips
            sdCardRecordToast.open()
        }
    }
    Connections {
        target: VXGlobalSignalSlot
        function onSigShowBetaVersionNotice(deviceName) {
            betaVersionNoticeDlg.open()
        }
    }
}
