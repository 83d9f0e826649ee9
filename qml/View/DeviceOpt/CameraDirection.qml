import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// The picture's orientation. Until the device reports its direction the row
// shows landscape and cannot be changed.
RowLayout {
    id: root
    objectName: "comp_camera_direction"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property bool reported_: config_.uvcVideoDir !== undefined && config_.uvcVideoDir !== null

    enabled: reported_
    opacity: reported_ ? 1 : 0.5

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        text: qsTranslate(root.trContext_, "Direction")
    }

    VXCascader {
        objectName: "cascader_camera_direction"
        inputOptions: [{ value: 0, label: qsTranslate(root.trContext_, "Portrait") },
                       { value: 1, label: qsTranslate(root.trContext_, "Landscape") }]
        inputSelectedValue: [root.reported_ ? root.config_.uvcVideoDir : 1]
        onChanged: function (value) {
            if (value.length > 0)
                ptzDeviceOptVM.changeUvcVideoDirection("", value[0])
        }
    }
}
