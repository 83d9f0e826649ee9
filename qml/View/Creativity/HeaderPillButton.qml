import QtQuick
import Theme
import VXBasicComponents

// A header action: outlined pill with an icon and a label. While busy it
// dims, turns its icon and takes no clicks; its label stays.
Item {
    id: root

    property url inputIconSource: ""
    property string inputLabel: ""
    property bool busy: false

    signal clicked()

    readonly property alias iconItem: icon_
    readonly property bool hovered: mouse_.containsMouse

    width: content_.implicitWidth + 32
    height: 32
    opacity: busy ? 0.6 : 1.0

    Behavior on opacity {
        NumberAnimation { duration: 120 }
    }

    Accessible.role: Accessible.Button
    Accessible.name: objectName

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Color.neutral.fill.c9
        opacity: mouse_.containsMouse ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: 120; easing.type: Easing.InOutQuad }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: DesignTokens.borderWidthXS
        border.color: Color.neutral.border.c4
    }

    Row {
        id: content_
        anchors.centerIn: parent
        spacing: 6

        VXIcon {
            id: icon_
            objectName: root.objectName !== "" ? root.objectName + "_icon" : ""
            anchors.verticalCenter: parent.verticalCenter
            inputIconSize: 16
            source: root.inputIconSource
            svgColor: Color.neutral.text.c1

            RotationAnimation on rotation {
                running: root.busy
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                // Upright again as soon as the work ends.
                onRunningChanged: if (!running) icon_.rotation = 0
            }
        }

        VXText {
            objectName: root.objectName !== "" ? root.objectName + "_text" : ""
            anchors.verticalCenter: parent.verticalCenter
            text: root.inputLabel
            inputStyleType: "Caption"
            color: Color.neutral.text.c2
            wrapMode: Text.NoWrap
        }
    }

    MouseArea {
        id: mouse_
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.busy ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: {
            if (!root.busy)
                root.clicked()
        }
    }
}
