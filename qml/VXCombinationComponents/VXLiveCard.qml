import QtQuick
import Theme
import VXBasicComponents

// A streaming platform's card with its live state and the start or stop
// button.
Rectangle {
    id: root

    // A translation key naming the platform.
    property string inputLivePlatform: ""
    property url inputLivePlatformAvatar: ""
    property string liveStatus: "none"
    property url inputLiveIcon: ""
    property string inputLiveTime: ""
    // Accepted; no effect.
    property real inputMarginH: 16

    signal clicked()

    readonly property string context_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                       ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool living_: liveStatus === "living"

    implicitWidth: 188
    implicitHeight: 168
    color: "transparent"
    radius: 8
    border.width: 1
    border.color: Color.neutral.border.c4

    Column {
        x: 1 + 16
        y: 1 + 16
        width: parent.width - 2 - 32
        spacing: 8

        VXAvatar {
            objectName: root.objectName !== "" ? root.objectName + "_avatar" : ""
            inputIconSize: 36
            source: root.inputLivePlatformAvatar
        }

        VXText {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            inputStyleType: "Title3"
            text: root.inputLivePlatform !== "" ? qsTranslate(root.context_, root.inputLivePlatform) : ""
        }

        Row {
            visible: root.living_
            spacing: 4

            VXIcon {
                anchors.verticalCenter: parent.verticalCenter
                inputIconSize: 16
                source: root.inputLiveIcon
            }

            VXText {
                anchors.verticalCenter: parent.verticalCenter
                width: implicitWidth
                wrapMode: Text.NoWrap
                inputStyleType: "SubCaption"
                text: root.inputLiveTime
            }
        }
    }

    // Rounded bottom corners only.
    Rectangle {
        id: button
        objectName: root.objectName !== "" ? root.objectName + "_button" : ""
        x: 1
        width: parent.width - 2
        height: 44
        y: parent.height - 1 - height
        radius: 8
        color: Color.functional.danger.fill

        Accessible.role: Accessible.Button
        Accessible.name: objectName

        Rectangle {
            width: parent.width
            height: parent.radius
            color: parent.color
        }

        VXText {
            anchors.centerIn: parent
            width: implicitWidth
            wrapMode: Text.NoWrap
            inputStyleType: "Title3"
            color: "#FFFFFF"
            text: root.living_ ? qsTranslate(root.context_, "Stop") : qsTranslate(root.context_, "Live")
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.clicked()
        }
    }
}
