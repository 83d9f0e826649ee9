import QtQuick
import Theme
import Singleton
import VXBasicComponents

// The menu under the avatar of a signed-in user: the picture, the account's
// identifier, and the rows that open the profile and ask to log out.
VXPopup {
    id: root
    objectName: "popup_avatar"

    signal outputOpenProfile()
    signal outputLogoutRequested()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property string headimg_: accountVM.headimg
    readonly property string identifier_: accountVM.isDomestic ? accountVM.phone : accountVM.email

    // The menu goes before the request is handled, so that the dialog that
    // follows is not covered by it.
    function choose_(emitter) {
        root.close()
        emitter()
    }

    width: 280
    height: content_.implicitHeight + 2 * padding

    Column {
        id: content_
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 8
        topPadding: 8

        VXAvatar {
            objectName: "avatar_popup_user"
            anchors.horizontalCenter: parent.horizontalCenter
            inputIconSize: 64
            inputIsRounded: root.headimg_ !== ""
            source: root.headimg_ !== "" ? root.headimg_ : VXAppRes2.image_picture_login_avatar_login_big_png
        }

        VXText {
            objectName: "text_popup_identifier"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            inputStyleType: "Title3"
            text: root.identifier_
        }

        Repeater {
            model: [
                { name: "btn_popup_profile", label: "Profile", icon: VXAppRes2.image_icon_account_profile_svg,
                  danger: false, arrow: true },
                { name: "btn_popup_logout", label: "Logout", icon: VXAppRes2.image_icon_account_logout_svg,
                  danger: true, arrow: false }
            ]

            delegate: Rectangle {
                id: row_
                required property var modelData
                required property int index

                objectName: modelData.name
                width: content_.width
                height: 40
                radius: 6
                color: rowMouse_.containsMouse ? Color.neutral.fill.c9 : "transparent"
                Accessible.role: Accessible.MenuItem
                Accessible.name: objectName

                VXIcon {
                    id: rowIcon_
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    inputIconSize: 16
                    source: row_.modelData.icon
                }
                VXText {
                    anchors.left: rowIcon_.right
                    anchors.leftMargin: 8
                    anchors.right: rowArrow_.left
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    color: row_.modelData.danger ? VXTheme.errorColor : Color.neutral.text.c2
                    text: qsTranslate(root.trContext_, row_.modelData.label)
                }
                VXIcon {
                    id: rowArrow_
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row_.modelData.arrow
                    inputIconSize: 16
                    source: VXAppRes2.image_icon_account_arrow_right_svg
                }
                MouseArea {
                    id: rowMouse_
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.choose_(row_.index === 0 ? root.outputOpenProfile : root.outputLogoutRequested)
                }
            }
        }
    }
}
