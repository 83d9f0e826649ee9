import QtQuick

// Developer window: the RIST link figures of the network stream that
// reported last, from "networkStatusVM". The texts are fixed, not
// translated; the window is dragged from anywhere.
Rectangle {
    id: root

    readonly property var vm: networkStatusVM
    readonly property real ui: typeof netStatusScale !== "undefined" ? netStatusScale : 1.5

    readonly property color labelColor: "#9FB3C8"
    readonly property color valueColor: "#E6EEF5"
    readonly property color goodColor: "#46D17A"
    readonly property color warnColor: "#FF5A5A"

    readonly property real lossWarnPct: 2.0
    readonly property real jitterRfcWarnMs: 30.0
    readonly property real jitterRangeWarnMs: 200.0

    readonly property real fontSize: 13 * ui
    readonly property real labelWidth: 52 * ui

    function num(value, decimals) {
        if (typeof value !== "number" || isNaN(value))
            return "-"
        return value.toFixed(decimals)
    }

    function clockText() {
        const now = new Date()
        return Qt.formatDateTime(now, "MM-dd HH:mm:ss") + "." + Math.floor(now.getMilliseconds() / 100)
    }

    // Whole pixels: the window takes this size.
    width: Math.ceil(content.width + 20 * ui)
    height: Math.ceil(content.height + 20 * ui)
    // Without a compositor see-through pixels show black: the frame is
    // square and opaque there, as black as it looks on a dark desktop.
    readonly property bool composited_: typeof displayCompositor === "undefined" || !displayCompositor
                                        || displayCompositor.composited
    radius: composited_ ? 8 * ui : 0
    color: composited_ ? Qt.rgba(0, 0, 0, 0.82) : "black"
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.15)

    Column {
        id: content
        x: 10 * root.ui
        y: 10 * root.ui
        spacing: 4 * root.ui

        Text {
            objectName: "title"
            color: root.labelColor
            font.pixelSize: 12 * root.ui
            font.bold: true
            text: "RIST 网络 (cam " + (root.vm.camIndex < 0 ? "?" : root.vm.camIndex) + ")"
        }

        Text {
            id: clock
            objectName: "clock"
            color: root.valueColor
            font.pixelSize: 12 * root.ui
            font.bold: true
            text: root.clockText()

            Timer {
                interval: 100
                running: true
                repeat: true
                onTriggered: clock.text = root.clockText()
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "带宽"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "bandwidth"
                color: root.valueColor
                font.pixelSize: root.fontSize
                text: root.num(root.vm.bandwidthKbps, 0) + " kbps"
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "丢包率"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "lossRaw"
                color: root.vm.lossRawPct >= root.lossWarnPct ? root.warnColor : root.goodColor
                font.pixelSize: root.fontSize
                text: "原始 " + root.num(root.vm.lossRawPct, 2) + "%"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "lossResidual"
                color: root.vm.lossResPct >= root.lossWarnPct ? root.warnColor : root.goodColor
                font.pixelSize: root.fontSize
                text: "残余 " + root.num(root.vm.lossResPct, 2) + "%"
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "抖动"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "jitterRange"
                color: root.vm.jitterRangeMs >= root.jitterRangeWarnMs ? root.warnColor : root.goodColor
                font.pixelSize: root.fontSize
                text: "极差 " + root.num(root.vm.jitterRangeMs, 1) + "ms"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "jitterRfc"
                color: root.vm.jitterRfcMs >= root.jitterRfcWarnMs ? root.warnColor : root.goodColor
                font.pixelSize: root.fontSize
                text: "RFC " + root.num(root.vm.jitterRfcMs, 1) + "ms"
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "丢弃"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "dropLate"
                color: root.vm.dropLate > 0 ? root.warnColor : root.goodColor
                font.pixelSize: root.fontSize
                text: "迟到 " + root.vm.dropLate
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "dropFull"
                color: root.vm.dropFull > 0 ? root.warnColor : root.goodColor
                font.pixelSize: root.fontSize
                text: "满 " + root.vm.dropFull
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "延迟"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "delay"
                color: root.valueColor
                font.pixelSize: root.fontSize
                text: "RTT " + root.vm.rttMs + " ms  缓冲 " + root.vm.bufMs + " ms"
            }
        }
    }
}
