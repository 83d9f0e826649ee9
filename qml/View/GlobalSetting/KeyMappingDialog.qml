import QtQuick
import Theme
import VXBasicComponents
import VXSingleton
import Singleton

// The remote control's keys beside its picture.
VXDialog {
    id: root
    objectName: "dialog_key_mapping"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property int keyCount: 20

    anchors.centerIn: parent
    dim: true
    inputDlgRadius: 12
    inputTitle: ""
    inputIsShowBack: false
    inputIsShowClose: false
    inputIsShowConfirm: false
    inputIsShowCancel: false
    inputDlgTitlePaddingV: 0
    inputDlgDetailPaddingH: 0
    inputDlgDetailPaddingVT: 0
    inputDlgDetailPaddingVB: 0
    inputContent: Component {
        Rectangle {
            implicitWidth: 874
            implicitHeight: 568
            radius: 12
            color: Color.neutral.fill.c10

            VXIcon {
                objectName: "btn_key_mapping_close"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 16
                width: 16
                height: 16
                source: VXFwRes.image_icon_close_line_svg
                Accessible.role: Accessible.Button
                Accessible.name: objectName

                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.close()
                }
            }

            Image {
                x: 72
                y: 64
                width: 262
                height: 460
                source: ThemeAsset.pick("image_picture_global_setting_remote_key_mapping", "svg")
                sourceSize: Qt.size(262, 460)
            }

            Rectangle {
                x: 72 + 262 + 76
                y: 64
                width: parent.width - x - 16
                height: parent.height - y - 24
                radius: 8
                color: Color.neutral.fill.c9
                clip: true

                ListView {
                    id: list_
                    objectName: "list_key_mapping"
                    anchors.fill: parent
                    topMargin: 24
                    bottomMargin: 24
                    spacing: 16
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.keyCount

                    delegate: Row {
                        id: key_
                        required property int index
                        readonly property int number: index + 1
                        // "RemoteControlKey1" ... "RemoteControlKey20", each with its "...Des".
                        readonly property string nameKey_: "RemoteControlKey" + number
                        readonly property string description_: qsTranslate(root.trContext_, nameKey_ + "Des")

                        objectName: "row_key_mapping_" + number
                        x: 24
                        width: list_.width - 48
                        spacing: 8

                        Rectangle {
                            width: 16
                            height: 16
                            radius: 8
                            color: "transparent"
                            border.width: 1
                            border.color: Color.neutral.border.c6

                            VXText {
                                anchors.centerIn: parent
                                font.pixelSize: 10
                                text: key_.number
                            }
                        }

                        Column {
                            width: key_.width - 24
                            spacing: 2

                            VXText {
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                lineHeight: 22
                                lineHeightMode: Text.FixedHeight
                                text: qsTranslate(root.trContext_, key_.nameKey_)
                            }
                            VXText {
                                width: parent.width
                                visible: key_.description_ !== ""
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: 12
                                lineHeight: 20
                                lineHeightMode: Text.FixedHeight
                                wrapMode: Text.Wrap
                                color: Color.neutral.text.c4
                                text: key_.description_
                            }
                        }
                    }
                }
            }
        }
    }
}
