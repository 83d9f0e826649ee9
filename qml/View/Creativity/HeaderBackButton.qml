import QtQuick
import Theme
import Singleton
import VXBasicComponents

// The headers' back arrow in a 32 x 32 click area.
Item {
    id: root

    signal clicked()

    width: 32
    height: 32

    Accessible.role: Accessible.Button
    Accessible.name: objectName

    VXIcon {
        anchors.centerIn: parent
        inputIconSize: 16
        source: VXAppRes2.image_icon_creativity_scene_icon_back_png
        svgColor: Color.neutral.text.c1
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
