import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: root
    objectName: "comp_microphone_wired"

    MicMute {
        Layout.fillWidth: true
    }
}
