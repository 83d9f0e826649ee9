import QtQuick
import Theme
import VXSingleton

// A progress bar with an optional cancel icon beside it.
Column {
    id: root

    property real inputProgressPercent: 0
    property real inputProgressHeight: 6
    property real inputProgressRadius: inputProgressHeight / 2
    property bool inputIsShowIcon: false
    property url inputErrIcon: VXFwRes.image_icon_message_message_error_svg
    property color inputTotalBgColor: Color.neutral.fill.c7
    property color inputUsedBgColor: Color.neutral.fill.c1

    signal cancel()

    function dimmed_(c) {
        return enabled ? c : Qt.rgba(c.r, c.g, c.b, c.a * 0.5)
    }

    spacing: 16

    Row {
        width: root.width
        spacing: 8

        Rectangle {
            id: track
            objectName: root.objectName !== "" ? root.objectName + "_track" : ""
            width: parent.width - (cancelButton.visible ? cancelButton.width + parent.spacing : 0)
            height: root.inputProgressHeight
            anchors.verticalCenter: parent.verticalCenter
            radius: root.inputProgressRadius
            color: root.dimmed_(root.inputTotalBgColor)

            // Any progress above 0 shows at least a pixel.
            Rectangle {
                objectName: root.objectName !== "" ? root.objectName + "_bar" : ""
                readonly property real share: track.width * root.inputProgressPercent / 100
                width: root.inputProgressPercent > 0 ? Math.max(1, share) : 0
                height: parent.height
                radius: parent.radius
                visible: width > 0
                color: root.dimmed_(root.inputUsedBgColor)
            }
        }

        VXButton {
            id: cancelButton
            objectName: root.objectName !== "" ? root.objectName + "_cancel" : ""
            visible: root.inputIsShowIcon
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            inputType: "text"
            inputIconSource: root.inputErrIcon
            inputIconSize: 16
            onClicked: root.cancel()
        }
    }
}
