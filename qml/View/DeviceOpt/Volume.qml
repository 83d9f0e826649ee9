import QtQuick
import QtQuick.Layouts
import VXBasicComponents
import VXCombinationComponents

// The microphone's volume with its mute button.
ColumnLayout {
    id: root
    objectName: "comp_volume"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var micInfo_: typeof deviceMicInfoVM !== "undefined" && deviceMicInfoVM
                                    && deviceMicInfoVM.deviceMicInfo ? deviceMicInfoVM.deviceMicInfo : ({})

    spacing: 12

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        text: qsTranslate(root.trContext_, "Volume")
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        MuteBtn {
            Layout.alignment: Qt.AlignTop
        }

        VXSlider {
            objectName: "slider_volume_level"
            Layout.fillWidth: true
            fromValue: 0
            toValue: 100
            stepSize: 1
            showSizeLabels: true
            leftText: "0"
            rightText: "100"
            // The device reports a fraction of full scale.
            currentValue: typeof root.micInfo_.deviceVolume === "number" ? root.micInfo_.deviceVolume * 100 : 0
            onValueChanged: function (newValue) {
                console.log("[Volume] 滑块值变化:", JSON.stringify({ newValue: newValue }))
                deviceMicInfoVM.changeDeviceVolume("", newValue)
            }
        }
    }
}
