import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents
import VXCombinationComponents

// Stored positions of a gimbal camera, and the position it starts up in
// where it has one.
ColumnLayout {
    id: root
    objectName: "comp_preset_pos"
    spacing: 16

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    property string tab_: "preset"
    readonly property bool startUpShown_: ptzDeviceOptVM.supportsPowerOnPos && tab_ === "startUp"

    VXTab {
        objectName: "tab_preset_pos"
        Layout.fillWidth: true
        Layout.preferredHeight: inputItemHeight
        inputOptions: ptzDeviceOptVM.supportsPowerOnPos
                      ? [{ label: qsTranslate(root.trContext_, "PresetPosition"), value: "preset" },
                         { label: qsTranslate(root.trContext_, "StartUpPosition"), value: "startUp" }]
                      : [{ label: qsTranslate(root.trContext_, "PresetPosition"), value: "preset" }]
        inputSelectedValue: root.startUpShown_ ? "startUp" : "preset"
        onTabChanged: function (index, item) { root.tab_ = item && item.value ? item.value : "preset" }
    }

    PresetPosGrid {
        visible: !root.startUpShown_
    }

    Item {
        objectName: "card_preset_pos_start_up"
        visible: root.startUpShown_
        Layout.preferredWidth: 176
        Layout.preferredHeight: 100

        Rectangle {
            objectName: "card_preset_pos_start_up_empty"
            visible: !ptzDeviceOptVM.hasPowerOnPos
            anchors.fill: parent
            radius: 8
            color: Color.neutral.fill.c9
            VXText {
                anchors.fill: parent
                anchors.margins: 8
                wrapMode: Text.WordWrap
                inputStyleType: "Helper"
                text: qsTranslate(root.trContext_, "ClickToSavePowerOnPositionTip")
            }
            TapHandler { onTapped: confirmDialog.open() }
        }

        Rectangle {
            objectName: "card_preset_pos_start_up_saved"
            visible: ptzDeviceOptVM.hasPowerOnPos
            anchors.fill: parent
            radius: 8
            color: Color.neutral.fill.c9
            clip: true
            Image {
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                source: ptzDeviceOptVM.powerOnPosData && ptzDeviceOptVM.powerOnPosData.screenshotPath
                        ? ptzDeviceOptVM.powerOnPosData.screenshotPath : ""
            }
            HoverHandler { id: savedHover }
            Row {
                visible: savedHover.hovered
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 4
                spacing: 4
                VXButton {
                    objectName: "btn_preset_pos_start_up_refresh"
                    inputType: "text"
                    inputText: qsTranslate(root.trContext_, "Refresh")
                    onClicked: ptzDeviceOptVM.updatePowerOnPos()
                }
                VXButton {
                    objectName: "btn_preset_pos_start_up_delete"
                    inputType: "text"
                    inputText: qsTranslate(root.trContext_, "Delete")
                    onClicked: ptzDeviceOptVM.clearPowerOnPos()
                }
            }
        }
    }

    // The dialog's place until it opens; the dialog host shows it.
    Item {
        visible: false

        VXSimpleDialog {
            id: confirmDialog
            objectName: "dialog_preset_pos_start_up_confirm"
            inputContent: qsTranslate(root.trContext_, "SetPowerOnPositionConfirm")
            onOutputConfirmed: ptzDeviceOptVM.setPowerOnPos()
        }
    }
}
