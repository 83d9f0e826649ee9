import QtQuick
import Theme
import VXBasicComponents
import Singleton

SettingScrollView {
    id: root
    objectName: "page_about_setting"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_

    spacing: 32

    Row {
        spacing: 12

        Image {
            width: 52
            height: 52
            source: VXAppRes2.image_picture_logo_app_logo_svg
            sourceSize: Qt.size(52, 52)
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            VXText {
                inputStyleType: "Title3"
                text: qsTranslate(root.tr_, "TAVROSTUDIOText")
            }
            VXText {
                objectName: "text_about_version"
                inputStyleType: "Helper"
                text: qsTranslate(root.tr_, "VersionText") + " " + cppGlobalViewModel.appVersion
            }
        }
    }

    Column {
        width: parent.width

        Repeater {
            model: [
                { key: "PrivacyPolicy", name: "privacy_policy", url: cppGlobalViewModel.privacyPolicyUrl },
                { key: "TermsOfUse", name: "terms_of_use", url: cppGlobalViewModel.termsOfUseUrl }
            ]

            delegate: Rectangle {
                id: link_
                required property var modelData
                objectName: "link_about_" + modelData.name
                width: parent.width
                height: 48
                color: mouse_.containsMouse ? Color.neutral.fill.c9 : "transparent"
                Accessible.role: Accessible.Link
                Accessible.name: objectName

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    VXText {
                        color: Color.brand.text
                        text: qsTranslate(root.tr_, link_.modelData.key)
                    }
                    VXIcon {
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                        source: VXAppRes2.image_icon_global_setting_redirect_svg
                    }
                }

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Color.neutral.border.c4
                }

                MouseArea {
                    id: mouse_
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Qt.openUrlExternally(link_.modelData.url)
                }
            }
        }
    }
}
