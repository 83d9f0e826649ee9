import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton
import VXBasicComponents

// Pairs the remote control with the camera. The camera listens for the
// remote for a while after a pairing request: the button counts that time
// down and stays disabled meanwhile.
Item {
    id: root
    objectName: "comp_union_remote"
    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight

    // Seconds the camera listens after a request.
    readonly property int pairingSeconds: 10
    // Seconds left; 0 when no countdown runs.
    property int remaining: 0

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property alias countdownTimer: countdown
    readonly property alias pairingDialog: pairingDialog

    function pair_() {
        ptzDeviceOptVM.changeUnionRemote("")
        remaining = pairingSeconds
        countdown.restart()
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            VXText {
                Layout.fillWidth: false
                horizontalAlignment: Text.AlignLeft
                inputStyleType: "Title3"
                text: qsTranslate(root.trContext_, "Remote")
            }

            VXButton {
                objectName: "btn_union_remote_tips"
                inputType: "text"
                inputIconSource: VXFwRes.image_icon_warning_warning_svg
                inputIconSize: 14
                onClicked: pairingDialog.open()
            }

            Item {
                Layout.fillWidth: true
            }
        }

        VXButton {
            id: pairingButton
            objectName: "btn_union_remote_pairing"
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            inputType: "default"
            inputTextType: "Body"
            inputIconSource: ThemeAsset.pick("image_icon_remote_remote", "svg")
            inputText: root.remaining > 0 ? root.remaining + "s" : qsTranslate(root.trContext_, "UnionRemote")
            enabled: root.remaining === 0
            onClicked: root.pair_()
        }
    }

    Timer {
        id: countdown
        objectName: "timer_union_remote_countdown"
        interval: 1000
        repeat: true
        onTriggered: {
            root.remaining = Math.max(0, root.remaining - 1)
            if (root.remaining === 0)
                stop()
        }
    }

    // The dialog's button asks for a pairing even while a countdown runs,
    // which starts it over.
    UnionRemoteDlg {
        id: pairingDialog
        onPairingClicked: pairingButton.clicked()
    }
}
