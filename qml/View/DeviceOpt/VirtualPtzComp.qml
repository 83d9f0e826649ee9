import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXSingleton
import VXBasicComponents
import VXCombinationComponents
import "../VideoPreview/PreviewGeometry.js" as PreviewGeometry

// The virtual PTZ of a camera without a pan-tilt head: the joystick shifts
// the first preview's zoomed crop window. At the original zoom there is no
// window to shift, and each joystick event only explains that.
ColumnLayout {
    id: root
    objectName: "comp_virtual_ptz"
    spacing: 12

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var item_: typeof previewVM !== "undefined" && previewVM
                                 && previewVM.previewItemList.length > 0 ? previewVM.previewItemList[0] : null
    readonly property var info_: item_ ? item_.avDeviceInfo : null
    readonly property real softZoom_: info_ ? info_.softZoom : 1
    readonly property bool zoomed_: softZoom_ > 1.0
    readonly property bool cropArea_: !!info_ && (info_.areaClip || info_.areaClipSelecting)

    // A move of the shown picture, turned back into the camera's frame by
    // the rotation (the flips are not undone here).
    function shift_(delta) {
        const info = info_
        if (!zoomed_ || !info) {
            tipsToast_.open()
            return
        }
        const source = PreviewGeometry.sourceDelta(delta[0], delta[1], info.rotation, false, false)
        const moved = PreviewGeometry.moveCropWindow(info.ptzX, info.ptzY, info.ptzW, info.ptzH, source[0], source[1])
        info.ptzX = moved[0]
        info.ptzY = moved[1]
    }

    enabled: !cropArea_
    opacity: enabled ? 1 : 0.5

    RowLayout {
        Layout.fillWidth: true
        spacing: 4

        VXText {
            Layout.fillWidth: false
            horizontalAlignment: Text.AlignLeft
            inputStyleType: "Title3"
            text: qsTranslate(root.trContext_, "FrameShiftVirtualPTZ")
        }
        VXIcon {
            id: helpIcon_
            objectName: "icon_virtual_ptz_help"
            inputIconSize: 14
            source: VXFwRes.image_icon_tips_tips_svg
            HoverHandler { id: helpHover_ }
            VXTooltip {
                objectName: "tooltip_virtual_ptz_help"
                visible: helpHover_.hovered
                width: 200
                inputMaxWidth: 200
                text: qsTranslate(root.trContext_, "VirtualPTZHelpTip")
            }
        }
        Item { Layout.fillWidth: true }
    }

    Rectangle {
        objectName: "text_virtual_ptz_zoom_tip"
        visible: !root.zoomed_
        Layout.fillWidth: true
        implicitHeight: zoomTip_.implicitHeight + 16
        radius: 6
        color: Color.neutral.fill.c9

        VXText {
            id: zoomTip_
            x: 12
            y: 8
            width: parent.width - 24
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            inputStyleType: "Helper"
            // A text without a place for the zoom is shown as it is.
            text: {
                const tip = qsTranslate(root.trContext_, "VirtualPTZZoomTip")
                return tip.indexOf("%1") >= 0 ? tip.arg(root.softZoom_.toFixed(1) + "X") : tip
            }
        }
    }

    VXJoystick {
        objectName: "joystick_virtual_ptz"
        Layout.alignment: Qt.AlignHCenter
        onManualControl: (hSpeed, vSpeed, fSpeed) => root.shift_(PreviewGeometry.stickDelta(hSpeed, vSpeed))
        onButtonControl: (direction, isLongPress) => root.shift_(PreviewGeometry.buttonDelta(direction))
    }

    VXMessage {
        id: tipsToast_
        objectName: "toast_virtual_ptz_tips"
        inputType: "Warning"
        intputText: qsTranslate(root.trContext_, "VirtualPTZTips")
    }
}
