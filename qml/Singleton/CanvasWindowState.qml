pragma Singleton
import QtQuick

// The preview canvas as the main window and the title-bar window share it.
// Requesters only raise the signals; the preview layout moves the canvas and
// then writes detached.
QtObject {
    property bool detached: false
    // Width of the main window's canvas area, for scaling mask positions
    // between the two canvases.
    property real canvasWidth: 0

    signal detachRequested()
    signal attachRequested()
    signal raiseRequested()
    signal toggleRequested()
}
