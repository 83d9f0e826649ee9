import QtQuick
import Theme
import VXBasicComponents

// A horizontally scrolling row of picture cards. Fades and a scroll bar show
// only when the cards do not fit.
Item {
    id: root

    // Card records {buttonKey | key | value, bgImageSource | icon, selIcon,
    // bottomTagText | label, topRightTagText, enabled}.
    property var inputModel: []
    property var inputSelectedValue
    property size inputCardSize: Qt.size(80, 80)
    property real inputSpacing: 16
    property real inputCardRadius: 8
    property var inputIconSize: 64
    property int inputIconVerticalAlignment: Qt.AlignVCenter
    property color inputBottomTagBgColor: "transparent"
    property color inputBottomTagTextColor: Color.neutral.text.c3
    property color inputBottomTagTextColorSelected: Color.neutral.text.c8
    property real inputBottomTagHeight: 24
    property real inputBottomTagTopMargin: 0
    property bool inputShowCheckedBorder: true
    property bool inputUseBackgroundForSelected: false
    property color inputSelectedBorderColor: "transparent"
    property color inputSelectedBackgroundColor: Color.neutral.fill.c1
    property color inputUnselectedBackgroundColor: "transparent"
    property real inputSelectedBorderWidth: 0

    signal sigSelected(var value, var item)

    readonly property int count_: inputModel ? inputModel.length : 0
    readonly property real totalWidth_: count_ > 0 ? count_ * inputCardSize.width + (count_ - 1) * inputSpacing : 0
    readonly property bool overflow_: totalWidth_ > width
    readonly property bool leftFadeShown_: overflow_ && flick.contentX > 0.5
    readonly property bool rightFadeShown_: overflow_ && flick.contentX < totalWidth_ - width - 0.5
    readonly property alias flickable_: flick

    function keyOf_(record) {
        if (!record)
            return undefined
        if (record.buttonKey !== undefined)
            return record.buttonKey
        if (record.key !== undefined)
            return record.key
        return record.value
    }

    implicitWidth: Math.min(totalWidth_, 400)
    implicitHeight: inputCardSize.height

    Flickable {
        id: flick
        width: parent.width
        height: root.inputCardSize.height
        contentWidth: root.totalWidth_
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: root.overflow_
        clip: true

        Row {
            spacing: root.inputSpacing

            Repeater {
                model: root.inputModel

                VXLabeledButton {
                    required property var modelData
                    required property int index
                    readonly property var record_: modelData || ({})
                    readonly property bool usable_: record_.enabled !== false
                    // Loose comparison: a number key matches its text.
                    readonly property bool selected_: root.keyOf_(record_) == root.inputSelectedValue

                    buttonKey: root.keyOf_(record_) !== undefined ? String(root.keyOf_(record_)) : ""
                    objectName: root.objectName !== "" ? root.objectName + "_card_" + index : ""
                    width: root.inputCardSize.width
                    height: root.inputCardSize.height
                    opacity: usable_ ? 1 : 0.4
                    checked: selected_
                    bgImageSource: selected_ && record_.selIcon ? record_.selIcon
                                   : (record_.bgImageSource !== undefined ? record_.bgImageSource
                                   : (record_.icon !== undefined ? record_.icon : ""))
                    bottomTagText: record_.bottomTagText !== undefined ? record_.bottomTagText
                                   : (record_.label !== undefined ? record_.label : "")
                    topRightTagText: record_.topRightTagText !== undefined ? record_.topRightTagText : ""
                    inputIconFillMode: Image.PreserveAspectFit
                    inputRadius: root.inputCardRadius
                    inputIconSize: root.inputIconSize
                    inputIconVerticalAlignment: root.inputIconVerticalAlignment
                    inputBottomTagBgColor: root.inputBottomTagBgColor
                    inputBottomTagTextColor: root.inputBottomTagTextColor
                    inputBottomTagTextColorSelected: root.inputBottomTagTextColorSelected
                    inputBottomTagHeight: root.inputBottomTagHeight
                    inputBottomTagTopMargin: root.inputBottomTagTopMargin
                    isShowCheckedBorder: root.inputShowCheckedBorder
                    useBackgroundForSelected: root.inputUseBackgroundForSelected
                    selectedColor: root.inputSelectedBorderColor
                    selectedBorder: root.inputSelectedBorderWidth
                    selectedBackgroundColor: root.inputSelectedBackgroundColor
                    unselectedBackgroundColor: root.inputUnselectedBackgroundColor
                    onItemClicked: {
                        if (usable_)
                            root.sigSelected(root.keyOf_(record_), record_)
                    }
                }
            }
        }
    }

    // Scroll bar.
    Rectangle {
        id: track
        objectName: root.objectName !== "" ? root.objectName + "_scrollbar" : ""
        visible: root.overflow_
        y: root.inputCardSize.height + 6
        width: parent.width
        height: 4
        radius: 2
        color: Color.neutral.fill.c9

        Rectangle {
            readonly property real range_: Math.max(1, root.totalWidth_ - root.width)
            x: Math.max(0, Math.min(track.width - width, (track.width - width) * flick.contentX / range_))
            width: 40
            height: 4
            radius: 2
            color: handleArea.pressed ? Color.neutral.fill.c5 : Color.neutral.fill.c7

            MouseArea {
                id: handleArea
                anchors.fill: parent
                property real pressX_: 0
                property real startContentX_: 0
                onPressed: function(mouse) {
                    pressX_ = mapToItem(track, mouse.x, 0).x
                    startContentX_ = flick.contentX
                }
                onPositionChanged: function(mouse) {
                    const dx = mapToItem(track, mouse.x, 0).x - pressX_
                    const span = Math.max(1, track.width - 40)
                    flick.contentX = Math.max(0, Math.min(parent.range_, startContentX_ + dx * parent.range_ / span))
                }
            }
        }
    }

    Rectangle {
        objectName: root.objectName !== "" ? root.objectName + "_fade_left" : ""
        visible: root.leftFadeShown_
        width: 20
        height: flick.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.9) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
        }
    }

    Rectangle {
        objectName: root.objectName !== "" ? root.objectName + "_fade_right" : ""
        visible: root.rightFadeShown_
        x: parent.width - width
        width: 20
        height: flick.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.9) }
        }
    }
}
