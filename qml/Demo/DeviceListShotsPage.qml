import QtQuick
import Theme
import Singleton
import DeviceList
import MiniMode

// The camera grid, the mini strip, the disconnected panel and the camera
// connection dialogs over an empty window, with sample cameras, for the page
// screenshots, until the device page and the mini-mode window that place
// them exist. The strip shows the cameras the registry lists.
Item {
    id: root

    // "grid" with `cameras` sample cards, "strip", "disconnected",
    // "disconnectedWireless", or "dialog" with `dialog` open.
    property string view: "grid"
    property int cameras: 4
    // "usbConnected", "usbNotConnected", "confirmDisconnect",
    // "confirmRemove" or "firewall".
    property string dialog: ""

    readonly property var pictures_: [
        VXAppRes2.image_picture_device_W520_png, VXAppRes2.image_picture_device_Z915_UX_png,
        VXAppRes2.image_picture_device_Orbi_png, VXAppRes2.image_picture_device_G5821_png,
        VXAppRes2.image_picture_device_Kelo_png, VXAppRes2.image_picture_device_W340_png,
        VXAppRes2.image_picture_device_Zeff_png, VXAppRes2.image_picture_device_Orbi_Pro_png,
        VXAppRes2.image_picture_device_Z27T4K_png
    ]
    // The last card is offline, as the camera list sorts them.
    readonly property var records_: {
        const records = []
        for (let i = 0; i < cameras; ++i) {
            const offline = i === cameras - 1
            records.push({
                buttonKey: "sample_camera_" + i,
                bgImageSource: pictures_[i % pictures_.length],
                bottomTagText: "Camera " + (i + 1),
                topRightTagText: "",
                isOffline: offline,
                isShowEnabled: offline,
                badgeConfig: offline ? { isShow: true, badgeIcon: VXAppRes2.image_icon_device_page_offline_line_svg,
                                         width: 16, height: 16 }
                                     : { isShow: i === 1, width: 10, height: 10 }
            })
        }
        return records
    }
    property var savedInfo_: null
    property bool savedWireless_: false

    function showSample_() {
        if (view === "disconnected" || view === "disconnectedWireless") {
            savedInfo_ = deviceInfoVM.deviceInfo
            savedWireless_ = deviceInfoVM.isWirelessDevice
            deviceInfoVM.deviceInfo = { "deviceKey": "sample_camera_0", "connectedType": 2, "connectedSta": 0 }
            deviceInfoVM.isWirelessDevice = view === "disconnectedWireless"
        }
        switch (dialog) {
        case "usbConnected":
            usbConnectedDlg.inputId = "sample_camera_0"
            usbConnectedDlg.open()
            break
        case "usbNotConnected":
            usbNotConnectedDlg.open()
            break
        case "confirmDisconnect":
            confirmDisconnectDeviceDlg.open()
            break
        case "confirmRemove":
            confirmRemoveDeviceDlg.open()
            break
        case "firewall":
            firewallWarningDlg.open()
            break
        }
    }

    Component.onCompleted: {
        VXDialogManager.container = dialogLayer
        showSample_()
    }
    Component.onDestruction: {
        if (savedInfo_ !== null) {
            deviceInfoVM.deviceInfo = savedInfo_
            deviceInfoVM.isWirelessDevice = savedWireless_
        }
    }

    Rectangle {
        anchors.fill: parent
        color: VXTheme.layoutBgColor
    }

    // The camera list's panel.
    Rectangle {
        visible: root.view === "grid"
        x: 24
        y: 24
        width: 400
        height: grid_.implicitHeight + 32
        radius: 12
        color: Color.neutral.fill.c10

        DeviceReorderGrid {
            id: grid_
            x: 16
            y: 16
            buttonData: root.records_
            inputSelectedValues: "sample_camera_0"
            inputIsShowAdd: true
            inputIsSupportDropdown: true
            inputIsExpanding: root.cameras > 4
        }
    }

    // The mini-mode bar's strip.
    Rectangle {
        visible: root.view === "strip"
        anchors.centerIn: parent
        width: strip_.implicitWidth + 48
        height: 112
        radius: 12
        color: Color.neutral.fill.c10

        MiniDeviceStrip {
            id: strip_
            anchors.centerIn: parent
            width: implicitWidth
        }
    }

    // The device options panel's place.
    Rectangle {
        visible: root.view === "disconnected" || root.view === "disconnectedWireless"
        x: 24
        y: 24
        width: 400
        height: parent.height - 48
        radius: 12
        color: Color.neutral.fill.c10

        DisConnected {
            anchors.fill: parent
        }
    }

    Item {
        id: dialogLayer
        anchors.fill: parent
        z: 500
        visible: false
    }

    UsbConnectedDlg {
        id: usbConnectedDlg
    }

    UsbNotConnectedDlg {
        id: usbNotConnectedDlg
    }

    ConfirmDisconnectDeviceDlg {
        id: confirmDisconnectDeviceDlg
    }

    ConfirmRemoveDeviceDlg {
        id: confirmRemoveDeviceDlg
    }

    FirewallWarningDlg {
        id: firewallWarningDlg
    }
}
