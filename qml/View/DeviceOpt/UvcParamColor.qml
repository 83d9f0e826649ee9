import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXSingleton
import VXBasicComponents
import VXCombinationComponents
import "DeviceOptModules.js" as DeviceOptModules

// Colour: white balance (with its fine-tune and the true-colour switch
// when the camera has them), the other colour sliders, then the advanced
// parameters.
ColumnLayout {
    id: root
    objectName: "comp_uvc_param_color"
    spacing: 0

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                   && deviceInfoVM.deviceInfo.deviceCtrlConfig
                                   ? deviceInfoVM.deviceInfo.deviceCtrlConfig : ({})
    readonly property var modules_: typeof deviceModuleConfigVM !== "undefined" && deviceModuleConfigVM
                                    ? deviceModuleConfigVM.controlledDeviceModules : []
    readonly property bool custom_: uvcConfigVM.activeFilterKey === "Custom"

    readonly property bool hasAntiFlicker_: DeviceOptModules.hasModule(modules_, "effects", "uvcAdvanceAntiFlicker")
    readonly property bool trueColorShown_: DeviceOptModules.hasModule(modules_, "advanced", "colorGradingSimple")
    // The camera's ambient modes: white balance is the light's then.
    readonly property bool ambientOn_: {
        const light = config_.fillLightConfig
        return !!light && light.enabled === true
               && (light.lightMode === 3 || light.lightMode === 4 || light.lightMode === 5)
    }
    readonly property bool fineTune_: ptzDeviceOptVM.wbFineTuneSupported
    readonly property bool split_: trueColorShown_ || fineTune_

    readonly property var colorKeys_: uvcConfigVM.colorParamKeys || []
    readonly property var displayRecords_: {
        const records = uvcConfigVM.colorParamList || []
        const shown = []
        for (let i = 0; i < records.length; ++i) {
            const record = records[i]
            if (record && record.key === "WhiteBalance" && ambientOn_) {
                const copy = Object.assign({}, record)
                copy.disabled = true
                copy.disabledTipKey = "WhiteBalanceEnable"
                shown.push(copy)
            } else {
                shown.push(record)
            }
        }
        return shown
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: root.hasAntiFlicker_ ? 0 : 20
        spacing: 0

        UvcParamList {
            objectName: "list_uvc_param_color_white_balance"
            visible: root.split_
            enabled: root.custom_
            inputModel: root.split_ && root.colorKeys_.length > 0 ? [root.colorKeys_[0]] : []
            inputData: root.displayRecords_
        }

        VXSliderList {
            objectName: "list_uvc_param_color_fine_tune"
            visible: root.fineTune_
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: root.trueColorShown_ ? 0 : 16
            inputModel: ["WbFineTune"]
            inputData: [{
                id: "WbFineTune", key: "WbFineTune",
                label: qsTranslate(root.trContext_, "WbFineTune"),
                val: root.config_.wbFineTune !== undefined && root.config_.wbFineTune !== null
                     ? root.config_.wbFineTune : 0,
                min: -50, max: 50, isShowAuto: false,
                disabled: uvcConfigVM.whiteBalanceAuto, bottomSpacing: 0
            }]
            onSliderValueChanged: function (key, newValue, isAuto) { ptzDeviceOptVM.changeWbFineTune("", newValue) }
        }

        Rectangle {
            id: trueColor
            objectName: "row_uvc_param_color_true_color"
            visible: root.trueColorShown_
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            Layout.topMargin: 12
            Layout.bottomMargin: 16
            radius: 8
            enabled: root.custom_ && uvcConfigVM.whiteBalanceAuto
            opacity: enabled ? 1 : 0.5
            layer.enabled: opacity < 1
            color: "transparent"

            // The gradient border: a gradient under an inset fill.
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                gradient: TrueColorGradient {}
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                radius: parent.radius - 1
                color: Color.neutral.fill.c9
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                radius: parent.radius - 1
                opacity: 0.05
                gradient: TrueColorGradient {}
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8

                VXIcon {
                    inputIconSize: 16
                    source: VXAppRes2.image_icon_device_page_device_opt_true_color_svg
                }
                VXText {
                    inputStyleType: "Body"
                    color: Color.neutral.text.c2
                    text: qsTranslate(root.trContext_, "VarloColor")
                }
                ColorGradingTipsIcon {
                    objectName: "icon_uvc_param_color_true_color_tips"
                    inputTips: qsTranslate(root.trContext_, "TrueColorTips")
                }
                Item { Layout.fillWidth: true }
                VXSwitch {
                    objectName: "switch_uvc_param_color_true_color"
                    type: "toggle"
                    checked: root.config_.isMultiSpectralOpen === true
                    onToggled: function (checked) { detailEnhancementVM.setMultiSpectral(checked) }
                }
            }
        }

        UvcParamList {
            objectName: "list_uvc_param_color"
            enabled: root.custom_
            inputModel: root.split_ ? root.colorKeys_.slice(1) : root.colorKeys_
            inputData: root.displayRecords_
        }
    }

    UvcAdvanceParams {
        Layout.topMargin: visible ? 16 : 0
    }
}
