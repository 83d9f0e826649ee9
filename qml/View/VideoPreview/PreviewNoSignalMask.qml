import QtQuick
import Theme
import Singleton
import VXBasicComponents

// Covers the whole canvas while the item's camera shows nothing: the user
// switched its preview off, or it is not connected.
Rectangle {
    id: root
    objectName: "comp_preview_no_signal_mask"

    property int itemIndex: 0

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var item_: typeof previewVM !== "undefined" && previewVM && itemIndex >= 0
                                 && itemIndex < previewVM.previewItemList.length
                                 ? previewVM.previewItemList[itemIndex] : null
    readonly property var info_: item_ ? item_.avDeviceInfo : null
    readonly property bool switchedOff_: !!info_ && !info_.userVisible

    visible: !!info_ && (!info_.userVisible || !info_.isConnected)
    color: Color.neutral.fill.c9

    Column {
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 16

        VXIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            inputIconSize: 88
            source: root.switchedOff_ ? VXAppRes2.image_icon_preview_mask_preview_off_svg
                                      : VXAppRes2.image_icon_preview_mask_disconnected_svg
        }
        VXText {
            objectName: "text_preview_no_signal"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTranslate(root.trContext_, root.switchedOff_ ? "UserVisible" : "DeviceIsNotConnect")
        }
    }
}
