import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents
import "PreviewGeometry.js" as PreviewGeometry

// The zoom panel of one preview item: the camera's own zoom where it has
// one (a track, or two lens buttons), and the program's software zoom from
// 1x to 4x.
Rectangle {
    id: root
    objectName: "comp_preview_zoom"

    property int previewIndex: 0
    // Tip bubbles open above their sign, or below it.
    property bool tipsExpandDown: false
    property bool moreZoomExpanded: true

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var item_: typeof previewVM !== "undefined" && previewVM && previewIndex >= 0
                                 && previewIndex < previewVM.previewItemList.length
                                 ? previewVM.previewItemList[previewIndex] : null
    readonly property var info_: item_ ? item_.avDeviceInfo : null
    readonly property var zoom_: item_ ? item_.zoom : null
    readonly property int mode_: item_ ? item_.deviceZoomMode : 0
    readonly property bool available_: !item_ || item_.deviceZoomAvailable
    readonly property bool lensOnly_: !!item_ && item_.deviceZoomLensSwitchOnly
    readonly property real softZoom_: info_ ? info_.softZoom : 1

    // The hardware knob follows the item's zoom parameter and the device's
    // zoom reports.
    property real deviceFraction_: 0
    property bool wideChosen_: true

    function showDeviceZoom_(val, min, max) {
        deviceFraction_ = PreviewGeometry.deviceZoomFraction(val, min, max)
        wideChosen_ = PreviewGeometry.wideLensChosen(val, min, max)
    }
    function syncDeviceZoom_() {
        if (zoom_)
            showDeviceZoom_(zoom_.val, zoom_.min, zoom_.max)
    }

    onZoom_Changed: syncDeviceZoom_()
    Component.onCompleted: syncDeviceZoom_()

    Connections {
        target: root.zoom_
        ignoreUnknownSignals: true
        function onValChanged() { root.syncDeviceZoom_() }
        function onMinChanged() { root.syncDeviceZoom_() }
        function onMaxChanged() { root.syncDeviceZoom_() }
    }
    Connections {
        target: typeof previewVM !== "undefined" ? previewVM : null
        ignoreUnknownSignals: true
        function onSigDeviceZoomChanged(max, min, val) { root.showDeviceZoom_(val, min, max) }
    }

    width: 294
    implicitHeight: content_.implicitHeight + 32
    height: implicitHeight
    radius: 8
    color: Color.neutral.fill.c10

    ColumnLayout {
        id: content_
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        // --- the camera's own zoom
        ColumnLayout {
            objectName: "comp_preview_zoom_device"
            visible: root.mode_ === 1 || root.mode_ === 2
            Layout.fillWidth: true
            spacing: 8

            RowLayout {
                spacing: 4
                VXText {
                    inputStyleType: "Caption"
                    Layout.fillWidth: false
                    text: qsTranslate(root.trContext_, "DeviceZoom")
                }
                PreviewTipsIcon {
                    objectName: "comp_preview_zoom_device_tips"
                    tips: qsTranslate(root.trContext_, "ViewZoomDeviceTips")
                    expandDown: root.tipsExpandDown
                }
            }

            ColumnLayout {
                visible: !root.lensOnly_
                enabled: root.available_
                opacity: root.available_ ? 1 : 0.5
                Layout.fillWidth: true
                spacing: 4

                ZoomTrack {
                    objectName: "slider_preview_zoom_device"
                    Layout.fillWidth: true
                    Layout.leftMargin: 7
                    Layout.rightMargin: 7
                    fraction: root.deviceFraction_
                    onMoved: fraction => {
                        if (root.item_)
                            root.item_.deviceZoomChanged(fraction)
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    VXText {
                        inputStyleType: "Helper"
                        Layout.fillWidth: false
                    text: qsTranslate(root.trContext_, "Min")
                    }
                    Item { Layout.fillWidth: true }
                    VXText {
                        inputStyleType: "Helper"
                        Layout.fillWidth: false
                    text: qsTranslate(root.trContext_, "Max")
                    }
                }
            }

            VXText {
                objectName: "text_preview_zoom_unavailable"
                visible: !root.available_ && !root.lensOnly_
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                inputStyleType: "Helper"
                text: qsTranslate(root.trContext_, "DeviceZoomUnavailable")
            }

            RowLayout {
                visible: root.lensOnly_
                Layout.fillWidth: true
                spacing: 8

                Repeater {
                    model: [{ name: "btn_preview_zoom_wide", key: "DeviceZoomWide", value: 0 },
                            { name: "btn_preview_zoom_near", key: "DeviceZoomNear", value: 1 }]
                    delegate: VXButton {
                        required property var modelData
                        readonly property bool chosen: (modelData.value === 0) === root.wideChosen_
                        objectName: modelData.name
                        Layout.fillWidth: true
                        implicitHeight: 32
                        inputType: chosen ? "primary" : "default"
                        inputTextType: "Body"
                        inputText: qsTranslate(root.trContext_, modelData.key)
                        onClicked: {
                            if (root.item_)
                                root.item_.deviceZoomChanged(modelData.value)
                        }
                    }
                }
            }

            Item {
                objectName: "btn_preview_zoom_more_range"
                Layout.fillWidth: true
                Layout.topMargin: 16 - parent.spacing
                implicitHeight: moreRow_.implicitHeight

                RowLayout {
                    id: moreRow_
                    spacing: 4
                    VXText {
                        Layout.fillWidth: false
                        inputStyleType: "Helper_Medium"
                        text: qsTranslate(root.trContext_, "MoreZoomRange")
                    }
                    // A small triangle, pointing up while the section shows.
                    Canvas {
                        width: 8
                        height: 6
                        rotation: root.moreZoomExpanded ? 0 : 180
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.beginPath()
                            ctx.moveTo(0, height)
                            ctx.lineTo(width / 2, 0)
                            ctx.lineTo(width, height)
                            ctx.closePath()
                            ctx.fillStyle = Color.neutral.fill.c3
                            ctx.fill()
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.moreZoomExpanded = !root.moreZoomExpanded
                }
            }
        }

        // --- software zoom
        ColumnLayout {
            objectName: "comp_preview_zoom_soft"
            visible: root.mode_ === 0 || root.moreZoomExpanded
            Layout.fillWidth: true
            spacing: 8

            RowLayout {
                spacing: 4
                VXText {
                    inputStyleType: "Caption"
                    Layout.fillWidth: false
                    text: qsTranslate(root.trContext_, "ViewZoom")
                }
                PreviewTipsIcon {
                    objectName: "comp_preview_zoom_soft_tips"
                    tips: qsTranslate(root.trContext_, "ViewZoomSoftTips")
                    expandDown: root.tipsExpandDown
                }
            }

            ZoomTrack {
                id: softTrack_
                objectName: "slider_preview_zoom_soft"
                Layout.fillWidth: true
                Layout.leftMargin: 7
                Layout.rightMargin: 7
                ticks: 4
                fraction: PreviewGeometry.softZoomFraction(root.softZoom_)
                onMoved: fraction => {
                    if (root.info_)
                        root.info_.softZoom = PreviewGeometry.softZoomAt(fraction)
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.leftMargin: 7
                Layout.rightMargin: 7
                implicitHeight: 16

                Repeater {
                    model: 4
                    delegate: VXText {
                        required property int index
                        readonly property bool current: root.softZoom_.toFixed(1) === (index + 1).toFixed(1)
                        objectName: "text_preview_zoom_label_" + (index + 1)
                        x: index / 3 * parent.width - width / 2
                        inputStyleType: current ? "Helper_Medium" : "Helper"
                        color: current ? Color.brand.text : Color.neutral.text.c4
                        text: (index + 1) + "x"
                    }
                }
            }
        }
    }
}
