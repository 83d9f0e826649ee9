import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXSingleton
import VXBasicComponents
import VXCombinationComponents

// The camera mode. A camera that can track everything gets a drop-down whose
// extra item starts the target selection instead of setting a mode; other
// cameras get a row of buttons.
ColumnLayout {
    id: root
    objectName: "comp_device_mode"

    // The drop-down's item that starts tracking everything; no device mode.
    readonly property int trackEverythingValue: 100
    readonly property bool trackingEverything: !!ptz_ && (ptz_.omniTrackingActive || ptz_.omniSelectionActive)
    readonly property bool dropDownForm: !!info_ && info_.supportsTrackEverything

    readonly property var ptz_: typeof ptzDeviceOptVM !== "undefined" ? ptzDeviceOptVM : null
    readonly property var info_: typeof deviceInfoVM !== "undefined" ? deviceInfoVM : null
    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var config_: info_ && info_.deviceInfo && info_.deviceInfo.deviceCtrlConfig
                                   ? info_.deviceInfo.deviceCtrlConfig : ({})
    readonly property var deviceMode_: config_.deviceMode
    readonly property var options_: ptz_ ? ptz_.deviceModeOptions : []
    readonly property alias tipsPopup: tipsPopup
    readonly property alias tipsCloseTimer: tipsCloseTimer

    // The pop-up's entries: the mode's name key and its description key.
    readonly property var tipEntries_: [
        { name: "Manual", tips: "ModeManualTips", picture: VXAppRes2.image_picture_device_mode_manual_svg },
        { name: "Tracking", tips: "ModeTrackingTips", picture: VXAppRes2.image_picture_device_mode_tracking_svg },
        { name: "TrackingEverything", tips: "ModeTrackingEverythingTips",
          picture: VXAppRes2.image_picture_device_mode_tracking_everything_svg },
        { name: "Privacy", tips: "ModePrivacyTips", picture: VXAppRes2.image_picture_device_mode_privacy_svg }
    ]

    function chooseFromButtons(value) {
        if (value != deviceMode_)
            info_.changeDeviceMode("", value)
    }

    function chooseFromDropDown(selection) {
        if (!selection || selection.length === 0)
            return
        const value = selection[0]
        if (value == trackEverythingValue) {
            ptz_.enterOmniSelection()
            return
        }
        // Tracking runs in the camera's current mode: it is left first, even
        // when that mode is the one chosen.
        if (trackingEverything)
            ptz_.exitOmniTracking()
        if (value != deviceMode_)
            info_.changeDeviceMode("", value)
    }

    // The tips stay open while the pointer is over the icon or the pop-up;
    // a short grace lets it move from one to the other.
    function tipsHoverChanged_() {
        if (iconHover.hovered || tipsContentHover.hovered) {
            tipsCloseTimer.stop()
            if (!tipsPopup.opened)
                tipsPopup.open()
        } else {
            tipsCloseTimer.restart()
        }
    }

    spacing: 12

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        text: qsTranslate(root.trContext_, root.dropDownForm ? "Camera" : "CameraMode")
    }

    VXExclusiveButtonGroup {
        objectName: "btngroup_device_mode_options"
        visible: !root.dropDownForm
        Layout.fillWidth: true
        fillWidth: true
        buttonData: root.options_
        selectedValue: root.deviceMode_
        onClicked: function (value) { root.chooseFromButtons(value) }
    }

    RowLayout {
        id: modeRow
        objectName: "row_device_mode_select"
        visible: root.dropDownForm
        Layout.fillWidth: true
        spacing: 4

        VXText {
            Layout.fillWidth: false
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "Mode")
        }

        VXIcon {
            id: tipsIcon
            objectName: "btn_device_mode_tips"
            source: VXFwRes.image_icon_tips_tips_svg
            inputIconSize: 14

            HoverHandler {
                id: iconHover
                onHoveredChanged: root.tipsHoverChanged_()
            }
        }

        Item {
            Layout.fillWidth: true

            // The tips' anchor sits in this plain item, where no layout gives
            // it room: its panel lives in a window of its own, and in the
            // column it left a gap the panel's height under the row.
            VXPopup {
                id: tipsPopup
                objectName: "popup_device_mode_tips"
                width: 320
                height: tipsColumn.implicitHeight + 2 * padding
                // Under the whole row, flush with the "Mode" label: centred on the
                // small icon near the panel's edge, it was pushed against that edge
                // and over the label.
                inputTargetItem: modeRow
                inputPlacement: "bottomLeft"
                inputOffsetV: 4

                HoverHandler {
                    id: tipsContentHover
                    onHoveredChanged: root.tipsHoverChanged_()
                }

                Column {
                    id: tipsColumn
                    x: tipsPopup.padding
                    y: tipsPopup.padding
                    width: tipsPopup.width - 2 * tipsPopup.padding
                    spacing: 12

                    Repeater {
                        model: root.tipEntries_

                        Row {
                            required property var modelData
                            width: tipsColumn.width
                            spacing: 12

                            VXIcon {
                                source: modelData.picture
                                inputIconSize: 64
                            }

                            Column {
                                width: parent.width - 64 - parent.spacing
                                spacing: 4

                                VXText {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignLeft
                                    inputStyleType: "Helper_Medium"
                                    text: qsTranslate(root.trContext_, modelData.name)
                                }

                                VXText {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignLeft
                                    wrapMode: Text.WordWrap
                                    inputStyleType: "Helper"
                                    text: qsTranslate(root.trContext_, modelData.tips)
                                }
                            }
                        }
                    }
                }
            }
        }

        VXCascader {
            objectName: "cascader_device_mode_select"
            inputOptions: root.options_
            inputSelectedValue: root.trackingEverything ? [root.trackEverythingValue]
                                : root.deviceMode_ === undefined || root.deviceMode_ === null ? []
                                : [root.deviceMode_]
            onChanged: function (value) { root.chooseFromDropDown(value) }
        }
    }

    Rectangle {
        objectName: "device_mode_track_everything_hint"
        visible: root.dropDownForm && root.trackingEverything
        Layout.fillWidth: true
        implicitHeight: hintRow.implicitHeight + 16
        radius: 6
        color: Color.neutral.fill.c8

        RowLayout {
            id: hintRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8

            VXIcon {
                Layout.alignment: Qt.AlignTop
                source: ThemeAsset.pick("image_icon_tips_reminder", "svg")
                inputIconSize: 16
            }

            VXText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                inputStyleType: "Helper"
                text: qsTranslate(root.trContext_, "TrackEverythingSelectTargetTips")
            }
        }
    }

    Timer {
        id: tipsCloseTimer
        objectName: "timer_device_mode_tips_close"
        interval: 150
        onTriggered: {
            if (!iconHover.hovered && !tipsContentHover.hovered)
                tipsPopup.close()
        }
    }
}
