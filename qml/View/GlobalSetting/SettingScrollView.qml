import QtQuick
import QtQuick.Controls as QQC
import Theme

// A page's scrolling column: the wheel moves it by its angle delta within
// the content, and a thin bar beside it shows only when there is more to
// see.
Item {
    id: root

    default property alias content: column_.data
    property real spacing: 0
    readonly property alias flickable: flick_
    readonly property alias column: column_

    function scrollBy(delta) {
        const limit = Math.max(0, flick_.contentHeight - flick_.height)
        flick_.contentY = Math.max(0, Math.min(limit, flick_.contentY - delta))
    }

    Flickable {
        id: flick_
        anchors.fill: parent
        anchors.rightMargin: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: column_.implicitHeight
        interactive: false

        Column {
            id: column_
            width: flick_.width
            spacing: root.spacing
        }

        QQC.ScrollBar.vertical: bar_
    }

    WheelHandler {
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => root.scrollBy(event.angleDelta.y)
    }

    QQC.ScrollBar {
        id: bar_
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.rightMargin: 4
        width: 6
        policy: flick_.contentHeight > flick_.height ? QQC.ScrollBar.AlwaysOn : QQC.ScrollBar.AlwaysOff
        visible: flick_.contentHeight > flick_.height
        background: null
        contentItem: Rectangle {
            implicitWidth: 6
            radius: 3
            color: bar_.pressed ? "#999999" : Color.ext.scrollThumb
        }
    }
}
