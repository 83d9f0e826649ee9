import QtQuick
import Theme
import VXSingleton
import VXBasicComponents

// The confirmation of an action on one camera. deviceKey defaults to the
// camera the page shows; the camera list sets it before opening.
VXSimpleDialog {
    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    property string deviceKey: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                               && deviceInfoVM.deviceInfo.deviceKey ? deviceInfoVM.deviceInfo.deviceKey : ""

    inputTextIcon: ThemeAsset.pick("image_icon_warning_warning", "svg", VXFwRes)
}
