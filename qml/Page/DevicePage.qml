import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXBasicComponents
import DeviceList
import DeviceOpt
import VideoPreview
import VideoOutput
import WirelessConnect

// The device page: a welcome screen while no camera is listed, otherwise the
// camera list and the controlled camera's options on the left, its preview
// and the output panel on the right. It declares the device dialogs and
// toasts under the ids the views inside it open them by, and routes the view
// models' requests for them.
Rectangle {
    id: root
    objectName: "page_device"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool hasDevice_: videoDeviceVM.deviceCount !== 0
    readonly property alias wirelessScanTimer: wirelessScanTimer_
    readonly property Item previewLayout: working_.item ? working_.item.previewLayout : null

    // A Wi-Fi set-up ended: success closes the set-up; failure says why and
    // offers to try again with the same network, its pass phrase kept in
    // the retry dialog's masked field only.
    function showConnectedResult_(deviceKey, isConnected, wiFiSsid, wiFiPwd, wiFiIsEncrypted, reason) {
        if (isConnected) {
            for (const dialog of [connectPasswordDlg, connectRetryDlg, connectWifiDlg, wirelessConnectTipsDlg,
                                  computerWifiDlg]) {
                if (dialog.visible)
                    dialog.close()
            }
            return
        }
        const key = deviceKey ? deviceKey : connectPasswordDlg.deviceId
        const ssid = wiFiSsid ? wiFiSsid : connectPasswordDlg.wifiName
        const password = wiFiPwd ? wiFiPwd : (connectPasswordDlg.passwordValue || "")
        connectWifiDlg.close()
        connectPasswordDlg.close()
        connectRetryDlg.deviceId = key
        connectRetryDlg.title = ssid
        connectRetryDlg.wifiName = ssid
        connectRetryDlg.customBorderColorStr = Color.functional.danger.c2
        connectRetryDlg.pwdValue = password
        connectRetryDlg.wiFiIsEncrypted = !!wiFiIsEncrypted
        connectRetryDlg.failureReason = reason ? String(reason) : ""
        connectRetryDlg.open()
    }

    // A camera asks for its Wi-Fi: the computer's own network is offered
    // when it has one, otherwise the networks the camera finds.
    function showConfigWifi_(deviceKey, deviceName, deviceImgUrl) {
        if (wirelessNetworkModel.isComputerUseWifi) {
            computerWifiDlg.deviceId = deviceKey
            computerWifiDlg.deviceName = deviceName
            computerWifiDlg.wifiName = wirelessNetworkModel.hostWifiName
            computerWifiDlg.imageSoure = deviceImgUrl
            computerWifiDlg.open()
        } else {
            connectWifiDlg.deviceId = deviceKey
            wirelessDeviceModel.scanWifi(deviceKey)
            connectWifiDlg.open()
        }
    }

    function followLoading_(dialog, loading) {
        if (loading && !dialog.visible)
            dialog.open()
        else if (!loading && dialog.visible)
            dialog.close()
    }

    color: "transparent"
    focus: true

    // A press anywhere ends text editing and still reaches what lies under
    // it.
    MouseArea {
        anchors.fill: parent
        z: 1000
        propagateComposedEvents: true
        onPressed: mouse => {
            root.forceActiveFocus()
            mouse.accepted = false
        }
    }

    DevicePageWelcome {
        anchors.fill: parent
        visible: !root.hasDevice_
    }

    // The camera pages are made with the first camera listed, and kept: a
    // start without a camera would build and lay out all of them, unseen,
    // before the window's first frame.
    Loader {
        id: working_
        objectName: "comp_device_page_working"
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.rightMargin: 8
        anchors.bottomMargin: 8
        active: false
        visible: root.hasDevice_

        // Once made, the camera pages stay: the engine holds on to their
        // preview items.
        Binding on active {
            value: true
            when: root.hasDevice_
            restoreMode: Binding.RestoreNone
        }

        sourceComponent: Item {
            readonly property alias previewLayout: previewLayout_

            ColumnLayout {
                id: leftColumn_
                width: 400
                height: parent.height
                spacing: 8

                DeviceList {
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    radius: 12
                    color: Color.neutral.fill.c10
                    clip: true

                    DeviceOpt {
                        anchors.fill: parent
                    }
                }
            }

            ColumnLayout {
                x: leftColumn_.width + 8
                width: parent.width - x
                height: parent.height
                spacing: 8

                VideoPreviewLayout {
                    id: previewLayout_
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: 412
                    radius: 12
                }

                VideoOutput {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 240
                    radius: 12
                }
            }
        }
    }

    // --- dialogs

    WirelessConnectTipsDlg {
        id: wirelessConnectTipsDlg
        anchors.centerIn: parent
    }

    ConnectWifiDlg {
        id: connectWifiDlg
        anchors.centerIn: parent
        title: qsTranslate(root.trContext_, "ConnectWithNetwork")
        onBackToDeviceList: {
            close()
            wirelessConnectTipsDlg.open()
        }
    }

    UseComputerWifiDlg {
        id: computerWifiDlg
        anchors.centerIn: parent
        title: qsTranslate(root.trContext_, "ConnectWithNetwork")
        onBackToDeviceList: {
            close()
            wirelessConnectTipsDlg.open()
        }
    }

    ConnectWithOutNetwork {
        id: connectWithOutNetwork
        anchors.centerIn: parent
        title: qsTranslate(root.trContext_, "ConnectWithNetwork")
        onBackToDeviceList: {
            close()
            wirelessConnectTipsDlg.open()
        }
    }

    WirelessConnectPasswordDlg {
        id: connectPasswordDlg
        anchors.centerIn: parent
    }

    WirelessConnectRetryDlg {
        id: connectRetryDlg
        anchors.centerIn: parent
    }

    WirelessConnLoading {
        id: wirelessConnLoading
        anchors.centerIn: parent
        inputIsLoading: wirelessDeviceModel.isWirelessConnDlgLoading
        deviceKey: wirelessDeviceModel.currentConnectingDeviceKey
        onCancelConnectWireless: key => wirelessDeviceModel.cancelConnectWireless(key)
    }

    WirelessDisconnLoading {
        id: wirelessDisconnLoading
        anchors.centerIn: parent
        inputIsLoading: wirelessDeviceModel.isWirelessDisconnDlgLoading
        deviceKey: wirelessDeviceModel.currentDisconnectingDeviceKey
        onCancelDisconnect: key => wirelessDeviceModel.cancelDisconnect(key)
    }

    FirmwareUpdateDlg {
        id: firmwareUpdateDlg
        anchors.centerIn: parent
    }

    FirmwareUpgradeAbnormalDlg {
        id: firmwareUpgradeAbnormalDlg
        anchors.centerIn: parent
    }

    ConfirmResetFactoryDlg {
        id: confirmResetFactoryDlg
        anchors.centerIn: parent
    }

    BetaVersionNoticeDlg {
        id: betaVersionNoticeDlg
        anchors.centerIn: parent
        onIgnoreClicked: console.info("[DevicePage] beta version notice: ignored")
        onDownloadClicked: console.info("[DevicePage] beta version notice: download page opened")
    }

    NotSupportDeviceDlg {
        id: notSupportDeviceDlg
        anchors.centerIn: parent
    }

    ConfirmRemoveDeviceDlg {
        id: confirmRemoveDeviceDlg
        anchors.centerIn: parent
    }

    ConfirmDisconnectDeviceDlg {
        id: confirmDisconnectDeviceDlg
        anchors.centerIn: parent
    }

    UsbNotConnectedDlg {
        id: usbNotConnectedDlg
        anchors.centerIn: parent
    }

    UsbConnectedDlg {
        id: usbConnectedDlg
        anchors.centerIn: parent
    }

    FirewallWarningDlg {
        id: firewallWarningDlg
        anchors.centerIn: parent
    }

    SdCardRecordDlg {
        id: sdCardRecordDlg
        anchors.centerIn: parent
    }

    // --- toasts

    SdCardRecordToast {
        id: sdCardRecordToast
    }

    VXMessage {
        id: messageSuccess
        objectName: "toast_reset_factory_completed"
        inputType: "Success"
        inputMsgAutoCloseDelay: 2000
        intputText: qsTranslate(root.trContext_, "ResetFactoryCompleted")
    }

    VXMessage {
        id: messageSuccessForRestart
        objectName: "toast_reset_factory_completed_restart"
        inputType: "Success"
        inputMsgAutoCloseDelay: 2000
        intputText: qsTranslate(root.trContext_, "ResetFactoryCompletedForRestart")
    }

    VXMessage {
        id: messageError
        objectName: "toast_reset_factory_failed"
        inputType: "Error"
        inputMsgAutoCloseDelay: 2000
        intputText: qsTranslate(root.trContext_, "ResetFactoryFailed")
    }

    VXMessage {
        id: messageLiveStartError
        objectName: "toast_live_start_error"
        inputType: "Error"
        inputMsgAutoCloseDelay: 2000
        intputText: qsTranslate(root.trContext_, "LiveErrorText")
    }

    VXMessage {
        id: electricEnoughToast
        objectName: "toast_electric_enough"
        inputType: "Warning"
        intputText: qsTranslate(root.trContext_, "ElectricEnoughContent")
    }

    VXMessage {
        id: weakNetworkToast
        objectName: "toast_weak_network"
        inputType: "Warning"
        intputText: qsTranslate(root.trContext_, "NetworkPerfLagTip")
    }

    VXMessage {
        id: wirelessReconnectFailedToast
        objectName: "toast_wireless_reconnect_failed"
        inputType: "Warning"
        intputText: qsTranslate(root.trContext_, "WirelessReconnectFailedTip")
    }

    VXMessage {
        id: linkAppDownloadFailToast
        objectName: "toast_link_app_download_failed"
        inputType: "Error"
        intputText: qsTranslate(root.trContext_, "LinkAppDownloadFailedTip")
    }

    VXMessage {
        id: messageFormatSdSuccess
        objectName: "toast_format_sd_completed"
        inputType: "Success"
        intputText: qsTranslate(root.trContext_, "FormatSdCompleted")
    }

    VXMessage {
        id: messageFormatSdError
        objectName: "toast_format_sd_failed"
        inputType: "Error"
        intputText: qsTranslate(root.trContext_, "FormatSdFailed")
    }

    // The recorder's own words, shown as written.
    VXMessage {
        id: messageRecordError
        objectName: "toast_record_error"
        inputType: "Error"
        inputMsgAutoCloseDelay: 4000
        inputTextFormat: Text.PlainText
    }

    VXMessage {
        id: messageRemoteControlTips
        objectName: "toast_remote_control_tips"
        inputType: "Warning"
        inputMsgAutoCloseDelay: 3000
    }

    FileSavedNotice {
        id: screenshotNotice
        objectName: "toast_screenshot_saved"
    }

    FileSavedNotice {
        id: recordNotice
        objectName: "toast_record_saved"
    }

    // Cameras waiting for their Wi-Fi set-up are looked for again while
    // the set-up is on screen.
    Timer {
        id: wirelessScanTimer_
        objectName: "timer_device_page_wireless_scan"
        interval: 30000
        repeat: true
        running: wirelessConnectTipsDlg.visible || connectWifiDlg.visible || computerWifiDlg.visible
                 || connectRetryDlg.visible
        onTriggered: wirelessDeviceModel.scanNetDevice()
    }

    // --- what the view models ask the page to show

    Connections {
        target: videoDeviceVM
        function onSigShowUsbNotConnectedDlg(deviceKey) {
            usbNotConnectedDlg.open()
        }
        function onSigShowUsbConnectedDlg(deviceKey) {
            usbConnectedDlg.inputId = deviceKey
            usbConnectedDlg.open()
        }
        function onSigShowWirelessConnectTipsDlg(deviceKey) {
            wirelessConnectTipsDlg.open()
        }
    }

    Connections {
        target: wirelessDeviceModel
        function onSigShowWirelessReconnectFailedToast() {
            wirelessReconnectFailedToast.open()
        }
        function onSigConnectedResult(deviceKey, isConnected, wiFiSsid, wiFiPwd, wiFiIsEncrypted, reason) {
            root.showConnectedResult_(deviceKey, isConnected, wiFiSsid, wiFiPwd, wiFiIsEncrypted, reason)
        }
        function onIsWirelessConnDlgLoadingChanged(value) {
            root.followLoading_(wirelessConnLoading, value)
        }
        function onIsWirelessDisconnDlgLoadingChanged(value) {
            root.followLoading_(wirelessDisconnLoading, value)
        }
        function onSigShowConfigWifiDlg(deviceKey, deviceName, deviceImgUrl) {
            root.showConfigWifi_(deviceKey, deviceName, deviceImgUrl)
        }
    }

    Connections {
        target: deviceInfoVM
        function onSigShowResetResultDlg(isSuccess, isRestart) {
            if (!isSuccess)
                messageError.open()
            else if (isRestart)
                messageSuccessForRestart.open()
            else
                messageSuccess.open()
        }
        function onSdFormatReqStaChanged() {
            if (deviceInfoVM.sdFormatReqSta === 2)
                messageFormatSdSuccess.open()
            else if (deviceInfoVM.sdFormatReqSta === 3)
                messageFormatSdError.open()
        }
    }

    Connections {
        target: liveVM
        function onSigLiveStartFailed() {
            messageLiveStartError.open()
        }
    }

    Connections {
        target: ptzDeviceOptVM
        function onSigShowElectricEnoughToast() {
            electricEnoughToast.open()
        }
        function onSigShowWeakNetworkToast() {
            weakNetworkToast.open()
        }
    }

    Connections {
        target: previewVM
        function onSigShowFirewallWarningDlg() {
            firewallWarningDlg.open()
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
        target: firmwareUpgradeVM
        function onSigShowFirmwareUpgradeAbnormalDlg(deviceKey, errTips) {
            firmwareUpgradeAbnormalDlg.text = errTips
            firmwareUpgradeAbnormalDlg.open()
        }
    }

    Connections {
        target: linkAppDownloadVM
        function onDownloadFinished(success) {
            if (!success)
                linkAppDownloadFailToast.open()
        }
    }

    Connections {
        target: VXGlobalSignalSlot
        function onSigShowBetaVersionNotice(deviceName) {
            betaVersionNoticeDlg.open()
        }
        function onSigShowNotSupportDeviceNotice(deviceName) {
            notSupportDeviceDlg.open()
        }
        function onSigShowRemoteControlTips(tipsKey) {
            messageRemoteControlTips.intputText = qsTranslate(root.trContext_, tipsKey)
            messageRemoteControlTips.open()
        }
    }

    Connections {
        target: recordVM
        function onSigCanvasScreenshotSaved(suc, filePath) {
            if (suc)
                screenshotNotice.show(filePath)
        }
        function onSigRecordFinish(filePath) {
            recordNotice.show(filePath)
        }
        function onSigRecordError(message) {
            messageRecordError.intputText = message
            messageRecordError.open()
        }
    }
}
