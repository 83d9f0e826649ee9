import QtQuick
import VXBasicComponents

// A passing warning about recording to the camera's SD card; the page fills
// in the text before it opens the toast.
VXMessage {
    objectName: "comp_sd_card_record_toast"

    property string text: ""

    inputType: "Warning"
    inputMsgAutoCloseDelay: 4000
    intputText: text
}
