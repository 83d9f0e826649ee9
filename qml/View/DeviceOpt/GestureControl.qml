import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton
import VXBasicComponents

// Gesture recognition: one switch for the palm gesture, or, on a camera that
// also knows the yes gesture, a row per gesture with its icon and tips.
ColumnLayout {
    id: root
    objectName: "comp_gesture_control"

    readonly property bool doubleForm: typeof deviceInfoVM !== "undefined" && !!deviceInfoVM
                                       && deviceInfoVM.supportsGestureYes
    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})

    // The gesture rows of the double form.
    readonly property var gestures_: [
        { icon: ThemeAsset.pick("image_icon_gesture_palm", "svg"), title: "PalmGesture", tips: "PalmGestureTips",
          tipsName: "btn_gesture_palm_tips", switchName: "switch_gesture_control_toggle", configKey: "isOpenPalmGesture" },
        { icon: ThemeAsset.pick("image_icon_gesture_yes", "svg"), title: "YesGesture", tips: "YesGestureTips",
          tipsName: "btn_gesture_yes_tips", switchName: "switch_gesture_yes_toggle", configKey: "isOpenYesGesture" }
    ]

    function switchGesture(configKey, on) {
        if (configKey === "isOpenYesGesture")
            ptzDeviceOptVM.changeIsOpenYesGesture("", on)
        else
            ptzDeviceOptVM.changeIsOpenPalmGesture("", on)
    }

    spacing: 12

    // The single form's row doubles as the double form's heading.
    RowLayout {
        Layout.fillWidth: true

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            inputStyleType: root.doubleForm ? "Title3" : "Body"
            text: qsTranslate(root.trContext_, "GestureControl")
        }

        VXSwitch {
            objectName: root.doubleForm ? "" : "switch_gesture_control_toggle"
            visible: !root.doubleForm
            type: "toggle"
            checked: root.config_.isOpenPalmGesture === true
            onToggled: function (checked) { root.switchGesture("isOpenPalmGesture", checked) }
        }
    }

    Repeater {
        model: root.doubleForm ? root.gestures_ : []

        RowLayout {
            id: gestureRow
            required property var modelData
            Layout.fillWidth: true
            spacing: 8

            VXIcon {
                source: gestureRow.modelData.icon
                inputIconSize: 20
            }

            VXText {
                Layout.fillWidth: false
                horizontalAlignment: Text.AlignLeft
                text: qsTranslate(root.trContext_, gestureRow.modelData.title)
            }

            VXIcon {
                id: tipsIcon
                objectName: gestureRow.modelData.tipsName
                source: VXFwRes.image_icon_tips_tips_svg
                inputIconSize: 14

                HoverHandler {
                    id: tipsHover
                }

                VXTooltip {
                    visible: tipsHover.hovered
                    text: qsTranslate(root.trContext_, gestureRow.modelData.tips)
                }
            }

            Item {
                Layout.fillWidth: true
            }

            VXSwitch {
                objectName: gestureRow.modelData.switchName
                type: "toggle"
                checked: root.config_[gestureRow.modelData.configKey] === true
                onToggled: function (checked) { root.switchGesture(gestureRow.modelData.configKey, checked) }
            }
        }
    }
}
