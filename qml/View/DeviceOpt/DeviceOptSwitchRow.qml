import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// A titled switch over one of the controlled device's settings; a setting
// the device has not reported shows as off.
RowLayout {
    id: root

    signal switched(bool checked)

    property string titleKey: ""
    // The setting's name in the device's configuration.
    property string configKey: ""
    // Whether a toggle to the stored state is dropped here.
    property bool onlyChanges: true
    property alias switchName: toggle.objectName

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property bool stored_: config_[configKey] === true

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        text: qsTranslate(root.trContext_, root.titleKey)
    }

    VXSwitch {
        id: toggle
        type: "toggle"
        checked: root.stored_
        onToggled: function (checked) {
            if (!root.onlyChanges || checked !== root.stored_)
                root.switched(checked)
        }
    }
}
