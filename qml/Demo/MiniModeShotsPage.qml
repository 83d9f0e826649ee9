import QtQuick
import Theme
import Singleton
import MiniMode

// The mini-mode bar for the page pictures, on a plain ground: idle or
// recording, and with its live popup open, empty or with three targets of
// which one plays. The bar and the popup are windows of their own, placed
// over this page so that the picture shows them where they sit. What the
// page changes in the view models it takes back when it goes.
Item {
    id: root

    property bool recording: false
    property bool popup: false
    // Sample custom targets of the live list; the second one plays.
    property int targets: 0

    property var madeIds_: []

    readonly property var samples_: [
        { name: "Studio server", icon: "customized" },
        { name: "Kick", icon: "intel/Kick" },
        { name: "Backup RTMPS", icon: "TAVROlogo" }
    ]

    function addSamples_() {
        const before = liveVM.liveList.map(target => target.id)
        for (let i = 0; i < targets; ++i)
            liveVM.customeConfirm(-1, samples_[i].name, "rtmp://127.0.0.1/live", "", samples_[i].icon)
        madeIds_ = liveVM.liveList.map(target => target.id).filter(id => before.indexOf(id) < 0)
        if (targets >= 2) {
            const playing = liveVM.liveList[liveVM.liveList.length - targets + 1]
            playing.playing = true
            playing.connecting = false
            playing.playTimeStr = "00:05:21"
        }
    }

    function placeBar_() {
        const corner = anchor.mapToGlobal(0, 0)
        bar.x = Math.round(corner.x)
        bar.y = Math.round(corner.y)
        bar.show()
        if (popup)
            popupOpener.start()
    }

    Component.onCompleted: {
        if (recording) {
            recordVM.recording = true
            recordVM.recordingDateTime = "00:12:34"
        }
        addSamples_()
        Qt.callLater(placeBar_)
    }
    Component.onDestruction: {
        bar.hide()
        for (const target of liveVM.liveList) {
            if (madeIds_.indexOf(target.id) >= 0)
                target.playing = false
        }
        for (const id of madeIds_)
            liveVM.removeLive(id)
        if (recording)
            recordVM.recording = false
    }

    Rectangle {
        anchors.fill: parent
        color: Color.neutral.fill.c6
    }

    Item {
        id: anchor
        x: 24
        y: 24
    }

    Timer {
        id: popupOpener
        interval: 100
        onTriggered: bar.toggleLivePopup_()
    }

    MiniModeWindow {
        id: bar
    }
}
