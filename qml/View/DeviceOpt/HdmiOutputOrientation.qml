import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents
import HdmiOutput

// The picture's orientation on the camera's HDMI output, usable while a
// display is connected there.
ColumnLayout {
    id: root
    objectName: "comp_hdmi_output_orientation"
    spacing: 0

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property int selected_: config_.hdmiVideoDir !== undefined && config_.hdmiVideoDir !== null
                                     ? config_.hdmiVideoDir : HdmiOutputVM.Auto
    readonly property var options_: {
        const list = hdmiOutputVM.orientationList()
        const made = []
        for (let i = 0; i < list.length; ++i)
            made.push({ value: list[i].key, label: qsTranslate(root.trContext_, list[i].labelKey) })
        return made
    }

    VXDashLine {
        Layout.fillWidth: true
        Layout.topMargin: 24
        Layout.bottomMargin: 24
    }

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        text: qsTranslate(root.trContext_, "HDMI")
    }

    RowLayout {
        objectName: "row_hdmi_output_orientation"
        Layout.fillWidth: true
        Layout.topMargin: DesignTokens.spacingM
        enabled: root.config_.isHdmiConnected === true
        opacity: enabled ? 1 : 0.5

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "HdmiOutputOrientation")
        }

        VXCascader {
            objectName: "cascader_hdmi_output_orientation"
            inputOptions: root.options_
            inputSelectedValue: [root.selected_]
            onChanged: function (value) {
                if (value.length > 0)
                    hdmiOutputVM.setOrientation(value[0])
            }
        }
    }

    Rectangle {
        objectName: "tip_hdmi_output_orientation_auto"
        visible: root.selected_ === HdmiOutputVM.Auto
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.preferredHeight: 36
        radius: DesignTokens.borderRadiusS
        color: Color.neutral.fill.c9

        VXIcon {
            id: reminder
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            inputIconSize: 16
            source: ThemeAsset.pick("image_icon_tips_reminder", "svg")
        }
        VXText {
            anchors.left: reminder.right
            anchors.leftMargin: 4
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignLeft
            inputStyleType: "Helper"
            color: Color.neutral.text.c4
            wrapMode: Text.WordWrap
            text: qsTranslate(root.trContext_, "HdmiOrientationAutoTip")
        }
    }
}
