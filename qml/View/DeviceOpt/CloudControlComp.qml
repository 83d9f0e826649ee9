import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton
import VXBasicComponents
import VXCombinationComponents
import "PtzMapping.js" as PtzMapping

// Moves the view: the gimbal through the joystick (or, in virtual-PTZ use,
// the first preview's zoom window), with the gimbal card of cameras that
// have a roll axis or stabilisation, and the PTZ settings.
ColumnLayout {
    id: root
    objectName: "comp_cloud_control"
    spacing: 16

    // Whether the joystick moves the first preview's zoom window instead of
    // the gimbal; set by the host.
    property bool useVirtualPtz: false

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property bool privacy_: config_.deviceMode === 2
    readonly property bool reverse_: config_.isReversePTZ === true
    readonly property int orientation_: config_.devicePlacementOrientation !== undefined
                                        && config_.devicePlacementOrientation !== null
                                        ? config_.devicePlacementOrientation : 0
    readonly property bool rollAxis_: deviceInfoVM.supportsRollAxis
    readonly property bool stabilization_: deviceInfoVM.supportsStabilization
    readonly property int gimbalMode_: config_.gimbalMode !== undefined && config_.gimbalMode !== null
                                       ? config_.gimbalMode : 1
    readonly property bool stabilizationOn_: gimbalMode_ !== 1
    readonly property bool tracking_: stabilization_ && (config_.deviceMode === 1 || ptzDeviceOptVM.omniTrackingActive
                                                         || ptzDeviceOptVM.omniSelectionActive)

    function firstPreview_() {
        const items = typeof previewVM !== "undefined" && previewVM ? previewVM.previewItemList : null
        return items && items.length > 0 && items[0] ? items[0].avDeviceInfo : null
    }
    function moveZoomWindow_(delta) {
        const info = firstPreview_()
        if (!info)
            return
        const moved = PtzMapping.zoomWindowMove(info.ptzX, info.ptzY, info.ptzW, info.ptzH, delta[0], delta[1],
                                                info.rotation)
        info.ptzX = moved[0]
        info.ptzY = moved[1]
    }
    function joystickMoved(h, v, f) {
        if (useVirtualPtz) {
            moveZoomWindow_(PtzMapping.dragDelta(h, v))
            return
        }
        const speeds = PtzMapping.joystickSpeeds(h, v, f, orientation_, reverse_)
        ptzDeviceOptVM.updateJoystickPos("", speeds[0], speeds[1], speeds[2])
    }
    function arrowPressed(direction, isLongPress) {
        if (useVirtualPtz) {
            moveZoomWindow_(PtzMapping.arrowDelta(direction))
            return
        }
        ptzDeviceOptVM.updateRelativePosForPresss("", PtzMapping.arrowDirection(direction, orientation_, reverse_),
                                                  isLongPress)
    }
    function showTrackingWarning_() {
        trackingWarning.visible = true
        trackingWarningTimer.restart()
    }

    RowLayout {
        Layout.fillWidth: true

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            inputStyleType: "Title3"
            text: qsTranslate(root.trContext_, "ViewAdjustment")
        }
        VXIcon {
            id: resetIcon
            objectName: "icon_cloud_control_reset"
            enabled: !root.privacy_
            opacity: enabled ? 1 : 0.5
            inputIconSize: 16
            source: VXFwRes.image_icon_refresh_refresh_svg
            HoverHandler { id: resetHover }
            TapHandler { onTapped: ptzDeviceOptVM.resetCloud("") }
            VXTooltip {
                visible: resetHover.hovered
                text: qsTranslate(root.trContext_, "ResetPtzPos")
            }
        }
    }

    VXJoystick {
        objectName: "joystick_cloud_control"
        Layout.alignment: Qt.AlignHCenter
        enabled: !root.privacy_
        opacity: enabled ? 1 : inputEnabledOpacity
        onManualControl: function (hSpeed, vSpeed, fSpeed) { root.joystickMoved(hSpeed, vSpeed, fSpeed) }
        onButtonControl: function (direction, isLongPress) { root.arrowPressed(direction, isLongPress) }
    }

    ColumnLayout {
        objectName: "card_cloud_control_gimbal"
        visible: root.rollAxis_ || root.stabilization_
        Layout.fillWidth: true
        enabled: !root.privacy_
        opacity: enabled ? 1 : 0.5
        spacing: 12

        ColumnLayout {
            visible: root.rollAxis_
            Layout.fillWidth: true
            spacing: 8
            VXText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: qsTranslate(root.trContext_, "RollAxis")
            }
            VXSlider {
                objectName: "slider_cloud_control_roll_axis"
                Layout.fillWidth: true
                fromValue: -60
                toValue: 60
                leftText: "-60°"
                rightText: "60°"
                currentValue: root.config_.rollAxisAngle !== undefined && root.config_.rollAxisAngle !== null
                              ? root.config_.rollAxisAngle : 0
                onValueChanged: function (newValue) { ptzDeviceOptVM.changeRollAxis("", Math.round(newValue)) }
            }
            VXText {
                Layout.alignment: Qt.AlignHCenter
                inputStyleType: "Helper"
                text: "0°"
            }
        }

        Item {
            visible: root.stabilization_
            Layout.fillWidth: true
            Layout.preferredHeight: stabilization.implicitHeight

            ColumnLayout {
                id: stabilization
                width: parent.width
                spacing: 8
                // Greyed while tracking; a click then explains why.
                enabled: !root.tracking_
                opacity: enabled ? 1 : 0.5

                RowLayout {
                    Layout.fillWidth: true
                    VXText {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        text: qsTranslate(root.trContext_, "Stabilization")
                    }
                    VXSwitch {
                        objectName: "switch_cloud_control_stabilization"
                        type: "toggle"
                        checked: root.stabilizationOn_
                        onToggled: function (checked) { ptzDeviceOptVM.changeGimbalMode("", checked ? 2 : 1) }
                    }
                }

                RowLayout {
                    visible: root.stabilizationOn_
                    Layout.fillWidth: true
                    spacing: 4
                    Repeater {
                        model: [{ key: "StabilizationDefault", tips: "StabilizationDefaultTips" },
                                { key: "StabilizationHorizontal", tips: "StabilizationHorizontalTips" },
                                { key: "StabilizationOmni", tips: "StabilizationOmniTips" }]
                        delegate: LightSegment {
                            id: segment
                            required property var modelData
                            required property int index
                            objectName: "segment_cloud_control_stabilization_" + index
                            Layout.fillWidth: true
                            text: qsTranslate(root.trContext_, modelData.key)
                            selected: root.gimbalMode_ - 2 === index
                            onClicked: ptzDeviceOptVM.changeGimbalMode("", index + 2)
                            HoverHandler { id: segmentHover }
                            VXTooltip {
                                visible: segmentHover.hovered
                                text: qsTranslate(root.trContext_, segment.modelData.tips)
                            }
                        }
                    }
                }
            }

            // Takes the clicks the greyed controls no longer get.
            TapHandler {
                objectName: "tap_cloud_control_tracking"
                enabled: root.tracking_
                onTapped: root.showTrackingWarning_()
            }
        }

        VXText {
            objectName: "text_cloud_control_tracking_hint"
            visible: root.tracking_
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            inputStyleType: "Helper"
            wrapMode: Text.WordWrap
            text: qsTranslate(root.trContext_, "StabilizationDisabledInTrackingTips")
        }

        PtzSettingsRow {
            onOpenRequested: settingDialog.open()
        }
    }

    PtzSettingsRow {
        visible: !root.rollAxis_ && !root.stabilization_
        onOpenRequested: settingDialog.open()
    }

    Rectangle {
        id: trackingWarning
        objectName: "toast_cloud_control_tracking_warning"
        visible: false
        Layout.fillWidth: true
        Layout.preferredHeight: warningText.implicitHeight + 16
        radius: 6
        color: Color.neutral.fill.c9
        VXText {
            id: warningText
            x: 8
            y: 8
            width: parent.width - 16
            wrapMode: Text.WordWrap
            text: qsTranslate(root.trContext_, "StabilizationDisabledInTrackingTips")
        }
        Timer {
            id: trackingWarningTimer
            objectName: "timer_cloud_control_tracking_warning"
            interval: 3000
            onTriggered: trackingWarning.visible = false
        }
    }

    // The dialog's place until it opens; the dialog host shows it.
    Item {
        visible: false

        PtzSettingDlg {
            id: settingDialog
        }
    }
}
