import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXSingleton
import VXBasicComponents

// The camera's SD card: used and total space, or a warning without a card,
// and the format action. The card is read every few seconds while this
// block exists and the camera records.
ColumnLayout {
    id: root
    objectName: "comp_sd_info"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var info_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                 ? deviceInfoVM.deviceInfo : ({})
    readonly property var card_: info_.sdCardInfo ? info_.sdCardInfo : ({})
    readonly property bool mounted_: card_.isMounted === true
    readonly property bool connected_: info_.connectedSta === 1
    readonly property bool recording_: {
        if (typeof sdCardOptVM === "undefined" || !sdCardOptVM || !sdCardOptVM.sdCardRecordInfo)
            return false
        return !!sdCardOptVM.sdCardRecordInfo.sdRecordSta
    }
    readonly property bool usable_: mounted_ && connected_ && !recording_
    readonly property alias formatDialog: formatDialog_

    function spaceText_(value) {
        return value !== undefined && value !== null && String(value) !== "" ? String(value) : "0 GB"
    }

    spacing: 16

    Component.onCompleted: sdCardOptVM.timedFetchSdInfo("", true)
    Component.onDestruction: sdCardOptVM.timedFetchSdInfo("", false)

    RowLayout {
        Layout.topMargin: 32
        Layout.fillWidth: true
        spacing: 4

        VXText {
            Layout.fillWidth: true
            inputStyleType: "Title3"
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "SDCard")
        }

        VXButton {
            id: moreButton_
            objectName: "btn_sd_info_more"
            enabled: root.usable_
            inputType: "text"
            inputIconSource: VXAppRes2.image_icon_more_big_svg
            inputIconSize: 16
            inputIconColor: enabled ? Color.neutral.text.c3 : Color.neutral.fill.c5
            inputEnabledOpacity: 1.0
            onClicked: menuPopup_.opened ? menuPopup_.close() : menuPopup_.open()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        enabled: root.usable_

        RowLayout {
            objectName: "row_sd_info_space"
            Layout.fillWidth: true
            visible: root.mounted_
            spacing: 4

            VXText {
                Layout.fillWidth: false
                inputStyleType: "Helper"
                horizontalAlignment: Text.AlignLeft
                text: qsTranslate(root.trContext_, "Used")
            }
            VXText {
                objectName: "text_sd_info_used"
                Layout.fillWidth: false
                inputStyleType: "Helper"
                textFormat: Text.PlainText
                color: Qt.rgba(Color.neutral.text.c2.r, Color.neutral.text.c2.g, Color.neutral.text.c2.b,
                               parent.enabled ? 1 : 0.5)
                text: root.spaceText_(root.card_.usedSpaceStr) + " /"
            }
            VXText {
                objectName: "text_sd_info_total"
                Layout.fillWidth: true
                inputStyleType: "Helper"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                text: root.spaceText_(root.card_.totalSpaceStr)
            }
        }

        RowLayout {
            objectName: "row_sd_info_not_inserted"
            Layout.fillWidth: true
            visible: !root.mounted_
            spacing: 4

            VXIcon {
                objectName: "icon_sd_info_warning"
                inputIconSize: 16
                source: VXFwRes.image_icon_message_message_error_svg
            }
            VXText {
                Layout.fillWidth: true
                inputStyleType: "Helper"
                horizontalAlignment: Text.AlignLeft
                text: qsTranslate(root.trContext_, "SDCardNotInserted")
            }
        }

        VXProgress {
            objectName: "progress_sd_info_space"
            Layout.fillWidth: true
            inputProgressHeight: 10
            inputProgressRadius: 2
            inputProgressPercent: root.card_.spacePercent !== undefined && root.card_.spacePercent !== null
                                  ? Number(root.card_.spacePercent) : 0
        }
    }

    // The menu and the dialog show above the page, not in the column.
    Item {
        Layout.preferredHeight: 0
        Layout.fillWidth: true

        VXPopup {
            id: menuPopup_
            objectName: "popup_sd_info_menu"
            width: 112
            height: 48
            padding: 8
            inputTargetItem: moreButton_
            inputPlacement: "bottomLeft"

            VXMenu {
                objectName: "menu_sd_info_actions"
                anchors.fill: parent
                inputPopupPadding: 0
                inputPadding: 8
                inputItemHPadding: 8
                inputItemWidth: 96
                inputItemHeight: 32
                inputItemSpace: 0
                inputHoverColor: Color.neutral.fill.c9
                inputSelectedbgColor: Color.neutral.fill.c9
                inputHoverTextColor: VXTheme.primaryColor
                inputSelectedTextColor: VXTheme.primaryColor
                inputIsSigClickedOnlyDiff: false
                inputOptions: [{ "label": qsTranslate(root.trContext_, "Format"), "value": "format" }]
                onItemClicked: (index, item) => {
                    menuPopup_.close()
                    if (item && item.value === "format")
                        formatDialog_.open()
                }
            }
        }

        ConfirmFormatSdDlg {
            id: formatDialog_
        }
    }
}
