import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents
import VXCombinationComponents
import "PtzMapping.js" as PtzMapping

// How the camera is mounted: reversed pan (applied at once) and the
// placement, turned a quarter per click and stored only on confirm.
VXDialog {
    id: root
    objectName: "dialog_ptz_setting"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var info_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                 ? deviceInfoVM.deviceInfo : ({})
    readonly property var config_: info_.deviceCtrlConfig ? info_.deviceCtrlConfig : ({})
    readonly property bool reverse_: config_.isReversePTZ === true
    readonly property int storedOrientation_: config_.devicePlacementOrientation !== undefined
                                              && config_.devicePlacementOrientation !== null
                                              ? config_.devicePlacementOrientation : 0
    // The placement being chosen; the stored one each time the dialog opens.
    property int orientation: storedOrientation_
    property real pictureRotation: storedOrientation_ * 90
    readonly property bool turning: turnAnimation.running

    function rotateClicked() {
        if (turning)
            return
        const from = pictureRotation
        orientation = (orientation + 1) % 4
        turnAnimation.from = from
        turnAnimation.to = from + 90
        turnAnimation.restart()
    }

    onOpen: {
        turnAnimation.stop()
        orientation = storedOrientation_
        pictureRotation = orientation * 90
    }
    onOutputConfirmed: {
        if (orientation !== storedOrientation_)
            ptzDeviceOptVM.changeDevicePlacementOrientation("", orientation)
    }
    onOutputCancelled: orientation = storedOrientation_

    inputTitle: qsTranslate(trContext_, "PTZSettings")
    inputConfirmText: qsTranslate(trContext_, "Confirm")
    inputCancelText: qsTranslate(trContext_, "Cancel")
    inputContent: Component {
        ColumnLayout {
            spacing: 16
            width: 360

            VXText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                inputStyleType: "Helper"
                text: qsTranslate(root.trContext_, "PTZSettingHint")
            }
            RowLayout {
                Layout.fillWidth: true
                VXText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: qsTranslate(root.trContext_, "ReversePTZControls")
                }
                VXSwitch {
                    objectName: "switch_ptz_setting_reverse"
                    type: "toggle"
                    checked: root.reverse_
                    onToggled: function (checked) { ptzDeviceOptVM.changeReversePTZ("", checked) }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Item {
                    Layout.preferredWidth: 120
                    Layout.preferredHeight: 120
                    Image {
                        id: picture
                        objectName: "image_ptz_setting_device"
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectFit
                        source: root.info_.deviceRotateImgUrl ? root.info_.deviceRotateImgUrl : ""
                        rotation: root.pictureRotation
                    }
                }
                VXButton {
                    objectName: "btn_ptz_setting_rotate"
                    inputText: qsTranslate(root.trContext_, "Rotate")
                    onClicked: root.rotateClicked()
                }
                VXJoystick {
                    objectName: "joystick_ptz_setting"
                    onManualControl: function (hSpeed, vSpeed, fSpeed) {
                        const s = PtzMapping.joystickSpeeds(hSpeed, vSpeed, fSpeed, root.orientation, root.reverse_)
                        ptzDeviceOptVM.updateJoystickPos("", s[0], s[1], s[2])
                    }
                    onButtonControl: function (direction, isLongPress) {
                        ptzDeviceOptVM.updateRelativePosForPresss(
                            "", PtzMapping.arrowDirection(direction, root.orientation, root.reverse_), isLongPress)
                    }
                }
            }
            VXButton {
                objectName: "btn_ptz_setting_reset"
                inputText: qsTranslate(root.trContext_, "Reset")
                onClicked: ptzDeviceOptVM.resetCloud("")
            }
        }
    }

    // The picture turns a quarter in 600 ms; clicks meanwhile are dropped.
    NumberAnimation {
        id: turnAnimation
        target: root
        property: "pictureRotation"
        duration: 600
    }
}
