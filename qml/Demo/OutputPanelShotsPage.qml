import QtQuick
import Theme
import Singleton
import VideoOutput

// The output panel for the page pictures, as the device page places it
// under the preview: on one tab, wide or compact, with sample live targets,
// the sign-in that waits, the platform chooser or the RTMP form open, the
// audio inputs under the master mute, or a recording that runs. What the
// page changes in the view models it takes back when it goes.
Item {
    id: root

    property string tab: "live"
    property bool compact: false
    // Sample custom targets of the live list, and the server they stream
    // to when started.
    property int targets: 0
    property string server: "rtmp://127.0.0.1/live"
    property bool waiting: false
    // "chooser", "chooserDomestic", "custom" or "listed".
    property string show: ""
    property bool inputMode: false
    property bool masterMute: false
    // A recording runs.
    property bool recording: false

    property var madeIds_: []
    property int windowWidth_: 0
    property bool outputMode_: true

    readonly property var samples_: [
        { name: "Studio server", icon: "customized" },
        { name: "Kick", icon: "intel/Kick" },
        { name: "Backup RTMPS", icon: "TAVROlogo" },
        { name: "Rumble", icon: "intel/Rumble" }
    ]

    // The sample target of that index.
    function sample(index) {
        return liveVM.liveList.find(target => target.id === madeIds_[index])
    }

    function addSamples_() {
        const before = liveVM.liveList.map(target => target.id)
        for (let i = 0; i < targets; ++i)
            liveVM.customeConfirm(-1, samples_[i].name, server, "sample" + i, samples_[i].icon)
        madeIds_ = liveVM.liveList.map(target => target.id).filter(id => before.indexOf(id) < 0)
        if (targets >= 4)
            liveVM.liveList[1].connecting = true
    }

    function openDialog_() {
        const live = panel.currentPage
        if (!live)
            return
        if (show === "chooser" || show === "chooserDomestic") {
            live.chooser.isInternal = show === "chooserDomestic"
            live.chooser.open()
        } else if (show === "custom") {
            live.openCustom(-1, "", "", "", "", "")
        } else if (show === "listed") {
            live.openCustom(-1, "", "", "", "", "Kick")
        }
    }

    Component.onCompleted: {
        VXDialogManager.container = layer
        windowWidth_ = VXGlobalSignalSlot.mainWindowWidth
        VXGlobalSignalSlot.mainWindowWidth = compact ? 1100 : 1440
        outputMode_ = audioVM.isOutputMode
        audioVM.isOutputMode = !inputMode
        if (masterMute)
            audioVM.on_MasterMuteChanged(true)
        addSamples_()
        if (recording) {
            recordVM.recording = true
            recordVM.recordingDateTime = "00:12:34"
        }
        if (waiting) {
            liveVM.pendingAuthPlatform = "YouTube"
            liveVM.isWaitingAuth = true
        }
        panel.tabBar.inputSelectedValue = tab
        openDialog_()
    }
    Component.onDestruction: {
        if (recording)
            recordVM.recording = false
        for (let i = 0; i < madeIds_.length; ++i) {
            sample(i).playing = false
            liveVM.removeLive(madeIds_[i])
        }
        if (waiting) {
            liveVM.isWaitingAuth = false
            liveVM.pendingAuthPlatform = ""
        }
        if (masterMute)
            audioVM.on_MasterMuteChanged(false)
        audioVM.isOutputMode = outputMode_
        VXGlobalSignalSlot.mainWindowWidth = windowWidth_
    }

    Rectangle {
        anchors.fill: parent
        color: VXTheme.layoutBgColor
    }

    VideoOutput {
        id: panel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: 240
    }

    Item {
        id: layer
        anchors.fill: parent
        z: 500
        visible: false
    }
}
