import QtQuick
import QtQuick.Shapes
import Theme

// A hue and saturation wheel. Picking writes the inputs while the pointer
// moves, so the indicator follows it, and reports the colour once on
// release: a device gets one command per pick.
Item {
    id: root

    property real inputHue: 0
    property real inputSaturation: 1
    property real inputBrightness: 0.5
    // Degrees, clockwise on screen; turns drawing, indicator and picking
    // together without changing hue values.
    property real inputHueRotation: 0
    property bool inputShowGuideRings: false
    property bool inputIndicatorVisible: true
    property bool inputFilledIndicator: false
    property url inputWheelImageSource: ""
    property color inputIndicatorColor: selectedColor

    readonly property color selectedColor: Qt.hsla(inputHue / 360, inputSaturation, inputBrightness, 1)

    signal colorChanged(real hue, real saturation, real brightness)

    readonly property bool dragging_: picker.pressed
    readonly property real pickLimit_: Math.min(width / 2, height / 2) - 4
    // The indicator's centre.
    readonly property real indicatorAngle_: -(inputHue + inputHueRotation) * Math.PI / 180
    readonly property real indicatorX_: width / 2 + inputSaturation * (width / 2 - 4) * Math.cos(indicatorAngle_)
    readonly property real indicatorY_: height / 2 + inputSaturation * (width / 2 - 4) * Math.sin(indicatorAngle_)

    function setHSB(h, s, b) {
        inputHue = h
        inputSaturation = s
        inputBrightness = b
    }

    function getHSB() {
        return { h: inputHue, s: inputSaturation, b: inputBrightness }
    }

    // Hue and saturation of a point of the wheel, the distance limited to
    // the rim.
    function hsAt(px, py) {
        const dx = px - width / 2
        const dy = py - height / 2
        const limit = pickLimit_
        const distance = Math.min(Math.sqrt(dx * dx + dy * dy), limit)
        let hue = Math.atan2(-dy, dx) * 180 / Math.PI - inputHueRotation
        hue = ((hue % 360) + 360) % 360
        return { h: hue, s: limit > 0 ? distance / limit : 0 }
    }

    function pick_(px, py) {
        const hs = hsAt(px, py)
        inputHue = hs.h
        inputSaturation = hs.s
    }

    implicitWidth: 220
    implicitHeight: 220

    Item {
        id: drawing
        anchors.fill: parent
        rotation: -root.inputHueRotation
        visible: wheelImage.status !== Image.Ready

        readonly property real r: root.width / 2 - 2

        Shape {
            anchors.fill: parent
            antialiasing: true

            ShapePath {
                strokeWidth: -1
                fillGradient: ConicalGradient {
                    centerX: root.width / 2
                    centerY: root.height / 2
                    angle: 0
                    GradientStop { position: 0 / 6; color: Qt.hsla(0 / 6, 1, 0.5, 1) }
                    GradientStop { position: 1 / 6; color: Qt.hsla(1 / 6, 1, 0.5, 1) }
                    GradientStop { position: 2 / 6; color: Qt.hsla(2 / 6, 1, 0.5, 1) }
                    GradientStop { position: 3 / 6; color: Qt.hsla(3 / 6, 1, 0.5, 1) }
                    GradientStop { position: 4 / 6; color: Qt.hsla(4 / 6, 1, 0.5, 1) }
                    GradientStop { position: 5 / 6; color: Qt.hsla(5 / 6, 1, 0.5, 1) }
                    GradientStop { position: 6 / 6; color: Qt.hsla(6 / 6, 1, 0.5, 1) }
                }
                PathAngleArc {
                    centerX: root.width / 2
                    centerY: root.height / 2
                    radiusX: drawing.r
                    radiusY: drawing.r
                    startAngle: 0
                    sweepAngle: 360
                }
            }

            ShapePath {
                strokeWidth: -1
                fillGradient: RadialGradient {
                    centerX: root.width / 2
                    centerY: root.height / 2
                    centerRadius: drawing.r
                    focalX: centerX
                    focalY: centerY
                    focalRadius: 0
                    GradientStop { position: 0; color: "#FFFFFFFF" }
                    GradientStop { position: 1; color: "#00FFFFFF" }
                }
                PathAngleArc {
                    centerX: root.width / 2
                    centerY: root.height / 2
                    radiusX: drawing.r
                    radiusY: drawing.r
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }
    }

    Image {
        id: wheelImage
        anchors.fill: parent
        anchors.margins: 2
        rotation: -root.inputHueRotation
        source: root.inputWheelImageSource
        fillMode: Image.PreserveAspectFit
        visible: status === Image.Ready
    }

    Repeater {
        model: root.inputShowGuideRings ? [59 / 80, 38 / 80, 17 / 80] : []

        Rectangle {
            required property real modelData
            width: root.width * modelData
            height: width
            radius: width / 2
            anchors.centerIn: parent
            color: Qt.rgba(1, 1, 1, 0.1)
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.6)
        }
    }

    Item {
        id: indicator
        objectName: root.objectName !== "" ? root.objectName + "_indicator" : ""
        visible: root.inputIndicatorVisible || root.dragging_
        readonly property real size_: root.inputFilledIndicator ? 16 : 14
        width: size_
        height: size_
        x: root.indicatorX_ - width / 2
        y: root.indicatorY_ - height / 2

        Rectangle {
            anchors.centerIn: parent
            width: parent.width + 2
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.3)
        }

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: root.inputFilledIndicator ? "#FFFFFF" : "transparent"
            border.width: root.inputFilledIndicator ? 0 : 2
            border.color: "#FFFFFF"

            Rectangle {
                visible: root.inputFilledIndicator
                anchors.centerIn: parent
                width: 12
                height: 12
                radius: 6
                color: root.inputIndicatorColor
            }
        }
    }

    MouseArea {
        id: picker
        objectName: root.objectName !== "" ? root.objectName + "_picker" : ""
        anchors.fill: parent
        preventStealing: true
        cursorShape: Qt.PointingHandCursor
        onPressed: function(mouse) { root.pick_(mouse.x, mouse.y) }
        onPositionChanged: function(mouse) {
            if (pressed)
                root.pick_(mouse.x, mouse.y)
        }
        onReleased: root.colorChanged(root.inputHue, root.inputSaturation, root.inputBrightness)
    }
}
