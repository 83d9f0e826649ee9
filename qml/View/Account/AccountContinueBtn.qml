import QtQuick
import Theme
import VXBasicComponents

// The wide "Continue" button of the account forms. Disabled shows in its
// own colours rather than faded; the four colours invert together in the
// dark theme, so the text never ends up white on white.
VXButton {
    id: root
    objectName: "btn_account_continue"

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    width: parent ? parent.width : implicitWidth
    implicitHeight: 40
    inputType: "black"
    inputText: qsTranslate(tr_, "Continue")
    inputBgColor: enabled ? Color.neutral.fill.c1 : Color.neutral.fill.c5
    inputTextColor: enabled ? Color.neutral.text.c8 : Color.neutral.text.c5
    inputEnabledOpacity: 1.0
}
