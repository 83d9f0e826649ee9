import QtQuick
import Theme
import Singleton
import VXSingleton
import VXCombinationComponents
import VXBasicComponents

// After a failed set-up: try the same network again (with a corrected
// password for an encrypted one), pick another network, or use the camera
// over USB. Only "Re-Select Wi-Fi" closes the dialog; the device page closes
// it when a connection succeeds.
VXDialog {
    id: root
    objectName: "dialog_wireless_connect_retry"

    property string deviceId: ""
    property string wifiName: ""
    property string macAddress: ""
    property string pwdValue: ""
    property color customBorderColorStr: Color.neutral.border.c4
    property bool wiFiIsEncrypted: false
    // Why the set-up failed, as the wireless device model names it; empty
    // when only the failure is known.
    property string failureReason: ""

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    // The reason in the user's language, or `general` without one.
    function reasonText_(general) {
        switch (failureReason) {
        case "noLocalNetwork":
            return qsTranslate(root.trContext_, "WifiSetupFailedNoLocalNetwork")
        case "notOnUsb":
            return qsTranslate(root.trContext_, "WifiSetupFailedNotOnUsb")
        case "tooLong":
            return qsTranslate(root.trContext_, "WifiSetupFailedTooLong")
        case "notSent":
            return qsTranslate(root.trContext_, "WifiSetupFailedNotSent")
        default:
            return general
        }
    }

    function act_(action) {
        if (action === "Retry") {
            customBorderColorStr = Color.neutral.border.c4
            wirelessDeviceModel.connectedNetwork(deviceId, wifiName, macAddress, pwdValue, wiFiIsEncrypted)
        } else if (action === "selectWifi") {
            root.close()
            wirelessDeviceModel.scanWifi(deviceId)
            if (typeof computerWifiDlg !== "undefined" && computerWifiDlg)
                computerWifiDlg.close()
            if (typeof connectWifiDlg !== "undefined" && connectWifiDlg) {
                connectWifiDlg.deviceId = deviceId
                connectWifiDlg.open()
            }
        } else if (action === "connectedUsb") {
            wirelessDeviceModel.connectedWithUsb(deviceId)
        }
    }

    width: 440
    inputTitle: wifiName
    inputTitleStyle: "Title3"
    inputTitleAlignment: "Left"
    inputCloseIcon: VXFwRes.image_icon_close_small_svg
    inputCloseIconSize: 16
    inputDlgRadius: 10
    inputDlgDetailPaddingVT: 16
    inputDlgDetailPaddingVB: 24
    inputDlgDetailPaddingH: 24
    inputDlgTitlePaddingH: 24
    inputDlgTitlePaddingV: 16
    dim: true
    inputIsShowBack: false
    inputIsShowConfirm: false
    inputIsShowCancel: false

    Component {
        id: encryptedFace

        Column {
            spacing: 24

            VXText {
                objectName: "text_wireless_connect_retry_reason"
                width: parent.width
                inputStyleType: "SubCaption"
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                text: root.reasonText_(qsTranslate(root.trContext_, "WifiSetupFailed"))
            }

            VXCustomInput {
                objectName: "input_wireless_retry_password"
                width: parent.width
                height: 40
                isPassword: true
                customBorderColor: root.customBorderColorStr
                textValue: root.pwdValue
                onTextChanged: root.pwdValue = text
            }
        }
    }

    Component {
        id: openFace

        Column {
            objectName: "comp_wireless_connect_retry_open"
            spacing: 16

            VXIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                inputIconSize: 64
                source: VXAppRes2.image_icon_wifi_wifi_no_network_svg
                svgColor: Color.neutral.fill.c5
            }

            VXText {
                objectName: "text_wireless_connect_retry_open_reason"
                width: parent.width
                inputStyleType: "Helper"
                color: Color.neutral.text.c4
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.reasonText_(qsTranslate(root.trContext_, "WiFiNotEncryptedConnFailedTips"))
            }
        }
    }

    inputContent: Component {
        VXCustomForm {
            objectName: "form_wireless_connect_retry"
            buttonLayout: "vertical"
            topMargin: 0
            middleSpacing: 24
            contentData: [root.wiFiIsEncrypted ? encryptedFace : openFace]
            buttonModel: [
                { text: qsTranslate(root.trContext_, "Retry"), action: "Retry", width: 156, height: 36,
                  inputType: "black", inputBgColor: VXTheme.blackBtnBgColor, inputTextType: "Caption" },
                { text: qsTranslate(root.trContext_, "ReSelectWifi"), action: "selectWifi", width: 156, height: 36,
                  inputType: "black", inputBgColor: VXTheme.blackBtnBgColor, inputTextType: "Caption" },
                { text: qsTranslate(root.trContext_, "ConnectWithUsb"), action: "connectedUsb", width: 156,
                  height: 36, inputType: "default", inputBgColor: Color.neutral.fill.c10, inputTextType: "Caption" }
            ]
            onButtonClicked: action => root.act_(action)
        }
    }
}
