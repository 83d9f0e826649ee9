import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// Forgetting the camera and putting it back to its factory settings; both
// ask first, in the page's dialogs.
RowLayout {
    id: root
    objectName: "comp_device_remove"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var info_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                 ? deviceInfoVM.deviceInfo : ({})
    readonly property bool connected_: info_.connectedSta === 1

    spacing: 16

    VXButton {
        objectName: "btn_device_remove_remove"
        Layout.topMargin: 32
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        inputType: "default"
        inputTextType: "Body"
        inputText: qsTranslate(root.trContext_, "Remove")
        onClicked: {
            if (typeof confirmRemoveDeviceDlg === "undefined" || !confirmRemoveDeviceDlg)
                return
            confirmRemoveDeviceDlg.deviceKey = root.info_.deviceKey !== undefined && root.info_.deviceKey !== null
                                               ? String(root.info_.deviceKey) : ""
            confirmRemoveDeviceDlg.open()
        }
    }

    VXButton {
        objectName: "btn_device_remove_reset_factory"
        Layout.topMargin: 32
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        enabled: root.connected_
        inputType: "default"
        inputTextType: "Body"
        inputText: qsTranslate(root.trContext_, "ResetFactoryBtn")
        onClicked: {
            if (typeof confirmResetFactoryDlg !== "undefined" && confirmResetFactoryDlg)
                confirmResetFactoryDlg.open()
        }
    }
}
