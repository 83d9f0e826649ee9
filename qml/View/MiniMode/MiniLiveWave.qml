import QtQuick
import Theme

// The red ring that spreads from a live icon while a stream plays: it grows
// to one and a half times its size while fading out, rests, and starts again.
Rectangle {
    id: root

    property bool running: false
    readonly property alias animation: wave_

    radius: width / 2
    color: "transparent"
    border.width: 1.5
    border.color: Color.functional.danger.c2
    opacity: 0

    SequentialAnimation {
        id: wave_
        running: root.running
        loops: Animation.Infinite
        // A stopped wave leaves no ring behind.
        onRunningChanged: {
            if (!running) {
                root.scale = 1
                root.opacity = 0
            }
        }

        ParallelAnimation {
            NumberAnimation { target: root; property: "scale"; from: 1; to: 1.5; duration: 2000 }
            NumberAnimation { target: root; property: "opacity"; from: 0.6; to: 0; duration: 2000 }
        }
        PauseAnimation { duration: 1000 }
    }
}
