import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXBasicComponents

// What the device options show for a camera that is not connected: a hint
// to plug it in and, for a camera that can also connect by Wi-Fi, a
// reconnect and the wireless set-up.
Item {
    id: root
    objectName: "comp_dis_connected"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var info_: typeof deviceInfoVM !== "undefined" && deviceInfoVM ? deviceInfoVM.deviceInfo : null
    readonly property bool disconnected_: !info_ || Number(info_.connectedSta) !== 1
    readonly property string deviceKey_: info_ && info_.deviceKey ? String(info_.deviceKey) : ""
    readonly property bool wireless_: typeof deviceInfoVM !== "undefined" && deviceInfoVM
                                      ? deviceInfoVM.isWirelessDevice : false

    function refresh_() {
        const key = deviceKey_
        // The connect loading dialog shows before the reconnect starts; the
        // wireless model closes it when the result comes back.
        wirelessDeviceModel.isWirelessConnDlgLoading = true
        wirelessDeviceModel.currentConnectingDeviceKey = key
        videoDeviceVM.refreshConnect(key)
    }

    ColumnLayout {
        id: content_
        objectName: "comp_dis_connected_content"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 24
        spacing: 0
        visible: root.disconnected_

        VXText {
            objectName: "text_dis_connected_description"
            Layout.fillWidth: true
            inputStyleType: "SubCaption"
            horizontalAlignment: Text.AlignLeft
            text: qsTranslate(root.trContext_, "DisConnectDescription")
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                width: parent.width
                spacing: 16

                VXIcon {
                    objectName: "icon_dis_connected"
                    anchors.horizontalCenter: parent.horizontalCenter
                    inputIconSize: 64
                    source: VXAppRes2.image_icon_device_page_offline_line_big_svg
                    svgColor: Color.neutral.fill.c5
                }

                VXText {
                    objectName: "text_dis_connected_tips"
                    width: parent.width
                    inputStyleType: "Helper"
                    color: Color.neutral.text.c4
                    text: qsTranslate(root.trContext_, "DisConnectTips")
                }

                Row {
                    id: buttons_
                    objectName: "row_dis_connected_buttons"
                    // Both as wide as the wider text needs, at least 112.
                    readonly property real buttonWidth_: Math.max(112, Math.max(refreshButton_.content.implicitWidth,
                                                                                configButton_.content.implicitWidth) + 32)
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.wireless_
                    spacing: 20

                    VXButton {
                        id: refreshButton_
                        objectName: "btn_dis_connected_refresh"
                        width: buttons_.buttonWidth_
                        height: 40
                        inputRadius: 8
                        inputType: "black"
                        inputBgColor: Color.neutral.fill.c1
                        inputTextColor: Color.neutral.text.c8
                        inputTextType: "Caption"
                        inputText: qsTranslate(root.trContext_, "Refresh")
                        onClicked: root.refresh_()
                    }

                    VXButton {
                        id: configButton_
                        objectName: "btn_dis_connected_config_network"
                        width: buttons_.buttonWidth_
                        height: 40
                        inputRadius: 8
                        inputType: "black"
                        inputBgColor: Color.neutral.fill.c1
                        inputTextColor: Color.neutral.text.c8
                        inputTextType: "Caption"
                        inputText: qsTranslate(root.trContext_, "ConfigureNetwork")
                        onClicked: {
                            if (typeof wirelessConnectTipsDlg !== "undefined" && wirelessConnectTipsDlg)
                                wirelessConnectTipsDlg.open()
                        }
                    }
                }
            }
        }
    }
}
