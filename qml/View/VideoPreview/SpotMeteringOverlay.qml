import QtQuick
import Theme
import "PreviewGeometry.js" as PreviewGeometry

// Focus or metering by area: a click on the picture shows a shrinking
// focus frame at the point and reports a 96 px square around it, as
// fractions of the overlay.
Item {
    id: root
    objectName: "comp_spot_metering_overlay"

    property bool inputActive: false

    signal outputAreaSelected(real nx, real ny, real nw, real nh)

    readonly property int side_: 96
    readonly property alias frame_: frame_
    readonly property alias fadeTimer_: fadeTimer_

    // A click at (cx, cy) of the overlay; the host forwards clicks through
    // it too.
    function _showAndSave(cx, cy) {
        frame_.cx = cx
        frame_.cy = cy
        shrink_.stop()
        fade_.stop()
        frame_.opacity = 1
        frame_.visible = true
        shrink_.restart()
        fadeTimer_.restart()
        const square = PreviewGeometry.spotSquare(cx, cy, width, height, side_)
        outputAreaSelected(square.nx, square.ny, square.nw, square.nh)
    }

    visible: inputActive
    clip: true

    onInputActiveChanged: {
        if (!inputActive) {
            shrink_.stop()
            fade_.stop()
            fadeTimer_.stop()
            frame_.visible = false
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: mouse => root._showAndSave(mouse.x, mouse.y)
    }

    Rectangle {
        id: frame_
        objectName: "comp_spot_metering_frame"

        property real cx: 0
        property real cy: 0
        property real side: 144

        visible: false
        x: cx - side / 2
        y: cy - side / 2
        width: side
        height: side
        color: "transparent"
        border.width: 1.5
        border.color: Color.brand.nor
    }

    NumberAnimation {
        id: shrink_
        target: frame_
        property: "side"
        from: 144
        to: root.side_
        duration: 200
        easing.type: Easing.OutQuad
    }

    Timer {
        id: fadeTimer_
        interval: 2000
        onTriggered: fade_.restart()
    }

    NumberAnimation {
        id: fade_
        target: frame_
        property: "opacity"
        to: 0
        duration: 300
        onFinished: frame_.visible = false
    }
}
