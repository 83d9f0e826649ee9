import QtQuick
import OBSModule 1.0

// A window that the engine's canvas preview fills, as the preview layout
// places the program's one canvas item.
Window {
    color: "#1f2126"

    CanvasPreviewItem {
        objectName: "canvasPreview"
        anchors.fill: parent
    }
}
