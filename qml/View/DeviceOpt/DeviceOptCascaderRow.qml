import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// A titled drop-down over one of the controlled device's settings. Every
// choice is passed on, the current one too: the facade drops a repeated
// value.
RowLayout {
    id: root

    signal chosen(var value)

    property string titleKey: ""
    // The setting's name in the device's configuration.
    property string configKey: ""
    property var options: []
    property alias cascaderName: cascader.objectName

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property var current_: config_[configKey]

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        text: qsTranslate(root.trContext_, root.titleKey)
    }

    VXCascader {
        id: cascader
        inputOptions: root.options
        inputSelectedValue: root.current_ === undefined || root.current_ === null ? [] : [root.current_]
        onChanged: function (value) {
            if (value.length > 0)
                root.chosen(value[0])
        }
    }
}
