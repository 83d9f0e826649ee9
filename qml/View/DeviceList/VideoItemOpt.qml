import QtQuick

// A debugging line over the preview: the controlled device's key, in red,
// along the bottom.
Item {
    id: root
    objectName: "comp_video_item_opt"

    readonly property string deviceKey_: typeof videoDeviceVM !== "undefined" && videoDeviceVM
                                         ? videoDeviceVM.controlledDeviceKey : ""

    Text {
        objectName: "text_video_item_opt_key"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        verticalAlignment: Text.AlignBottom
        elide: Text.ElideRight
        color: "red"
        // Device keys are outside text: shown as they are.
        textFormat: Text.PlainText
        text: "deviceKey:" + root.deviceKey_
    }
}
