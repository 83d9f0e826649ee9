import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// The microphone's mute row. Level metering runs while a panel like this
// one is on screen: it registers when created, when shown or hidden, and
// when destroyed, since a loader may unload it or only hide it, and one made
// visible reports no visibility change.
ColumnLayout {
    id: root
    objectName: "comp_mic_mute"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    property alias muteButton: muteButton

    function reportVisible_(shown) {
        if (typeof deviceMicInfoVM !== "undefined" && deviceMicInfoVM)
            deviceMicInfoVM.setAudioPanelVisible(root, shown)
    }

    spacing: 12

    Component.onCompleted: reportVisible_(visible)
    onVisibleChanged: reportVisible_(visible)
    Component.onDestruction: reportVisible_(false)

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        text: qsTranslate(root.trContext_, "Sound")
    }

    RowLayout {
        Layout.fillWidth: true

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "Microphone")
        }

        MuteBtn {
            id: muteButton
        }
    }
}
