import QtQuick

// Shown while a camera is being set up for Wi-Fi; Cancel ends the wait.
WirelessLoadingBubble {
    id: root
    objectName: "comp_wireless_conn_loading"

    signal cancelConnectWireless(string deviceKey)

    inputCancelObjectName: "btn_wireless_conn_loading_cancel"
    onCancelled: root.cancelConnectWireless(root.deviceKey)
}
