pragma Singleton
import QtQuick

// Signals between pages; only the component gallery raises one.
QtObject {
    signal openDialogRequested()
    signal notificationReceived(string message)
    signal reselectWifi()
}
