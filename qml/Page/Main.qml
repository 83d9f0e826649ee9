import QtQuick
import OBSModule 1.0

// The main window; appMain() gives it its title and sizes and shows it. The
// media engine's canvas fills it.
Window {
    color: "#1f2126"

    CanvasPreviewItem {
        objectName: "canvasPreview"
        anchors.fill: parent
    }
}
