import QtQuick
import Theme
import VXBasicComponents

// Logs the account out of this device after its own confirmation.
Item {
    id: root
    objectName: "comp_profile_logout_page"

    property string comPath: ""
    property string value: ""

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    // The dialog that holds the page is the first ancestor that can close.
    function closeHost_() {
        for (let item = root.parent; item; item = item.parent) {
            if (typeof item.close === "function") {
                item.close()
                return
            }
        }
    }

    Column {
        width: parent.width
        spacing: 12

        VXText {
            inputStyleType: "Title3"
            text: qsTranslate(root.trContext_, "Logout")
        }
        VXText {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            color: Color.neutral.text.c4
            text: qsTranslate(root.trContext_, "LogoutTips")
        }
        VXButton {
            objectName: "btn_profile_logout"
            width: Math.max(80, implicitWidth)
            height: 36
            inputType: "default"
            inputBorderColor: Color.functional.danger.c2
            inputTextColor: Color.functional.danger.text
            inputText: qsTranslate(root.trContext_, "Logout")
            onClicked: confirmDialog_.open()
        }
    }

    ConfirmLogoutDlg {
        id: confirmDialog_
        onOutputConfirmed: {
            accountVM.logout()
            root.closeHost_()
        }
    }
}
