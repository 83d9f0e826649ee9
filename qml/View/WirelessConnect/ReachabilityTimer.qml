import QtQuick

// While its dialog shows, the operating system's reachability is copied
// into the network list model once a tick, so that the dialog's network
// buttons follow a cable pulled or a Wi-Fi joined.
Timer {
    interval: 1000
    repeat: true
    onTriggered: {
        if (typeof wirelessNetworkModel !== "undefined" && wirelessNetworkModel)
            wirelessNetworkModel.setHasNetwork(wirelessNetworkModel.isNetworkReachable())
    }
}
