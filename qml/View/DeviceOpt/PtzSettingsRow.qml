import QtQuick
import QtQuick.Layouts
import VXSingleton
import VXBasicComponents

// The row that opens the PTZ settings.
RowLayout {
    id: root
    objectName: "row_cloud_control_ptz_settings"

    signal openRequested()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    Layout.fillWidth: true

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        text: qsTranslate(root.trContext_, "PTZSettings")
    }
    VXIcon {
        inputIconSize: 16
        source: VXFwRes.image_icon_arrow_right_svg
    }
    TapHandler { onTapped: root.openRequested() }
}
