import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXBasicComponents

// The controlled camera's information card: name (renamed in place where
// the camera allows it), serial number (copied with the whole card),
// product id, MAC address and firmware with its "Upgrade" button.
ColumnLayout {
    id: root
    objectName: "comp_device_info"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var info_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                 ? deviceInfoVM.deviceInfo : ({})
    readonly property bool connected_: info_.connectedSta === 1
    readonly property bool usbType_: info_.connectedType === 1
    readonly property bool cableInserted_: !!info_.isUsbInserted
    readonly property string nameError_: typeof ptzDeviceOptVM !== "undefined" && ptzDeviceOptVM
                                         ? ptzDeviceOptVM.deviceNameError : ""

    // The dialog shows the device locked here, whatever the page shows
    // while it is open.
    function openUpgrade_() {
        if (typeof firmwareUpdateDlg === "undefined" || !firmwareUpdateDlg)
            return
        firmwareUpgradeVM.setUpgradeDevice(info_.deviceKey !== undefined && info_.deviceKey !== null
                                           ? String(info_.deviceKey) : "")
        firmwareUpdateDlg.open()
    }

    spacing: 0

    VXText {
        Layout.topMargin: 32
        Layout.fillWidth: true
        inputStyleType: "Title3"
        horizontalAlignment: Text.AlignLeft
        text: qsTranslate(root.trContext_, "Device")
    }

    VXDescriptions {
        objectName: "desc_device_info_details"
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        inputMarginH: 0
        inputOptions: typeof deviceInfoVM !== "undefined" && deviceInfoVM ? deviceInfoVM.infoOptions : []
        inputIsReplaceEmptyStrWithOther: true
        inputReplaceEmptyStr: "--"
        inputTextFormat: Text.PlainText
        inputEditableKeys: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.canEditDeviceName
                           ? ["deviceName"] : []
        inputResetIconSource: VXAppRes2.image_icon_refresh_icon_line_reset_svg
        // A camera on a cable that has not connected yet cannot upgrade.
        inputIsBtnEnabled: root.cableInserted_ && !(root.usbType_ && !root.connected_)
        onEditValueChanged: (key, value) => {
            if (key === "deviceName")
                ptzDeviceOptVM.changeCustomDeviceName("", value)
        }
        onEditReset: key => {
            if (key === "deviceName")
                ptzDeviceOptVM.resetToFactoryName("")
        }
        onIconClicked: key => {
            if (key === "packageSn" && deviceInfoVM.copyDeviceInfo())
                copiedToast_.open()
        }
        onBtnClicked: key => {
            if (key === "firmwareVersion")
                root.openUpgrade_()
        }
    }

    // Each new naming failure shows once.
    onNameError_Changed: {
        if (nameError_ !== "")
            nameErrorToast_.open()
    }

    VXMessage {
        id: copiedToast_
        objectName: "toast_device_info_copied"
        inputType: "Success"
        intputText: qsTranslate(root.trContext_, "CopySuccess")
    }

    VXMessage {
        id: nameErrorToast_
        objectName: "toast_device_info_name_error"
        inputType: "Error"
        intputText: root.nameError_
    }
}
