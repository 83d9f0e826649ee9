pragma Singleton
import QtQuick

// True while the main window is hidden and the mini strip is shown; the main
// page does the switching and writes miniActive.
QtObject {
    property bool miniActive: false

    signal enterRequested()
    signal exitRequested()
}
