import QtQuick
import Theme
import DeviceOpt

// The microphone views for the page pictures, on the panel's background,
// with a sample microphone state: the view model's properties take the
// values a device and its capturer would report.
Rectangle {
    id: root

    property string view: "wired"
    property int level: 0
    property bool muted: false

    color: Color.neutral.fill.c10

    Component.onCompleted: {
        deviceMicInfoVM.deviceMicInfo = { isMute: root.muted, deviceMicGain: 1, deviceMicGainMin: -3,
                                          deviceMicGainMax: 3, deviceVolume: 0.6, isAutoGain: false }
        deviceMicInfoVM.micLevel = root.level
    }

    Loader {
        x: DesignTokens.spacingL
        y: DesignTokens.spacingL
        width: root.width - 2 * DesignTokens.spacingL
        sourceComponent: root.view === "wireless" ? wireless : root.view === "volume" ? volume : wired
    }

    Component {
        id: wired
        MicrophoneWired {}
    }

    Component {
        id: wireless
        MicrophoneWireless {}
    }

    Component {
        id: volume
        Volume {}
    }
}
