import QtQuick
import QtQuick.Controls.Basic
import Theme
import VXBasicComponents

// A slider with a value field. It never writes `currentValue`: user changes
// are emitted and the owner writes the model value back. While the handle is
// held the model may report other values; the handle stays under the pointer
// and jumps to the model's value after the release.
Item {
    id: root

    property real fromValue: 0
    property real toValue: 100
    property real currentValue: 50
    property real stepSize: 1
    property string unit: ""
    property string inputKey: ""

    property color gradientStart: Color.ext.sliderGradientStart
    property color gradientEnd: Color.ext.sliderGradientEnd
    property var inputGradientStops: []
    property color progressStart: "transparent"
    property color progressEnd: "transparent"
    property color handleColor: Color.neutral.fill.c1
    property color handlePressedColor: Color.neutral.fill.c1
    property color handleBorderColor: Color.neutral.fill.c10
    property color enabledHandleColor: Color.neutral.fill.c5
    property color valueFieldBgColor: Color.neutral.fill.c8
    property color valueTextColor: Color.neutral.text.c2
    property real inputSliderHPadding: 0

    property bool showValueEditor: true
    property bool showSizeLabels: true
    property string leftText: ""
    property string rightText: ""

    property int throttleInterval: 50
    // Accepted; no effect.
    property real sliderMinimumWidth: 200

    property alias slider: slider_

    signal valueChanged(real newValue)
    signal released(real finalValue)

    // The shown value: the model's, or the handle's while the user drags.
    property real displayValue_: 0
    property real pendingValue_: 0
    property bool hasPending_: false
    readonly property int decimals_: stepSize >= 1 ? 0 : Math.max(0, Math.ceil(-Math.log10(stepSize) - 1e-9))
    readonly property string displayText_: formatValue_(displayValue_)
    readonly property alias throttle_: throttleTimer

    function roundToStep_(value) {
        const factor = Math.pow(10, decimals_)
        return Math.round(value * factor) / factor
    }

    function formatValue_(value) {
        return roundToStep_(value).toFixed(decimals_) + unit
    }

    // The number typed into the value field, or NaN: a trailing unit and
    // blanks are stripped.
    function parseTyped_(text) {
        let t = String(text).trim()
        if (unit !== "" && t.endsWith(unit))
            t = t.substring(0, t.length - unit.length).trim()
        if (t === "")
            return NaN
        return Number(t)
    }

    function applyTyped_(text) {
        const typed = parseTyped_(text)
        if (!isNaN(typed) && typed >= fromValue && typed <= toValue && typed !== currentValue) {
            displayValue_ = roundToStep_(typed)
            slider_.value = typed
            valueChanged(typed)
        } else {
            displayValue_ = roundToStep_(currentValue)
        }
        valueField.text = Qt.binding(() => root.displayText_)
    }

    onCurrentValueChanged: displayValue_ = roundToStep_(currentValue)
    onDecimals_Changed: {
        if (!slider_.pressed)
            displayValue_ = roundToStep_(currentValue)
    }
    Component.onCompleted: {
        displayValue_ = roundToStep_(currentValue)
        updateStops_()
    }

    implicitWidth: 200 + (showValueEditor ? 16 + 48 : 0)
    implicitHeight: content.implicitHeight

    Accessible.role: Accessible.Slider
    Accessible.name: objectName

    Timer {
        id: throttleTimer
        objectName: "throttleTimer_"
        interval: root.throttleInterval
        repeat: false
        onTriggered: {
            stop()
            if (root.hasPending_) {
                root.hasPending_ = false
                root.valueChanged(root.pendingValue_)
            }
        }
    }

    // The handle follows the shown value except while it is held.
    Binding {
        target: slider_
        property: "value"
        value: root.displayValue_
        when: root.enabled && !slider_.pressed
        restoreMode: Binding.RestoreNone
    }

    Column {
        id: content
        width: parent.width
        spacing: 4

        Row {
            width: parent.width
            spacing: 16

            Slider {
                id: slider_
                objectName: root.objectName !== "" ? root.objectName + "_slider" : ""
                width: parent.width - (valueField.visible ? valueField.width + parent.spacing : 0)
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                from: root.fromValue
                to: root.toValue
                stepSize: root.stepSize
                padding: 0
                leftPadding: root.inputSliderHPadding
                rightPadding: root.inputSliderHPadding

                onMoved: {
                    root.displayValue_ = root.roundToStep_(value)
                    root.pendingValue_ = root.displayValue_
                    root.hasPending_ = true
                    if (!throttleTimer.running)
                        throttleTimer.start()
                }
                onPressedChanged: {
                    if (pressed)
                        return
                    throttleTimer.stop()
                    if (root.hasPending_) {
                        root.hasPending_ = false
                        root.valueChanged(root.pendingValue_)
                    }
                    root.released(root.displayValue_)
                }

                background: Item {
                    x: slider_.leftPadding
                    y: (slider_.height - height) / 2
                    width: slider_.availableWidth
                    height: 2
                    opacity: root.enabled ? 1 : 0.5

                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            id: trackGradient
                            orientation: Gradient.Horizontal
                        }
                    }

                    Rectangle {
                        visible: root.progressStart.a > 0 || root.progressEnd.a > 0
                        width: slider_.visualPosition * parent.width
                        height: parent.height
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: root.progressStart }
                            GradientStop { position: 1; color: root.progressEnd }
                        }
                    }
                }

                handle: Rectangle {
                    x: slider_.leftPadding + slider_.visualPosition * (slider_.availableWidth - width)
                    y: (slider_.height - height) / 2
                    width: 16
                    height: 16
                    radius: 8
                    border.width: 2
                    border.color: root.handleBorderColor
                    color: !root.enabled ? root.enabledHandleColor
                                         : (slider_.pressed ? root.handlePressedColor : root.handleColor)
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    cursorShape: Qt.PointingHandCursor
                }
            }

            TextField {
                id: valueField
                objectName: root.objectName !== "" ? root.objectName + "_input" : ""
                visible: root.showValueEditor
                width: 48
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                padding: 4
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                font.family: DesignTokens.fontFamily
                font.pixelSize: 12
                color: root.valueTextColor
                selectByMouse: true
                text: root.displayText_
                background: Rectangle {
                    radius: 4
                    color: root.valueFieldBgColor
                }
                onEditingFinished: root.applyTyped_(text)
            }
        }

        Item {
            visible: root.showSizeLabels && (root.leftText !== "" || root.rightText !== "")
            width: slider_.width
            height: visible ? Math.max(leftLabel.implicitHeight, rightLabel.implicitHeight) : 0

            VXText {
                id: leftLabel
                anchors.left: parent.left
                width: implicitWidth
                text: root.leftText
                inputStyleType: "Helper"
                wrapMode: Text.NoWrap
            }

            VXText {
                id: rightLabel
                anchors.right: parent.right
                width: implicitWidth
                text: root.rightText
                inputStyleType: "Helper"
                wrapMode: Text.NoWrap
            }
        }
    }

    // The track's stops: the given list, or the two end colours.
    function updateStops_() {
        for (let i = 0; i < trackGradient.stops.length; ++i)
            trackGradient.stops[i].destroy()
        const stops = []
        const list = inputGradientStops && inputGradientStops.length > 0
            ? inputGradientStops
            : [{ position: 0, color: gradientStart }, { position: 1, color: gradientEnd }]
        for (let i = 0; i < list.length; ++i)
            stops.push(stopComponent.createObject(trackGradient, { position: list[i].position, color: list[i].color }))
        trackGradient.stops = stops
    }
    onInputGradientStopsChanged: updateStops_()
    onGradientStartChanged: updateStops_()
    onGradientEndChanged: updateStops_()

    Component {
        id: stopComponent
        GradientStop {}
    }
}
