import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// Stored views of a camera without motors; unusable while the first
// preview's close-up is active or being chosen.
ColumnLayout {
    id: root
    objectName: "comp_virtual_preset_pos"
    spacing: 16

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var first_: {
        const items = typeof previewVM !== "undefined" && previewVM ? previewVM.previewItemList : null
        return items && items.length > 0 && items[0] ? items[0].avDeviceInfo : null
    }
    readonly property bool clipBusy_: !!first_ && (first_.areaClip === true || first_.areaClipSelecting === true)

    enabled: !clipBusy_
    opacity: enabled ? 1 : 0.5

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Title3"
        text: qsTranslate(root.trContext_, "PresetPosition")
    }

    PresetPosGrid {}
}
