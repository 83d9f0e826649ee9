import QtQuick
import Theme
import Singleton
import VXBasicComponents

// The device page while no camera is listed: how to connect one, by cable
// or over Wi-Fi, on two frosted cards over the page's picture.
Item {
    id: root
    objectName: "comp_device_page_welcome"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    // A card's place over the background picture.
    function backdropRectOf_(card) {
        return Qt.rect(cards_.x + card.x - background_.x, cards_.y + card.y - background_.y, card.width, card.height)
    }

    Image {
        id: background_
        objectName: "img_device_page_welcome_bg"
        // Kept under the cards when the page is taller than the picture.
        anchors.bottom: parent.bottom
        width: parent.width
        height: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : parent.height
        fillMode: Image.PreserveAspectFit
        source: ThemeAsset.pick("image_picture_device_page_no_device_bg3", "png")
    }

    VXText {
        objectName: "text_device_page_welcome_title"
        anchors.top: parent.top
        anchors.topMargin: 32
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width - 48)
        font.pixelSize: 32
        font.weight: Font.Normal
        lineHeight: 40
        color: Color.neutral.text.c1
        text: qsTranslate(root.trContext_, "WrirelessDeviceConnectTitle")
    }

    Row {
        id: cards_
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20

        WelcomeGlassCard {
            id: wiredCard_
            objectName: "card_device_page_wired"
            backdrop: background_
            backdropRect: root.backdropRectOf_(wiredCard_)

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                spacing: 10

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8

                    VXIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        inputIconSize: 24
                        source: VXAppRes2.image_icon_device_page_connected_type_icon_usb_svg
                    }
                    VXText {
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 18
                        lineHeight: 24
                        color: Color.neutral.text.c1
                        wrapMode: Text.NoWrap
                        text: qsTranslate(root.trContext_, "ConnectWiredDevice")
                    }
                }

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 120
                    height: 60
                    fillMode: Image.PreserveAspectFit
                    source: VXAppRes2.image_icon_device_page_connected_type_usb_used_png
                }

                VXText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    font.pixelSize: 12
                    lineHeight: 20
                    color: Color.neutral.text.c3
                    wrapMode: Text.NoWrap
                    text: qsTranslate(root.trContext_, "ConnectWiredDeviceTips")
                }
            }
        }

        WelcomeGlassCard {
            id: wirelessCard_
            objectName: "card_device_page_wireless"
            backdrop: background_
            backdropRect: root.backdropRectOf_(wirelessCard_)

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                spacing: 20

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8

                    VXIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        inputIconSize: 24
                        source: VXAppRes2.image_icon_device_page_connected_type_icon_wireless_svg
                    }
                    VXText {
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 18
                        lineHeight: 24
                        color: Color.neutral.text.c1
                        wrapMode: Text.NoWrap
                        text: qsTranslate(root.trContext_, "ConnectWrirelessDevice")
                    }
                }

                VXButton {
                    objectName: "btn_device_wireless_connect"
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: 40
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 24
                    rightPadding: 24
                    inputType: "text"
                    inputRadius: 8
                    inputBgColor: Color.neutral.fill.c1
                    inputTextType: "Title2"
                    inputTextColor: Color.neutral.text.c8
                    inputIconSource: VXAppRes2.image_icon_device_page_connected_type_line_wifi_png
                    inputIconSize: 24
                    inputIconColor: Color.neutral.text.c8
                    inputIconToTextSpace: 8
                    inputText: qsTranslate(root.trContext_, "ClickWirelessBtn")
                    onClicked: wirelessConnectTipsDlg.open()
                }

                VXText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    font.pixelSize: 12
                    lineHeight: 20
                    color: Color.neutral.text.c3
                    wrapMode: Text.NoWrap
                    text: qsTranslate(root.trContext_, "ClickWirelessTips")
                }
            }
        }
    }
}
