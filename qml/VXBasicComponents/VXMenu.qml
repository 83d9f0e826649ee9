import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Theme
import VXSingleton

// An option list: drop-downs, cascader columns, context menus and tab bars.
// Options are records {label, value, icon, activeIcon, iconColor, textColor,
// coloredText, tips, children, badgeConfig}.
Rectangle {
    id: root

    signal itemClicked(int index, var item)

    property var inputOptions: []
    property int inputSelectedIndex: -1
    // A click on the selected option emits nothing.
    property bool inputIsSigClickedOnlyDiff: true
    // A click moves the highlight before the signal; false leaves it to the
    // owner.
    property bool inputClickUpdatesSelection: true

    property string inputType: "menu"
    property int inputListOrientation: ListView.Vertical
    property int inputHDirection: Qt.LeftToRight
    property string horizontalAlign: "left"
    property string inputTitle: ""
    property color inputTitleColor: Color.neutral.text.c3
    property color inputTitleBgColor: "transparent"
    property real inputTitleToListSpace: 12
    property real inputPopupPadding: 8
    property real inputPanelItemWidth: 0
    property real inputItemHPadding: 12
    property real inputPadding: 8
    property real inputItemWidth: inputPanelItemWidth > 0 ? inputPanelItemWidth - 2 * inputPadding : 0
    property real inputItemHeight: 32
    property real inputItemRadius: 4
    property real inputItemSpace: 2
    property real inputItemBtnsSpacing: 8
    property bool inputIsShowText: true
    property url inputIndicatorSrc: ""
    property real inputMinWidth: 0
    // Makes the options fill the column and elide their labels; does not
    // limit the implicit width.
    property real inputMaxWidth: 0
    // Accepted; no effect.
    property bool inputIsSpaceBetween: false

    property color inputHoverColor: Color.brand.light
    property color inputSelectedbgColor: Color.neutral.fill.c9
    property color inputTextColor: Color.neutral.text.c3
    property color inputHoverTextColor: inputTextColor
    property color inputSelectedTextColor: Color.neutral.text.c3
    property string inputNormalIconColor: ""
    property string inputHoverIconColor: ""
    property string inputSelectedIconColor: ""
    property int inputNormalTextWeight: Font.Normal
    property int inputHoverTextWeight: Font.Normal
    property int inputSelectedTextWeight: Font.Medium
    property string inputLabelTextType: "Body"

    property bool inputIsShowTabIndicator: false
    property color inputTabIndicatorBg: Color.neutral.fill.c1
    property real inputTabIndicatorWidth: 12
    property bool inputIsShowBottomBorder: false
    property bool inputIsShowRightBorder: false
    property color inputBorderColor: Color.neutral.border.c5

    property alias listViewItem: list

    property int selectedIndex_: inputSelectedIndex
    readonly property bool vertical_: inputListOrientation === ListView.Vertical
    readonly property bool titleShown_: inputTitle !== ""
    readonly property int count_: inputOptions ? inputOptions.length : 0
    // The widest option with the paddings, before the minimum width.
    readonly property real contentNaturalWidth_: {
        if (!vertical_)
            return list.contentWidth + 2 * inputPopupPadding
        if (inputPanelItemWidth > 0)
            return inputPanelItemWidth
        let widest = 0
        for (let i = 0; i < count_; ++i) {
            const option = inputOptions[i] || {}
            const iconWidth = hasText_(option.icon) ? 16 + inputItemBtnsSpacing : 0
            widest = Math.max(widest, iconWidth + labelMetrics.advanceWidth(labelOf_(option)) + 2 * inputItemHPadding)
        }
        return count_ > 0 ? widest + 2 * inputPopupPadding : 0
    }

    function hasText_(value) {
        return value !== undefined && value !== null && String(value) !== ""
    }
    function labelOf_(option) {
        return option && option.label !== undefined && option.label !== null ? String(option.label) : ""
    }
    function clickOption_(index) {
        if (index === selectedIndex_ && inputIsSigClickedOnlyDiff)
            return
        if (inputClickUpdatesSelection)
            selectedIndex_ = index
        itemClicked(index, inputOptions[index])
    }

    onInputSelectedIndexChanged: selectedIndex_ = inputSelectedIndex

    color: "transparent"
    radius: 6
    clip: true
    implicitWidth: Math.max(contentNaturalWidth_, inputMinWidth)
    implicitHeight: vertical_
        ? (titleShown_ ? inputItemHeight + inputTitleToListSpace : 0) + count_ * inputItemHeight
          + Math.max(0, count_ - 1) * inputItemSpace + 2 * inputPopupPadding
        : inputItemHeight + 2 * inputPopupPadding
    Layout.fillWidth: inputPanelItemWidth > 0 || inputMaxWidth > 0 || inputMinWidth > 0
    Layout.fillHeight: true

    Accessible.role: Accessible.List
    Accessible.name: objectName

    FontMetrics {
        id: labelMetrics
        font.family: DesignTokens.fontFamily
        font.pixelSize: 14
        font.weight: Font.Normal
    }

    VXButton {
        id: titleButton
        objectName: root.objectName !== "" ? root.objectName + "_title" : ""
        visible: root.titleShown_
        x: root.inputPopupPadding
        y: root.inputPopupPadding
        height: root.inputItemHeight
        inputType: "label"
        inputText: root.inputTitle
        inputTextType: root.inputLabelTextType
        inputTextColor: root.inputTitleColor
        inputBgColor: root.inputTitleBgColor
    }

    ListView {
        id: list
        x: root.inputPopupPadding
        y: root.inputPopupPadding + (root.titleShown_ ? root.inputItemHeight + root.inputTitleToListSpace : 0)
        width: Math.max(0, root.width - 2 * root.inputPopupPadding)
        height: Math.max(0, root.height - y - root.inputPopupPadding)
        orientation: root.inputListOrientation
        layoutDirection: root.inputHDirection
        spacing: root.inputItemSpace
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.inputOptions
        ScrollBar.vertical: ScrollBar {
            width: 6
            policy: root.vertical_ && list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        delegate: Item {
            id: option

            required property var modelData
            required property int index

            readonly property string name_: root.objectName !== ""
                ? root.objectName + "_item_" + (root.hasText_(modelData.value) ? modelData.value : index) : ""
            readonly property bool selected_: index === root.selectedIndex_
            readonly property bool hovered_: click.containsMouse
            readonly property bool fills_: root.inputMaxWidth > 0 || root.inputMinWidth > 0
            readonly property bool hasTips_: modelData.tips !== undefined && modelData.tips !== null && modelData.tips !== ""
            readonly property bool hasChildren_: modelData.children !== undefined && modelData.children !== null
                                                 && modelData.children.length > 0
            readonly property color textColor_: root.hasText_(modelData.textColor) ? modelData.textColor
                : selected_ ? root.inputSelectedTextColor
                : hovered_ ? root.inputHoverTextColor : root.inputTextColor
            readonly property string iconColor_: root.hasText_(modelData.iconColor) ? modelData.iconColor
                : selected_ && root.inputSelectedIconColor !== "" ? root.inputSelectedIconColor
                : hovered_ && root.inputHoverIconColor !== "" ? root.inputHoverIconColor
                : root.inputNormalIconColor
            readonly property alias label_: label
            readonly property alias icon_: icon

            objectName: name_
            width: fills_ ? list.width : Math.max(root.inputItemWidth, content.implicitWidth + 2 * root.inputItemHPadding)
            height: root.inputItemHeight

            Rectangle {
                id: background
                anchors.fill: parent
                radius: root.inputItemRadius
                color: option.selected_ ? root.inputSelectedbgColor
                                        : option.hovered_ ? root.inputHoverColor : "transparent"

                // Square lower corners for cards and lines.
                Rectangle {
                    visible: root.inputType === "card" || root.inputType === "line"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: Math.min(parent.height / 2, root.inputItemRadius)
                    color: parent.color
                }
            }

            MouseArea {
                id: click
                objectName: option.name_ !== "" ? option.name_ + "_click" : ""
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.clickOption_(option.index)
            }

            RowLayout {
                id: content
                anchors.verticalCenter: parent.verticalCenter
                x: option.fills_ || root.horizontalAlign === "left" ? root.inputItemHPadding
                   : root.horizontalAlign === "right" ? option.width - root.inputItemHPadding - width
                   : (option.width - width) / 2
                width: option.fills_ ? option.width - 2 * root.inputItemHPadding : implicitWidth
                spacing: root.inputItemBtnsSpacing

                VXIcon {
                    id: icon
                    source: (option.selected_ || option.hovered_) && root.hasText_(option.modelData.activeIcon)
                            ? option.modelData.activeIcon : (option.modelData.icon || "")
                    inputIconSize: 16
                    svgColor: option.iconColor_ !== "" ? option.iconColor_ : "transparent"
                    Layout.alignment: Qt.AlignVCenter
                }

                Item {
                    visible: root.inputIsShowText
                    implicitWidth: label.implicitWidth
                    implicitHeight: label.implicitHeight
                    Layout.fillWidth: option.fills_
                    Layout.alignment: Qt.AlignVCenter

                    VXText {
                        id: label
                        objectName: option.name_ !== "" ? option.name_ + "_label" : ""
                        width: parent.width
                        text: root.labelOf_(option.modelData)
                        inputStyleType: root.inputLabelTextType
                        wrapMode: Text.NoWrap
                        elide: option.fills_ ? Text.ElideRight : Text.ElideNone
                        horizontalAlignment: Text.AlignLeft
                        color: option.textColor_
                        font.weight: option.selected_ ? root.inputSelectedTextWeight
                                     : option.hovered_ ? root.inputHoverTextWeight : root.inputNormalTextWeight
                        visible: !(option.modelData.coloredText && option.hovered_)
                    }

                    // The AI gradient for text through the label's shape while
                    // hovered.
                    LinearGradient {
                        anchors.fill: label
                        visible: !!option.modelData.coloredText && option.hovered_
                        source: label
                        start: Qt.point(0, 0)
                        end: Qt.point(width, height)
                        gradient: Gradient {
                            GradientStop { position: Color.neutral.fill.c11GradientTextStops[0].position; color: Color.neutral.fill.c11GradientTextStops[0].color }
                            GradientStop { position: Color.neutral.fill.c11GradientTextStops[1].position; color: Color.neutral.fill.c11GradientTextStops[1].color }
                            GradientStop { position: Color.neutral.fill.c11GradientTextStops[2].position; color: Color.neutral.fill.c11GradientTextStops[2].color }
                            GradientStop { position: Color.neutral.fill.c11GradientTextStops[3].position; color: Color.neutral.fill.c11GradientTextStops[3].color }
                            GradientStop { position: Color.neutral.fill.c11GradientTextStops[4].position; color: Color.neutral.fill.c11GradientTextStops[4].color }
                            GradientStop { position: Color.neutral.fill.c11GradientTextStops[5].position; color: Color.neutral.fill.c11GradientTextStops[5].color }
                            GradientStop { position: 1.0; color: Color.neutral.fill.c11GradientTextStops[5].color }
                        }
                    }
                }

                VXButton {
                    id: tipsButton
                    objectName: option.name_ !== "" ? option.name_ + "_tips" : ""
                    visible: option.hasTips_
                    implicitWidth: 16
                    implicitHeight: 16
                    inputType: "text"
                    inputIconSource: VXFwRes.image_icon_tips_tips_svg
                    inputIconSize: 16
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: tipsPopup.opened ? tipsPopup.close() : tipsPopup.open()

                    VXPopup {
                        id: tipsPopup
                        objectName: option.name_ !== "" ? option.name_ + "_tips_popup" : ""
                        width: 300
                        height: 400
                        inputTargetItem: tipsButton
                        inputOffsetV: 8

                        VXText {
                            anchors.fill: parent
                            anchors.margins: tipsPopup.padding
                            visible: typeof option.modelData.tips === "string"
                            text: typeof option.modelData.tips === "string" ? option.modelData.tips : ""
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignTop
                        }

                        Loader {
                            anchors.fill: parent
                            anchors.margins: tipsPopup.padding
                            active: option.hasTips_ && typeof option.modelData.tips === "object"
                            sourceComponent: active ? option.modelData.tips : null
                        }
                    }
                }

                VXIcon {
                    visible: root.inputIndicatorSrc.toString() !== "" && option.hasChildren_
                    source: visible ? root.inputIndicatorSrc : ""
                    inputIconSize: 16
                    Layout.alignment: Qt.AlignVCenter
                }
            }

            // Badge dot at the content's top right, raised by half its height.
            Rectangle {
                readonly property var config_: option.modelData.badgeConfig || {}
                visible: !!config_.isShow
                width: config_.width || 6
                height: config_.height || 6
                radius: height / 2
                color: config_.color || Color.functional.danger.c2
                x: content.x + content.width
                y: content.y - height / 2
            }

            // Tab indicator: under the content when the option has tips,
            // else centred.
            Rectangle {
                visible: root.inputIsShowTabIndicator && option.selected_
                width: root.inputTabIndicatorWidth
                height: 2
                anchors.bottom: parent.bottom
                x: option.hasTips_ ? content.x + (label.width - width) / 2 + (icon.visible ? icon.width + root.inputItemBtnsSpacing : 0)
                                   : (option.width - width) / 2
                color: root.inputTabIndicatorBg
            }

            Loader {
                active: !root.inputIsShowText && option.hovered_
                sourceComponent: Item {
                    VXTooltip {
                        objectName: option.name_ !== "" ? option.name_ + "_tooltip" : ""
                        parent: option
                        text: root.labelOf_(option.modelData)
                        visible: true
                    }
                }
            }
        }
    }

    Rectangle {
        visible: root.inputIsShowBottomBorder
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: root.inputBorderColor
    }

    Rectangle {
        visible: root.inputIsShowRightBorder
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 1
        color: root.inputBorderColor
    }
}
