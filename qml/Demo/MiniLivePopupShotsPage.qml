import QtQuick
import MiniMode

// The mini-mode bar's live popup for the page pictures, in its own window:
// empty, or with sample targets of which the second one connects (a stream
// that plays needs the media engine's pictures, which the page pictures run
// without). What the page changes in the live list it takes back when it
// goes.
MiniLivePopup {
    id: root

    property int targets: 0
    // The server the sample targets stream to when started.
    property string server: "rtmp://127.0.0.1/live"
    property var madeIds_: []

    readonly property var samples_: [
        { name: "Studio server", icon: "customized" },
        { name: "Kick", icon: "intel/Kick" },
        { name: "Backup RTMPS", icon: "TAVROlogo" }
    ]

    // The sample target of that index.
    function sample(index) {
        return liveVM.liveList.find(target => target.id === madeIds_[index])
    }

    Component.onCompleted: {
        const before = liveVM.liveList.map(target => target.id)
        for (let i = 0; i < targets; ++i)
            liveVM.customeConfirm(-1, samples_[i].name, server, "sample" + i, samples_[i].icon)
        madeIds_ = liveVM.liveList.map(target => target.id).filter(id => before.indexOf(id) < 0)
        if (targets >= 2)
            liveVM.liveList[liveVM.liveList.length - targets + 1].connecting = true
    }
    Component.onDestruction: {
        for (let i = 0; i < madeIds_.length; ++i) {
            sample(i).playing = false
            liveVM.removeLive(madeIds_[i])
        }
    }
}
