import QtQuick
import Theme
import Singleton
import VXBasicComponents
import VXCombinationComponents

// The Audio tab: the mode switch over the output frame (the speaker that
// plays the microphone monitoring) and the input frame (the microphones of
// the mix). Every write goes to the audio view model or to an input; the
// sliders start from the model and then follow its changes.
Item {
    id: root
    objectName: "comp_audio"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_

    VXExclusiveButtonGroup {
        id: modeSwitch
        objectName: "btngroup_audio_input_output_mode"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        width: 246
        fillWidth: true
        buttonData: audioVM.inputOutModeOpt
        selectedValue: audioVM.isOutputMode
        onClicked: newVal => {
            console.log("[AudioComp] 当前选中:", JSON.stringify(newVal))
            if (newVal !== audioVM.isOutputMode)
                audioVM.isOutputMode = newVal
        }
    }

    Rectangle {
        id: outputFrame
        objectName: "frame_audio_output"
        visible: audioVM.isOutputMode
        x: 16
        y: modeSwitch.y + modeSwitch.height + 16
        width: parent.width - 32
        height: 100
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Color.neutral.border.c4

        FrameHeader {
            id: outputHeader
            title: qsTranslate(root.tr_, "TotalMixedOutput")

            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                VXCheckBox {
                    objectName: "chk_audio_mic_monitoring"
                    anchors.verticalCenter: parent.verticalCenter
                    select: audioVM.micMonitoring ? 2 : 0
                    onClicked: audioVM.micMonitoring = !(select === 2)
                }
                VXText {
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.NoWrap
                    text: qsTranslate(root.tr_, "MicMonitoring")
                }
                OutputTipsIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    popupName: "popup_audio_mic_monitoring_tip"
                    textWidth: 236
                    inputTips: qsTranslate(root.tr_, "MicMonitoringPopupText")
                }
            }
        }

        AudioInOutPutItem {
            id: speaker
            objectName: "comp_audio_output_item"
            x: 16
            y: outputHeader.height
            width: parent.width - 32
            height: 60
            cascader.inputOptions: audioVM.outputDeviceList
            cascader.inputSelectedValue: [audioVM.outputDeviceSelect]
            Component.onCompleted: slider.currentValue = audioVM.outputSoundValue
            slider.onValueChanged: newValue => audioVM.on_OutputValudChanged(newValue)
            cascader.onChanged: values => audioVM.outputDeviceSelect = values[0]
            onInputIconClick: audioVM.on_OutputMuteChanged(!audioVM.outputMute)
        }

        // A mute or unmute moves the slider; declared here so that it ends
        // with the page.
        Connections {
            target: audioVM
            function onOutputSoundValueChanged(value) { speaker.slider.currentValue = value }
        }
    }

    Rectangle {
        id: inputFrame
        objectName: "frame_audio_input"
        visible: !audioVM.isOutputMode
        x: 16
        y: modeSwitch.y + modeSwitch.height + 16
        width: parent.width - 32
        height: Math.max(40, parent.height - y - 16)
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Color.neutral.border.c4

        FrameHeader {
            id: inputHeader
            title: qsTranslate(root.tr_, "Input")

            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                VXText {
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.NoWrap
                    text: qsTranslate(root.tr_, "MuteAll")
                }
                VXSwitch {
                    objectName: "switch_audio_input_mute_all"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: audioVM.masterMute
                    onToggled: checked => audioVM.on_MasterMuteChanged(checked)
                }
            }
        }

        ListView {
            id: inputs
            objectName: "listview_audio_input_devices"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: inputHeader.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 1
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: audioVM.inputDeviceList

            delegate: Item {
                id: inputRow

                required property var modelData
                required property int index

                // Another maker's microphone is listed while it is plugged
                // in, whatever the device page says.
                readonly property bool shown_: (modelData.isShow && modelData.isOnline) || modelData.is3rdDevice

                objectName: "item_audio_input_" + index
                width: ListView.view.width
                height: shown_ ? 78 : 0
                visible: shown_

                // Built only while shown: a stored input that is not
                // plugged in costs nothing.
                Loader {
                    anchors.fill: parent
                    active: inputRow.shown_
                    sourceComponent: InputRow {
                        input: inputRow.modelData
                        last: inputRow.index === inputs.count - 1
                    }
                }
            }
        }
    }

    component FrameHeader: Item {
        property string title: ""

        width: parent ? parent.width : 0
        height: 40

        VXText {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.NoWrap
            inputStyleType: "Title3"
            text: parent.title
        }
    }

    // One microphone: its name, its volume, its delay and its pickup mode.
    component InputRow: Item {
        id: row

        required property var input
        property bool last: false

        readonly property bool dimmed_: audioVM.masterMute
        // Another maker's microphone cannot follow a camera's picture.
        readonly property var modeOptions_: {
            const options = audioVM.inputCascaderList
            if (!input.is3rdDevice)
                return options
            return options.filter(option => Number(option.value) !== 0)
        }

        VXText {
            objectName: "text_audio_input_name"
            x: 16
            y: 12
            width: parent.width - 32
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            opacity: row.dimmed_ ? 0.5 : 1
            text: row.input.name
        }

        AudioInOutPutItem {
            id: item
            objectName: "comp_audio_input_item"
            x: 16
            width: parent.width - 32
            height: 24
            y: parent.height - 12 - height
            enabled: !row.dimmed_
            opacity: row.dimmed_ ? 0.5 : 1
            inputDelay.visible: true
            inputDelayValue: row.input.delay
            icon.source: slider.currentValue === 0 ? VXAppRes2.image_icon_mic_muted_svg : VXAppRes2.image_icon_mic_gray_svg
            cascader.inputOptions: row.modeOptions_
            cascader.inputSelectedValue: [Number(row.input.mode)]
            Component.onCompleted: slider.currentValue = row.input.value
            slider.onValueChanged: newValue => audioVM.on_InputValudChanged(row.input.micIndex, newValue)
            cascader.onChanged: values => row.input.mode = values[0]
            onInputIconClick: audioVM.on_InputMuteChanged(row.input.micIndex, !row.input.isMute)
            onInputDelayAdd: {
                const value = Math.round((row.input.delay + 0.01) * 100) / 100
                if (value <= 3)
                    row.input.delay = value
            }
            onInputDelaySub: {
                const value = Math.round((row.input.delay - 0.01) * 100) / 100
                if (value >= 0)
                    row.input.delay = value
            }
            onInputDelayEditFinish: newValue => row.input.delay = newValue
        }

        Connections {
            target: row.input
            function onValueChanged(value) { item.slider.currentValue = value }
        }

        Rectangle {
            visible: !row.last
            anchors.bottom: parent.bottom
            x: 16
            width: parent.width - 32
            height: 1
            color: Color.neutral.border.c5
        }
    }
}
