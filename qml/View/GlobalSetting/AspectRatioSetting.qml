import QtQuick
import Theme
import VXBasicComponents
import Singleton

Item {
    id: root
    objectName: "page_aspect_ratio_setting"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_

    Column {
        width: parent.width
        spacing: 24

        VXText {
            inputStyleType: "Title3"
            text: qsTranslate(root.tr_, "AspectRatioSetting")
        }

        Row {
            spacing: 32

            Repeater {
                model: [
                    { type: 0, caption: "16:9", innerW: 132, innerR: 6, name: "landscape" },
                    { type: 1, caption: "9:16", innerW: 40, innerR: 4, name: "portrait" }
                ]

                delegate: Column {
                    id: choice_
                    required property var modelData
                    readonly property bool chosen_: modelData.type === 0 ? cppGlobalViewModel.isLandscape
                                                                         : cppGlobalViewModel.isPortrait
                    spacing: 8

                    Rectangle {
                        objectName: "card_aspect_ratio_" + choice_.modelData.name
                        width: 160
                        height: 100
                        radius: 8
                        color: Color.neutral.fill.c10
                        border.width: choice_.chosen_ ? 2 : 1
                        border.color: choice_.chosen_ ? Color.neutral.border.c1 : Color.neutral.border.c6
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: objectName

                        Rectangle {
                            anchors.centerIn: parent
                            width: choice_.modelData.innerW
                            height: 72
                            radius: choice_.modelData.innerR
                            color: Color.neutral.fill.c8
                        }

                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: cppGlobalViewModel.changeAspectRatio(choice_.modelData.type)
                        }
                    }

                    VXText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: choice_.chosen_ ? Color.brand.text : Color.neutral.text.c2
                        font.weight: choice_.chosen_ ? Font.Medium : Font.Normal
                        text: choice_.modelData.caption
                    }
                }
            }
        }

        Rectangle {
            width: parent.width - 16
            height: tipRow_.implicitHeight + 20
            radius: 8
            color: Color.neutral.fill.c9

            Row {
                id: tipRow_
                anchors.fill: parent
                anchors.margins: 10
                anchors.leftMargin: 16
                spacing: 6

                VXIcon {
                    width: 16
                    height: 16
                    source: VXAppRes2.image_icon_tips_info_svg
                }
                VXText {
                    width: parent.width - 22
                    horizontalAlignment: Text.AlignLeft
                    inputStyleType: "Helper"
                    wrapMode: Text.Wrap
                    text: qsTranslate(root.tr_, "AspectRatioTips")
                }
            }
        }
    }
}
