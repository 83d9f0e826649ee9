import QtQuick
import VXSingleton
import VXBasicComponents

// Asks the user to power the camera on and plug in its USB cable; OK
// switches the shown camera to USB when the cable is now there.
VXDialog {
    id: root
    objectName: "dialog_usb_not_connected"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    width: 440
    anchors.centerIn: parent
    dim: true
    inputTitle: ""
    inputTitleAlignment: "Left"
    inputContent: Component {
        Item {
            implicitHeight: tipsRow_.implicitHeight

            Row {
                id: tipsRow_
                anchors.horizontalCenter: parent.horizontalCenter
                width: 340
                spacing: 8

                VXIcon {
                    inputIconSize: 24
                    source: VXFwRes.image_icon_message_message_warning_svg
                }

                VXText {
                    objectName: "text_usb_not_connected_tips"
                    width: parent.width - 24 - parent.spacing
                    inputStyleType: "SubCaption"
                    horizontalAlignment: Text.AlignLeft
                    text: qsTranslate(root.trContext_, "UsbNotConnectedTips")
                }
            }
        }
    }
    inputIsShowCancel: false
    inputConfirmText: qsTranslate(trContext_, "OK")

    onOutputConfirmed: {
        const info = deviceInfoVM.deviceInfo
        videoDeviceVM.sureSwitchToUsb(info && info.deviceKey ? info.deviceKey : "")
    }
}
