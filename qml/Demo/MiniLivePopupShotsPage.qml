import QtQuick
import MiniMode

// The mini-mode bar's live popup for the page pictures, in its own window:
// empty, or with sample targets of which the second one connects (a stream
// that plays needs the media engine, which the pictures run without). What
// the page changes in the live list it takes back when it goes.
MiniLivePopup {
    id: root

    property int targets: 0
    property var madeIds_: []

    readonly property var samples_: [
        { name: "Studio server", icon: "customized" },
        { name: "Kick", icon: "intel/Kick" },
        { name: "Backup RTMPS", icon: "TAVROlogo" }
    ]

    Component.onCompleted: {
        const before = liveVM.liveList.map(target => target.id)
        for (let i = 0; i < targets; ++i)
            liveVM.customeConfirm(-1, samples_[i].name, "rtmp://127.0.0.1/live", "sample", samples_[i].icon)
        madeIds_ = liveVM.liveList.map(target => target.id).filter(id => before.indexOf(id) < 0)
        if (targets >= 2)
            liveVM.liveList[liveVM.liveList.length - targets + 1].connecting = true
    }
    Component.onDestruction: {
        for (const id of madeIds_)
            liveVM.removeLive(id)
    }
}
