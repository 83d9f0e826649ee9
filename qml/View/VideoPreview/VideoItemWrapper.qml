import QtQuick
import QtQuick.Layouts
import Theme
import DeviceList

// The placeholder frame in its layout cell, with the controlled device's
// key printed over it.
Item {
    id: root
    objectName: "comp_video_item_wrapper"

    property string inputKey: ""

    Layout.fillWidth: true
    Layout.fillHeight: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Color.neutral.fill.c8

            VideoItem {
                anchors.fill: parent
                color: Color.neutral.fill.c8
            }
            VideoItemOpt {
                anchors.fill: parent
            }
        }
    }
}
