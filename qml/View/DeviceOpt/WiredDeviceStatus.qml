import QtQuick

// The status of a camera that connects by cable only: its information card
// with the firmware upgrade.
DeviceInfo {
    objectName: "comp_wired_device_status"
}
