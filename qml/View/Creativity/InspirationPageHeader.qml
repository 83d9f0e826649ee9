import QtQuick
import Theme
import Singleton
import VXBasicComponents

// The assistant's header: back, the feature's title with its beta tag and,
// on the selection page, the refresh button.
Item {
    id: root

    property bool inputShowRefreshButton: false
    property bool refreshBusy: false
    // Shown at the refresh button's place when there is none.
    property Component inputRightActions: null

    signal outputBackClicked()
    signal outputRefreshClicked()

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    objectName: "comp_inspiration_page_header"
    width: parent ? parent.width : 0
    height: 64
    implicitHeight: 64

    HeaderBackButton {
        objectName: root.objectName + "_back"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        onClicked: root.outputBackClicked()
    }

    Row {
        anchors.centerIn: parent
        spacing: 8

        VXText {
            objectName: root.objectName + "_title"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTranslate(root.tr_, "FlashOfInspiration")
            inputStyleType: "Title2"
            color: Color.neutral.text.c1
            wrapMode: Text.NoWrap
        }

        VXBetaBadge {
            anchors.verticalCenter: parent.verticalCenter
            isGradient: true
        }
    }

    HeaderPillButton {
        objectName: root.objectName + "_refresh"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        visible: root.inputShowRefreshButton
        busy: root.refreshBusy
        inputIconSource: VXAppRes2.image_icon_refresh_icon_line_reset_svg
        inputLabel: qsTranslate(root.tr_, "Refresh")
        onClicked: root.outputRefreshClicked()
    }

    Loader {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        active: !root.inputShowRefreshButton && root.inputRightActions !== null
        sourceComponent: root.inputRightActions
    }
}
