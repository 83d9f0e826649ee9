import QtQuick
import Theme
import Singleton
import VXBasicComponents
import "PreviewGeometry.js" as PreviewGeometry

// The masks of one preview item over its picture: "occupied" while another
// program or the camera's other link has the camera (with a button that
// tries again), and "privacy" above it while the camera is in privacy mode.
Item {
    id: root
    objectName: "comp_preview_mask_overlay"

    property int itemIndex: 0

    readonly property bool usedMasked: PreviewGeometry.occupied(info_)
    readonly property bool privacyMasked: !!info_ && info_.isPrivacy

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var item_: typeof previewVM !== "undefined" && previewVM && itemIndex >= 0
                                 && itemIndex < previewVM.previewItemList.length
                                 ? previewVM.previewItemList[itemIndex] : null
    readonly property var info_: item_ ? item_.avDeviceInfo : null

    Rectangle {
        objectName: "comp_preview_mask_used"
        anchors.fill: parent
        visible: root.usedMasked
        color: Color.neutral.fill.c9

        // The mask takes the mouse, so the picture under it is not moved.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Column {
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 16

            VXIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                inputIconSize: 88
                source: VXAppRes2.image_icon_preview_mask_used_svg
            }
            VXText {
                objectName: "text_preview_mask_used"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTranslate(root.trContext_, PreviewGeometry.occupiedTextKey(root.info_))
            }
            VXButton {
                objectName: "btn_preview_mask_refresh"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 160
                height: 40
                inputType: "default"
                inputText: qsTranslate(root.trContext_, "Refresh")
                onClicked: {
                    if (root.item_)
                        root.item_.refreshClick()
                }
            }
        }
    }

    Rectangle {
        objectName: "comp_preview_mask_privacy"
        anchors.fill: parent
        visible: root.privacyMasked
        color: Color.neutral.fill.c9

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Column {
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 12

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 240
                height: 170
                sourceSize: Qt.size(240, 170)
                source: ThemeAsset.pick("image_picture_preview_privacy", "png")
            }
            VXText {
                objectName: "text_preview_mask_privacy"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTranslate(root.trContext_, "PrivacyMode")
            }
        }
    }
}
