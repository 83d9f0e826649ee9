import QtQuick
import Theme
import VXBasicComponents

// "No account? Sign Up with ...": the link leads to registration with the
// region's identifier.
VXText {
    id: root
    objectName: "comp_login_sign_up_row"

    property bool isDomestic_: typeof accountVM !== "undefined" && accountVM ? accountVM.isDomestic : false

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    textFormat: Text.RichText
    horizontalAlignment: Text.AlignHCenter
    text: qsTranslate(tr_, "NoAccountSignUpTips")
          .arg("<a href='signUp'  style='text-decoration:none;color:" + Color.brand.text + ";'>" + qsTranslate(tr_, "SignUp")
               + "</a>")
          .arg(isDomestic_ ? qsTranslate(tr_, "PhoneNumber") : qsTranslate(tr_, "Email"))
    onLinkActivated: loginVM.navigateToRegister()

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: root.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
