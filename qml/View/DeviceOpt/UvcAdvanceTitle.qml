import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// The heading above the camera's advanced picture settings.
ColumnLayout {
    id: root
    objectName: "comp_uvc_advance_title"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    spacing: 0

    VXText {
        Layout.topMargin: 16
        Layout.fillWidth: true
        inputStyleType: "Title3"
        horizontalAlignment: Text.AlignLeft
        text: qsTranslate(root.trContext_, "Advanced")
    }
}
