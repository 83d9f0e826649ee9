import QtQuick
import Theme
import VXBasicComponents

SettingScrollView {
    id: root
    objectName: "page_language_setting"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_

    spacing: 16

    VXText {
        inputStyleType: "Title3"
        text: qsTranslate(root.tr_, "LanguageSetting")
    }

    Column {
        width: parent.width
        spacing: 8

        Repeater {
            model: cppGlobalViewModel.languageOptions

            delegate: Rectangle {
                id: row_
                required property var modelData
                readonly property bool chosen_: cppGlobalViewModel.languageId === modelData.value

                objectName: "item_language_" + modelData.value
                width: parent.width
                height: 40
                radius: 6
                color: chosen_ || mouse_.containsMouse ? Color.neutral.fill.c9 : "transparent"
                Accessible.role: Accessible.RadioButton
                Accessible.name: objectName

                VXText {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: marker_.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignLeft
                    inputStyleType: "Body"
                    elide: Text.ElideRight
                    text: row_.modelData.label
                }

                Rectangle {
                    id: marker_
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    radius: 8
                    color: row_.chosen_ ? Color.brand.nor : "transparent"
                    border.width: row_.chosen_ ? 0 : 1
                    border.color: Color.neutral.border.c6

                    Rectangle {
                        anchors.centerIn: parent
                        visible: row_.chosen_
                        width: 6
                        height: 6
                        radius: 3
                        color: Color.neutral.fill.c9
                    }
                }

                MouseArea {
                    id: mouse_
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (!row_.chosen_)
                            cppGlobalViewModel.changeLanguage(row_.modelData.value)
                    }
                }
            }
        }
    }
}
