import QtQuick

// A placeholder picture frame: a 640 x 360 area, centred, 40 px below the
// top.
Rectangle {
    id: root
    objectName: "comp_video_item"

    Rectangle {
        objectName: "comp_video_item_frame"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        width: 640
        height: 360
        color: root.color
    }
}
