import QtQuick

// Shown while a camera's Wi-Fi link is being closed; Cancel ends the wait.
WirelessLoadingBubble {
    id: root
    objectName: "comp_wireless_disconn_loading"

    signal cancelDisconnect(string deviceKey)

    inputCancelObjectName: "btn_wireless_disconn_loading_cancel"
    onCancelled: root.cancelDisconnect(root.deviceKey)
}
