import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXBasicComponents
import VXCombinationComponents

// One row of the Audio tab: an icon, a volume slider, an optional delay box
// and a selector. The row writes nothing itself: its owner binds it to the
// model and answers its signals.
RowLayout {
    id: root
    objectName: "comp_audio_in_out_put"

    // The delay in seconds shown in the delay box.
    property real inputDelayValue: 0.0

    property alias icon: icon_
    property alias slider: slider_
    property alias cascader: cascader_
    property alias inputDelay: delayBox

    signal inputIconClick()
    signal inputDelayAdd()
    signal inputDelaySub()
    signal inputDelayEditFinish(real newValue)

    readonly property string tr_: cppGlobalViewModel.tavroStudio_
    readonly property alias delayEditor_: editor

    // A typed delay within 0 to 3 seconds. A minus sign alone is a value
    // below 0 begun, so 0; a field with no number keeps the delay.
    function clampDelay_(text) {
        const value = parseFloat(text)
        if (isNaN(value))
            return String(text).trim().startsWith("-") ? 0 : inputDelayValue
        return Math.min(3, Math.max(0, Math.round(value * 100) / 100))
    }

    spacing: 0

    VXIcon {
        id: icon_
        objectName: "icon_audio_in_out_put"
        Layout.minimumWidth: 16
        Layout.minimumHeight: 16
        Layout.alignment: Qt.AlignVCenter
        inputIconSize: 16
        source: slider_.currentValue === 0 ? VXAppRes2.image_icon_device_page_video_output_speaker_muted_svg
                                           : VXAppRes2.image_icon_device_page_video_output_speaker_svg

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.inputIconClick()
        }
    }

    Item {
        visible: slider_.visible
        Layout.preferredWidth: 8
    }

    VXSlider {
        id: slider_
        objectName: "slider_audio_volume"
        Layout.preferredWidth: 438
        Layout.fillWidth: true
        Layout.preferredHeight: 24
        Layout.alignment: Qt.AlignVCenter
        currentValue: 0
        showSizeLabels: false
        sliderMinimumWidth: 0
    }

    Item {
        visible: delayBox.visible
        Layout.preferredWidth: 20
    }

    Row {
        id: delayBox
        objectName: "row_audio_delay"
        visible: false
        spacing: 8
        Layout.alignment: Qt.AlignVCenter

        VXText {
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.NoWrap
            inputStyleType: "Helper"
            text: qsTranslate(root.tr_, "InputDelay")
        }

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 24 + 48 + 24 + 2
            height: 24
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: Color.neutral.border.c4

            Row {
                x: 1
                y: 0

                StepButton {
                    objectName: "btn_audio_delay_sub"
                    label: "-"
                    onClicked: root.inputDelaySub()
                }

                Item {
                    width: 48
                    height: 24

                    VXText {
                        objectName: "text_audio_delay"
                        anchors.centerIn: parent
                        visible: !editor.activeFocus
                        wrapMode: Text.NoWrap
                        font.pixelSize: 12
                        text: root.inputDelayValue.toFixed(2) + "s"
                    }
                    TextInput {
                        id: editor
                        objectName: "textinput_audio_delay"
                        anchors.fill: parent
                        opacity: activeFocus ? 1 : 0
                        horizontalAlignment: TextInput.AlignHCenter
                        verticalAlignment: TextInput.AlignVCenter
                        font.pixelSize: 12
                        color: Color.neutral.text.c2
                        selectByMouse: true
                        // Numbers with at most two decimals; the range is
                        // enforced on confirmation.
                        validator: RegularExpressionValidator { regularExpression: /^-?\d{0,3}(\.\d{0,2})?$/ }
                        onActiveFocusChanged: {
                            if (activeFocus)
                                text = root.inputDelayValue.toFixed(2)
                        }
                        onAccepted: {
                            const value = root.clampDelay_(text)
                            text = value.toFixed(2)
                            root.inputDelayEditFinish(value)
                            focus = false
                        }
                    }
                }

                StepButton {
                    objectName: "btn_audio_delay_add"
                    label: "+"
                    onClicked: root.inputDelayAdd()
                }
            }
        }

        OutputTipsIcon {
            anchors.verticalCenter: parent.verticalCenter
            popupName: "popup_audio_delay_tip"
            textWidth: 242
            inputTips: qsTranslate(root.tr_, "MicMonitoringPopupTip")
        }
    }

    Item {
        visible: cascader_.visible
        Layout.preferredWidth: 20
    }

    VXCascader {
        id: cascader_
        objectName: "cascader_audio_device_select"
        Layout.preferredWidth: 144
        Layout.preferredHeight: 24
        Layout.alignment: Qt.AlignVCenter
        backgournd.radius: 4
        inputMinPopupW: 216
        inputMaxPopupW: 216
        inputDisplayStyleType: "Helper"
    }

    // A "+" or "-" of the delay box; it takes the focus, so that an open
    // edit ends first.
    component StepButton: Rectangle {
        id: step
        property string label: ""
        signal clicked()

        width: 24
        height: 24
        color: stepArea.containsMouse ? Color.neutral.fill.c8 : "transparent"
        activeFocusOnTab: true

        Accessible.role: Accessible.Button
        Accessible.name: objectName

        VXText {
            anchors.centerIn: parent
            wrapMode: Text.NoWrap
            text: step.label
        }
        MouseArea {
            id: stepArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                step.forceActiveFocus()
                step.clicked()
            }
        }
    }
}
