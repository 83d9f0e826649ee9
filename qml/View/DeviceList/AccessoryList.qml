import QtQuick
import VXBasicComponents

// A placeholder of the camera panel's accessory section; no view shows it.
Item {
    objectName: "comp_accessory_list"

    VXText {
        anchors.centerIn: parent
        text: "Accessory"
    }
}
