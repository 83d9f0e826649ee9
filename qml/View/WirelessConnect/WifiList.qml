import QtQuick
import Theme
import Singleton
import VXBasicComponents

// One Wi-Fi network a camera reported: its name, a lock when it needs a
// password, its signal in three steps and the arrow that picks it.
Item {
    id: root
    objectName: "comp_wifi_list"

    // The row of wirelessNetworkModel (its roles by name).
    property var device: null

    signal wifiNextClicked(string ssid)

    readonly property string ssid_: device && device.ssid !== undefined && device.ssid !== null ? String(device.ssid) : ""
    readonly property bool isEncrypted_: device ? device.isEncrypted === true : false
    readonly property int strength_: device && device.signalStrength !== undefined ? device.signalStrength : 0
    // The camera reports strength on its own scale; 190 and 223 split it
    // into one, two and three bars.
    readonly property url signalIcon_: strength_ <= 190 ? VXAppRes2.image_icon_wifi_wifi_1_svg
                                       : strength_ <= 223 ? VXAppRes2.image_icon_wifi_wifi_2_svg
                                                          : VXAppRes2.image_icon_wifi_wifi_3_svg

    height: 40
    implicitWidth: 496
    implicitHeight: 40

    Row {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        VXText {
            objectName: "comp_wifi_list_ssid"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 8
            width: parent.width - parent.spacing - icons.width
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            color: Color.neutral.text.c1
            text: root.ssid_
        }

        Row {
            id: icons
            anchors.verticalCenter: parent.verticalCenter
            rightPadding: 8
            spacing: 12

            VXIcon {
                objectName: "comp_wifi_list_lock"
                visible: root.isEncrypted_
                inputIconSize: 16
                source: VXAppRes2.image_icon_wifi_wifi_lock_svg
                svgColor: Color.neutral.fill.c1
            }

            VXIcon {
                objectName: "comp_wifi_list_signal"
                inputIconSize: 16
                source: root.signalIcon_
                svgColor: Color.neutral.fill.c1
            }

            VXIcon {
                id: nextIcon
                objectName: "comp_wifi_list_next"
                inputIconSize: 16
                source: VXAppRes2.image_icon_wifi_wifi_next_svg
                mouseItem.enabled: true

                Connections {
                    target: nextIcon.mouseItem
                    function onClicked() {
                        root.wifiNextClicked(root.ssid_)
                    }
                }
            }
        }
    }

    Rectangle {
        x: 16
        width: parent.width - 32
        height: 1
        anchors.bottom: parent.bottom
        color: Color.neutral.border.c5
    }
}
