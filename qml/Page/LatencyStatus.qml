import QtQuick

// Developer window: where a camera frame's time goes between capture and
// the screen, refreshed once a second from "latencyVM". The texts are fixed,
// not translated. The window is dragged from anywhere but the items named
// "noDrag...".
Rectangle {
    id: root

    readonly property var vm: latencyVM
    readonly property real ui: typeof latencyScale !== "undefined" ? latencyScale : 1.5

    readonly property color labelColor: "#9FB3C8"
    readonly property color valueColor: "#E6EEF5"
    readonly property color goodColor: "#46D17A"
    readonly property color warnColor: "#FF5A5A"
    readonly property color idleColor: "#5A6B7A"
    readonly property color cautionColor: "#E8B84B"

    readonly property real fontSize: 11 * ui
    readonly property real tableFontSize: 9 * ui
    readonly property real labelWidth: 64 * ui
    readonly property real nameWidth: 76 * ui
    readonly property real numberWidth: 50 * ui
    readonly property real gapWidth: 86 * ui
    readonly property real tableWidth: nameWidth + 3 * numberWidth + gapWidth

    readonly property var placeholderRow: ({ "name": "-", "active": false })

    function num(value, decimals) {
        if (typeof value !== "number" || isNaN(value))
            return "-"
        return value.toFixed(decimals)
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
            color: root.labelColor
            text: "链路耗时 (采集 → 上屏)"
            font.bold: true
            font.pixelSize: 12 * root.ui
        }

        Text {
            id: clock
            color: root.labelColor
            font.pixelSize: root.fontSize
            objectName: "clock"
            text: Qt.formatDateTime(new Date(), "MM-dd HH:mm:ss.zzz")

            // Its own timer: it keeps going when the figures stop, which
            // shows the window is alive.
            Timer {
                interval: 100
                running: true
                repeat: true
                onTriggered: clock.text = Qt.formatDateTime(new Date(), "MM-dd HH:mm:ss.zzz")
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "端到端"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "endToEnd"
                color: root.valueColor
                font.pixelSize: 18 * root.ui
                font.bold: true
                text: root.num(root.vm.endToEndMs, 1) + " ms"
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "唇音差"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "lipSync"
                readonly property real skew: root.vm.avSkewMs
                font.pixelSize: root.fontSize
                text: !root.vm.avSkewValid ? "-"
                      : (skew >= 0 ? "画面落后 " : "声音落后 ") + root.num(Math.abs(skew), 1) + " ms"
                // Only a late picture is graded.
                color: !root.vm.avSkewValid ? root.idleColor
                       : skew >= 90 ? root.warnColor
                       : skew >= 45 ? root.cautionColor
                       : root.goodColor
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "监听"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "monitor"
                readonly property bool known: root.vm.audioTotalMs >= 0
                font.pixelSize: root.fontSize
                color: known ? root.valueColor : root.idleColor
                text: !known ? "未开启"
                      : root.num(root.vm.audioTotalMs, 1) + " ms  (混音 " + root.num(root.vm.audioMixMs, 1)
                        + "  声卡 " + root.num(root.vm.audioSinkMs, 1) + ")"
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "流控"
            }
            Rectangle {
                objectName: "noDrag_pacerClear"
                anchors.verticalCenter: parent.verticalCenter
                width: clearText.implicitWidth + 10 * root.ui
                height: clearText.implicitHeight + 2 * root.ui
                radius: 3 * root.ui
                color: clearArea.pressed ? Qt.rgba(1, 1, 1, 0.25) : Qt.rgba(1, 1, 1, 0.12)

                Text {
                    id: clearText
                    anchors.centerIn: parent
                    text: "清零"
                    color: root.valueColor
                    font.pixelSize: root.fontSize
                }
                MouseArea {
                    id: clearArea
                    anchors.fill: parent
                    onClicked: root.vm.resetPacerTotals()
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "pacer"
                font.pixelSize: root.fontSize
                color: root.vm.pacerUnderrun + root.vm.pacerOverrun >= 3 ? root.warnColor : root.valueColor
                text: root.vm.pacerDepth < 0 ? "-"
                      : "喂帧 " + root.num(root.vm.pacerFeedMs, 1) + "ms  深度 " + root.vm.pacerDepth
                        + "  欠载 " + root.vm.pacerUnderrun + "/s(总" + root.vm.pacerUnderrunTotal
                        + ")  溢出 " + root.vm.pacerOverrun + "/s(总" + root.vm.pacerOverrunTotal + ")"
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "采集丢帧"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "captureDrops"
                font.pixelSize: root.fontSize
                color: root.vm.captureDropPerSec > 0 ? root.warnColor
                       : root.vm.captureDropTotal > 0 ? root.valueColor
                       : root.goodColor
                text: root.vm.captureDropPerSec + "/s  (总 " + root.vm.captureDropTotal + ")"
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "OBS tick"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "engineTick"
                font.pixelSize: root.fontSize
                color: root.valueColor
                text: root.vm.obsTickFps <= 0 ? "-"
                      : root.num(root.vm.obsTickFps, 2) + " fps  (" + root.num(root.vm.obsTickIntervalMs, 2)
                        + " ms/拍)"
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "解码"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "decode"
                font.pixelSize: root.fontSize
                color: root.vm.decodeMs >= 15 ? root.warnColor : root.valueColor
                text: root.vm.decodeMs < 0 ? "-" : root.num(root.vm.decodeMs, 1) + " ms"
            }
        }

        Row {
            spacing: 6 * root.ui
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.labelWidth
                color: root.labelColor
                font.pixelSize: root.fontSize
                text: "GPU 管线"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "gpu"
                font.pixelSize: root.fontSize
                color: root.vm.gpuLatencyMs >= 16 ? root.warnColor : root.valueColor
                text: root.vm.gpuLatencyMs < 0 ? "-" : root.num(root.vm.gpuLatencyMs, 1) + " ms"
            }
        }

        Row {
            Repeater {
                model: ["环节", "fps", "累计ms", "本段ms", "帧间隔 均/最小/最大"]
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: index === 0 ? root.nameWidth : index === 4 ? root.gapWidth : root.numberWidth
                    horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                    color: root.labelColor
                    font.pixelSize: root.tableFontSize
                    text: modelData
                }
            }
        }

        Rectangle {
            width: root.tableWidth
            height: 1
            color: Qt.rgba(1, 1, 1, 0.15)
        }

        // The model is the number of rows, not the list: the list is replaced
        // every second, the number stays 13, so the row items stay and only
        // their bindings are evaluated again.
        Repeater {
            objectName: "stageRepeater"
            model: root.vm.rows.length

            Row {
                id: stageRow
                objectName: "stageRow"
                readonly property var row: index < root.vm.rows.length ? root.vm.rows[index] : root.placeholderRow
                readonly property bool active: row.active === true

                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.nameWidth
                    font.pixelSize: root.tableFontSize
                    elide: Text.ElideRight
                    color: stageRow.active ? root.valueColor : root.idleColor
                    text: stageRow.row.name
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.numberWidth
                    font.pixelSize: root.tableFontSize
                    horizontalAlignment: Text.AlignRight
                    color: !stageRow.active ? root.idleColor : stageRow.row.fps < 28.0 ? root.warnColor : root.goodColor
                    text: stageRow.active ? root.num(stageRow.row.fps, 1) : "-"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.numberWidth
                    font.pixelSize: root.tableFontSize
                    horizontalAlignment: Text.AlignRight
                    color: stageRow.active ? root.valueColor : root.idleColor
                    text: stageRow.active ? root.num(stageRow.row.latMs, 1) : "-"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.numberWidth
                    font.pixelSize: root.tableFontSize
                    horizontalAlignment: Text.AlignRight
                    color: !stageRow.active ? root.idleColor : stageRow.row.segMs >= 20.0 ? root.warnColor : root.valueColor
                    text: stageRow.active ? root.num(stageRow.row.segMs, 1) : "-"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.gapWidth
                    font.pixelSize: root.tableFontSize
                    horizontalAlignment: Text.AlignRight
                    color: !stageRow.active ? root.idleColor
                           : stageRow.row.gapMaxMs >= 50.0 ? root.warnColor : root.valueColor
                    text: !stageRow.active ? "-"
                          : root.num(stageRow.row.gapAvgMs, 0) + " / " + root.num(stageRow.row.gapMinMs, 0) + " / "
                            + root.num(stageRow.row.gapMaxMs, 0)
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "note"
            width: root.tableWidth
            wrapMode: Text.Wrap
            color: root.idleColor
            font.pixelSize: 9 * root.ui
            text: root.vm.note
        }
    }
}
