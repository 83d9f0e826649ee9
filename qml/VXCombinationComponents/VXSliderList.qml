import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton
import VXBasicComponents

// Labelled sliders of parameter records, one row per model entry.
ColumnLayout {
    id: root

    // Parameter ids to show, in order.
    property var inputModel: []
    // Parameter records: {id, key, label, val, min, max, isAuto, isShowAuto,
    // unit, leftText, rightText, disabled, disabledTipKey, showValueEditor,
    // gradientStart, gradientEnd, gradientStops, progressStart, progressEnd,
    // reverseGradient, flatGradient, hideLabel, followAutoFrom,
    // bottomSpacing, compactMode}.
    property var inputData: []

    signal switchToggled(string key, int val, bool checked)
    signal sliderValueChanged(string key, int newValue, bool isAuto)
    signal sliderReleased(string key, int finalValue)

    readonly property string context_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                       ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    function recordFor(id) {
        const data = inputData || []
        for (let i = 0; i < data.length; ++i) {
            if (data[i] && data[i].id === id)
                return data[i]
        }
        return {}
    }

    // The row's automatic state: its own, or that of the record it follows.
    function isAutoOf(record) {
        if (record.followAutoFrom !== undefined && record.followAutoFrom !== "") {
            const data = inputData || []
            for (let i = 0; i < data.length; ++i) {
                if (data[i] && data[i].key === record.followAutoFrom)
                    return data[i].isAuto === true
            }
            return false
        }
        return record.isAuto === true
    }

    spacing: 0
    Layout.preferredHeight: implicitHeight

    Repeater {
        model: root.inputModel

        ColumnLayout {
            id: row

            required property var modelData
            required property int index

            readonly property var record: root.recordFor(modelData)
            readonly property string key: record.key !== undefined ? String(record.key) : ""
            readonly property int val: record.val !== undefined ? record.val : 0
            readonly property bool auto_: root.isAutoOf(record)
            readonly property bool disabled_: record.disabled === true
            readonly property bool last_: index === (root.inputModel ? root.inputModel.length : 0) - 1
            readonly property bool showSwitch_: record.isShowAuto === true

            objectName: "_" + key
            Layout.fillWidth: true
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                spacing: row.showSwitch_ ? 8 : 4

                RowLayout {
                    visible: record.hideLabel !== true
                    Layout.fillWidth: true
                    spacing: 8

                    VXText {
                        text: record.label !== undefined ? record.label : ""
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }

                    VXSwitch {
                        objectName: "_switch_" + row.key
                        visible: row.showSwitch_
                        type: "segmented"
                        switchHeight: 22
                        segmentMinWidth: 32
                        textColor: Color.neutral.text.c2
                        checked: row.auto_
                        enabled: !row.disabled_
                        opacity: row.disabled_ ? 0.5 : 1
                        onToggled: function(checked) { root.switchToggled(row.key, row.val, checked) }
                    }
                }

                VXSlider {
                    objectName: "_slider_" + row.key
                    Layout.fillWidth: true
                    enabled: !row.auto_ && !row.disabled_
                    inputKey: row.key
                    fromValue: record.min !== undefined ? record.min : 0
                    toValue: record.max !== undefined ? record.max : 100
                    currentValue: row.val
                    unit: record.unit !== undefined ? record.unit : ""
                    leftText: record.leftText !== undefined ? record.leftText : ""
                    rightText: record.rightText !== undefined ? record.rightText : ""
                    showSizeLabels: leftText !== "" || rightText !== ""
                    showValueEditor: record.showValueEditor !== false
                    gradientStart: record.gradientStart !== undefined ? record.gradientStart
                                   : (record.flatGradient === true ? Color.ext.sliderGradientStart
                                   : (record.reverseGradient === true ? Color.ext.sliderGradientEnd : Color.ext.sliderGradientStart))
                    gradientEnd: record.gradientEnd !== undefined ? record.gradientEnd
                                 : (record.flatGradient === true ? Color.ext.sliderGradientStart
                                 : (record.reverseGradient === true ? Color.ext.sliderGradientStart : Color.ext.sliderGradientEnd))
                    inputGradientStops: record.gradientStops !== undefined ? record.gradientStops : []
                    progressStart: record.progressStart !== undefined ? record.progressStart : "transparent"
                    progressEnd: record.progressEnd !== undefined ? record.progressEnd : "transparent"
                    onValueChanged: function(newValue) { root.sliderValueChanged(row.key, Math.round(newValue), row.auto_) }
                    onReleased: function(finalValue) { root.sliderReleased(row.key, Math.round(finalValue)) }
                }
            }

            Rectangle {
                objectName: "_tip_" + row.key
                visible: record.disabledTipKey !== undefined && record.disabledTipKey !== ""
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.preferredHeight: visible ? tipText.implicitHeight + 20 : 0
                radius: 8
                color: Color.neutral.fill.c9

                VXIcon {
                    x: 16
                    y: 10 + 2
                    inputIconSize: 16
                    source: ThemeAsset.pick("image_icon_warning_warning", "svg", VXFwRes)
                }

                Text {
                    id: tipText
                    x: 16 + 16 + 6
                    y: 10
                    width: parent.width - x - 16
                    text: parent.visible ? qsTranslate(root.context_, record.disabledTipKey) : ""
                    font.family: DesignTokens.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Normal
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 20
                    color: Color.neutral.text.c4
                    wrapMode: Text.Wrap
                }
            }

            Item {
                Layout.preferredHeight: row.last_ ? 0 : (record.bottomSpacing !== undefined ? record.bottomSpacing : 16)
                Layout.fillWidth: true
            }
        }
    }
}
