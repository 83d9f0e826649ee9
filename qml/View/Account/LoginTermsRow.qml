import QtQuick
import VXBasicComponents

// The agreement box with the links to the region's terms and privacy
// pages, which open in the system's browser.
Row {
    id: root
    objectName: "comp_login_terms_row"

    property bool checked: false

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    // Without a region there is no page to open.
    function openPage_(url) {
        if (url !== "")
            Qt.openUrlExternally(url)
    }

    spacing: 4

    VXCheckBox {
        objectName: "chk_login_terms_agree"
        anchors.verticalCenter: parent.verticalCenter
        select: root.checked ? 2 : 0
        onClicked: root.checked = !root.checked
    }

    VXText {
        anchors.verticalCenter: parent.verticalCenter
        inputStyleType: "Helper"
        wrapMode: Text.NoWrap
        text: qsTranslate(root.tr_, "IAgreeWithThe")
    }

    AccountLink {
        objectName: root.objectName + "_terms_of_use"
        inputTextType: "Helper"
        inputText: qsTranslate(root.tr_, "TermsOfUse")
        onClicked: root.openPage_(registerVM.termsOfServiceUrl)
    }

    VXText {
        anchors.verticalCenter: parent.verticalCenter
        inputStyleType: "Helper"
        wrapMode: Text.NoWrap
        text: qsTranslate(root.tr_, "And")
    }

    AccountLink {
        objectName: root.objectName + "_privacy_policy"
        inputTextType: "Helper"
        inputText: qsTranslate(root.tr_, "PrivacyPolicy")
        onClicked: root.openPage_(registerVM.privacyPolicyUrl)
    }
}
