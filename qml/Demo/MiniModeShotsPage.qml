import QtQuick
import Theme
import MiniMode

// The mini-mode bar for the page pictures, idle or recording, on a plain
// ground. The bar is a window of its own, shown over this page so that the
// picture shows it where it sits. What the page changes in the view models
// it takes back when it goes.
Item {
    id: root

    property bool recording: false

    Component.onCompleted: {
        if (recording) {
            recordVM.recording = true
            recordVM.recordingDateTime = "00:12:34"
        }
        // The page's window shows at the screen's origin; the bar shows in
        // the same turn, as the picture is taken soon after.
        bar.x = 24
        bar.y = 24
        bar.show()
    }
    Component.onDestruction: {
        bar.hide()
        if (recording)
            recordVM.recording = false
    }

    Rectangle {
        anchors.fill: parent
        color: Color.neutral.fill.c6
    }

    MiniModeWindow {
        id: bar
    }
}
