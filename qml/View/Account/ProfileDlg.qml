import QtQuick
import Theme
import VXBasicComponents

// The signed-in user's profile: account, personal data and logout pages.
// Its content is made once and kept while the dialog is closed.
VXDialog {
    id: root
    objectName: "dialog_profile"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    width: 600
    height: 568
    inputTitle: qsTranslate(trContext_, "Profile")
    inputTitleStyle: "Title2"
    inputDlgRadius: 12
    inputIsShowBack: false
    inputIsShowConfirm: false
    inputIsShowCancel: false
    inputDlgDetailPaddingH: 16
    inputDlgDetailPaddingVT: 0
    inputDlgDetailPaddingVB: 16
    inputBlurOnBlankPress: true
    needFocus: true

    inputContent: Component {
        Rectangle {
            implicitWidth: 568
            implicitHeight: 466
            // The panel colour, as in the settings dialog: on the page
            // background the selected menu entry's fill did not show.
            color: Color.neutral.fill.c10

            ProfileLayout {
                anchors.fill: parent
                inputSliderWidth: 160
                inputInitialPage: "Account"
                inputMenuOptions: [
                    { label: "Account", value: "Account", compPath: "qrc:/qml/View/Account/ProfileAccountPage.qml",
                      componentName: "ProfileAccountPage" },
                    { label: "Me", value: "Me", compPath: "qrc:/qml/View/Account/ProfileMePage.qml",
                      componentName: "ProfileMePage" },
                    { label: "Logout", value: "Logout", compPath: "qrc:/qml/View/Account/ProfileLogoutPage.qml",
                      componentName: "ProfileLogoutPage" }
                ]
            }
        }
    }
}
