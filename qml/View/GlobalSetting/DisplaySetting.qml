import QtQuick
import Theme
import VXBasicComponents
import Singleton

Item {
    id: root
    objectName: "page_display_setting"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_

    Column {
        anchors.fill: parent
        spacing: 24

        VXText {
            inputStyleType: "Title3"
            text: qsTranslate(root.tr_, "Theme")
        }

        Grid {
            columns: 2
            columnSpacing: 32
            rowSpacing: 24

            Repeater {
                model: [
                    { id: 0, key: "LightMode", picture: VXAppRes2.image_picture_global_setting_display_light_svg },
                    { id: 1, key: "DarkMode", picture: VXAppRes2.image_picture_global_setting_display_dark_svg }
                ]

                delegate: Column {
                    id: choice_
                    required property var modelData
                    readonly property bool chosen_: cppGlobalViewModel.themeModeId === modelData.id
                    spacing: 8

                    Item {
                        objectName: "card_theme_mode_" + choice_.modelData.id
                        width: 160
                        height: 100
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: objectName

                        Image {
                            anchors.fill: parent
                            source: choice_.modelData.picture
                            sourceSize: Qt.size(160, 100)
                        }
                        Rectangle {
                            anchors.fill: parent
                            visible: choice_.chosen_
                            color: "transparent"
                            radius: 5
                            border.width: 2
                            border.color: Color.neutral.border.c1
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: cppGlobalViewModel.changeThemeMode(choice_.modelData.id)
                        }
                    }

                    VXText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        inputStyleType: "Body"
                        color: choice_.chosen_ ? Color.brand.text : Color.neutral.text.c2
                        font.weight: choice_.chosen_ ? Font.Medium : Font.Normal
                        text: qsTranslate(root.tr_, choice_.modelData.key)
                    }
                }
            }
        }
    }
}
