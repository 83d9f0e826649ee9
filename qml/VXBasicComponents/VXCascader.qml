import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton

// A drop-down selector whose panel shows one column per level. It shows the
// owner's selection and emits the path the user asks for; the owner writes
// inputSelectedValue back (clearing is the one action that writes it here).
Item {
    id: root

    signal changed(var inputSelectedValue)

    property var inputOptions: []
    property var inputTitles: []
    property var inputSelectedValue: []
    property string inputPlaceholder: ""

    property real inputPanelItemWidth: 0
    property real inputMaxPopupW: 214
    property real inputMinPopupW: 88

    // Trigger
    property real inputItemHPadding: 8
    property real inputItemVPadding: 0
    property string inputDisplayStyleType: "Body"
    property color inputDisplayTextColor: Color.neutral.text.c2
    property url inputArrowIcon: VXFwRes.image_icon_arrow_pull_down_svg
    property color inputArrowColor: "transparent"
    property color inputDisabledArrowColor: Color.neutral.fill.c5
    property bool inputIsClear: false
    property url inputClearIcon: VXFwRes.image_icon_close_line_svg

    // Panel
    property real inputPopupPadding: 8
    property real inputPopupRadius: 6
    property bool inputIsPopupShowAll: false
    property int inputMaxItemNumPopupShow: 5
    property real inputIsPopupHeight: -1
    property real inputItemHeight: 32
    property real inputItemSpace: 2
    property real inputMenuItemHPadding: 12
    property real inputMenuListPadding: 8
    property real inputMenuOuterPadding: 8
    property string inputMenuLabelTextType: "Body"
    property color inputMenuTextColor: Color.neutral.text.c3
    property color inputMenuSelectedTextColor: Color.brand.text
    property color inputMenuHoverTextColor: VXTheme.primaryColor
    property int inputMenuSelectedTextWeight: Font.Medium
    // Accepted; no effect.
    property color inputBorderColor: "transparent"
    property color inputHighlightColor: "transparent"
    property url inputIndicatorSrc: ""

    property alias inputPopupWidth: panel.width
    property alias inputPopupHeight: panel.height
    property alias popupItem: panel
    property alias backgournd: trigger

    // level -> {value -> {label, icon}}, built whole before it replaces the
    // last one.
    property var labelMap_: ({})
    property var iconMap_: ({})
    // Records {level, options, selectedIndex, title}.
    property var columns_: []
    property real naturalWidth_: 0

    readonly property bool hasSelection_: !!inputSelectedValue && inputSelectedValue.length > 0
    readonly property bool hasOptions_: !!inputOptions && inputOptions.length > 0
    readonly property string displayText_: {
        if (!hasOptions_ || !hasSelection_)
            return inputPlaceholder
        const labels = []
        for (let level = 0; level < inputSelectedValue.length; ++level) {
            const map = labelMap_[level]
            const key = String(inputSelectedValue[level])
            if (!map || !map.hasOwnProperty(key))
                return inputPlaceholder
            labels.push(map[key])
        }
        return labels.join(" / ")
    }
    readonly property string displayIcon_: {
        if (!hasOptions_ || !hasSelection_)
            return ""
        const level = inputSelectedValue.length - 1
        const map = iconMap_[level]
        const key = String(inputSelectedValue[level])
        return map && map.hasOwnProperty(key) ? map[key] : ""
    }

    readonly property int columnCount_: Math.max(1, columns_.length)
    readonly property bool capped_: inputMaxPopupW > 0 && naturalWidth_ > inputMaxPopupW
    readonly property real panelWidth_: {
        let width = capped_ ? inputMaxPopupW : naturalWidth_
        if (inputMinPopupW > 0)
            width = Math.max(width, inputMinPopupW)
        return width
    }
    readonly property real columnMaxWidth_: capped_ ? Math.floor(inputMaxPopupW / columnCount_) : 0
    readonly property real columnMinWidth_: inputMinPopupW > 0 ? Math.ceil(inputMinPopupW / columnCount_) : 0
    readonly property real panelHeight_: {
        let tallest = 0
        for (const column of columns_)
            tallest = Math.max(tallest, columnHeight_(column.options.length))
        return Math.max(inputItemHeight, tallest)
    }

    function valueOf_(option) {
        if (!option)
            return undefined
        return option.value !== undefined && option.value !== null ? option.value : option.label
    }
    function childrenOf_(option) {
        return option && option.children && option.children.length > 0 ? option.children : null
    }
    function topColumn_() {
        return { level: 0, options: inputOptions || [], selectedIndex: -1, title: titleAt_(0) }
    }
    function titleAt_(level) {
        return inputTitles && level < inputTitles.length && inputTitles[level] !== undefined ? String(inputTitles[level]) : ""
    }
    function columnHeight_(n) {
        if (inputIsPopupHeight > 0)
            return inputIsPopupHeight
        if (inputIsPopupShowAll)
            return 2 * inputPopupPadding + n * inputItemHeight + (n - 1) * inputItemSpace
        // The spacing counts every option, so a long list shows a sliver of
        // the next one.
        return Math.min(n, inputMaxItemNumPopupShow) * inputItemHeight + 2 * inputPopupPadding + (n - 1) * inputItemSpace
    }

    function rebuildMaps_() {
        const labels = {}
        const icons = {}
        const walk = (options, level) => {
            for (const option of options || []) {
                const value = valueOf_(option)
                if (value === undefined || value === null)
                    continue
                if (!labels[level]) {
                    labels[level] = {}
                    icons[level] = {}
                }
                const key = String(value)
                if (!labels[level].hasOwnProperty(key)) {
                    labels[level][key] = option.label !== undefined && option.label !== null ? String(option.label) : key
                    icons[level][key] = option.icon ? String(option.icon) : ""
                }
                walk(option.children, level + 1)
            }
        }
        walk(inputOptions, 0)
        iconMap_ = icons
        labelMap_ = labels
    }

    // The selection as columns, from the top, up to the first value that
    // has no option. Never writes inputSelectedValue.
    function matchSelection_() {
        const columns = []
        let options = inputOptions || []
        for (let level = 0; level < inputSelectedValue.length; ++level) {
            const wanted = inputSelectedValue[level]
            const index = options.findIndex(o => o && ((o.value !== undefined && o.value === wanted) || o.label === wanted))
            if (index < 0) {
                console.warn("[VXCascader] no option for", wanted, "at level", level)
                break
            }
            columns.push({ level: level, options: options, selectedIndex: index, title: titleAt_(level) })
            options = childrenOf_(options[index]) || []
        }
        if (columns.length === 0) {
            console.warn("[VXCascader] the selection matches no option")
            columns.push(topColumn_())
        }
        columns_ = columns
    }

    function openPanel() {
        if (hasSelection_)
            matchSelection_()
        panel.open()
    }
    function closePanel() {
        panel.close()
    }

    function clickOption_(level, index) {
        const columns = columns_.slice(0, level + 1)
        columns[level] = Object.assign({}, columns[level], { selectedIndex: index })
        const option = columns[level].options[index]
        const children = childrenOf_(option)
        if (children) {
            columns.push({ level: level + 1, options: children, selectedIndex: -1, title: titleAt_(level + 1) })
            columns_ = columns
            return
        }
        columns_ = columns
        panel.close()
        // The path from the top: the highlighted option of every level above
        // (the first when none is), the clicked one at its level.
        const path = []
        let options = inputOptions || []
        for (let l = 0; l <= level; ++l) {
            const chosen = options[l === level ? index : Math.max(0, columns[l].selectedIndex)]
            if (!chosen)
                break
            path.push(valueOf_(chosen))
            const next = childrenOf_(chosen)
            if (!next)
                break
            options = next
        }
        changed(path)
    }

    function clear_() {
        panel.close()
        changed([])
        inputSelectedValue = []
    }

    function updateNaturalWidth_() {
        let sum = 0
        for (let i = 0; i < columnRepeater.count; ++i) {
            const column = columnRepeater.itemAt(i)
            if (column)
                sum += column.contentNaturalWidth_
        }
        naturalWidth_ = Math.max(sum, inputPanelItemWidth > 0 ? inputPanelItemWidth : 0)
    }

    onInputOptionsChanged: {
        rebuildMaps_()
        columns_ = [topColumn_()]
        if (hasSelection_)
            matchSelection_()
    }
    onInputSelectedValueChanged: {
        if (!hasSelection_)
            columns_ = [topColumn_()]
        else
            matchSelection_()
    }
    onInputPanelItemWidthChanged: updateNaturalWidth_()
    Component.onCompleted: {
        rebuildMaps_()
        columns_ = [topColumn_()]
        if (hasSelection_)
            matchSelection_()
    }

    implicitWidth: {
        let width = naturalWidth_
        if (inputMaxPopupW > 0)
            width = Math.min(width, inputMaxPopupW)
        if (inputMinPopupW > 0)
            width = Math.max(width, inputMinPopupW)
        return width
    }
    implicitHeight: 32

    Accessible.role: Accessible.ComboBox
    Accessible.name: objectName

    Rectangle {
        id: trigger
        objectName: root.objectName !== "" ? root.objectName + "_input" : ""
        anchors.fill: parent
        color: "transparent"
        radius: 8
        border.width: 1
        border.color: panel.opened ? Color.neutral.border.c2 : Color.neutral.border.c4

        MouseArea {
            anchors.fill: parent
            enabled: root.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: panel.opened ? root.closePanel() : root.openPanel()
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: root.inputItemHPadding
            anchors.rightMargin: root.inputItemHPadding
            anchors.topMargin: root.inputItemVPadding
            anchors.bottomMargin: root.inputItemVPadding
            spacing: 0

            VXIcon {
                source: root.displayIcon_
                inputIconSize: 16
                Layout.rightMargin: 8
                Layout.alignment: Qt.AlignVCenter
            }

            VXText {
                objectName: root.objectName !== "" ? root.objectName + "_text" : ""
                text: root.displayText_
                inputStyleType: root.inputDisplayStyleType
                color: root.inputDisplayTextColor
                opacity: root.enabled ? 1 : 0.5
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }

            VXIcon {
                id: clearIcon
                objectName: root.objectName !== "" ? root.objectName + "_clear" : ""
                visible: root.inputIsClear && root.hasSelection_
                source: root.inputClearIcon
                inputIconSize: 12
                svgColor: Color.neutral.fill.c3
                mouseItem.enabled: visible
                Layout.alignment: Qt.AlignVCenter
                Layout.rightMargin: 4

                Connections {
                    target: clearIcon.mouseItem
                    function onClicked() {
                        root.clear_()
                    }
                }
            }

            VXIcon {
                source: root.inputArrowIcon
                inputIconSize: 16
                svgColor: root.enabled ? root.inputArrowColor : root.inputDisabledArrowColor
                rotation: panel.opened ? 180 : 0
                Layout.alignment: Qt.AlignVCenter

                Behavior on rotation {
                    NumberAnimation { duration: 200 }
                }
            }
        }
    }

    VXPopup {
        id: panel
        objectName: root.objectName !== "" ? root.objectName + "_popup" : ""
        z: 10
        width: root.panelWidth_
        height: root.panelHeight_
        inputTargetItem: trigger
        inputPlacement: "bottomLeft"
        inputOffsetV: 8
        inputPopupRadius: root.inputPopupRadius
        background.inputShadowColor: Color.ext.previewMenuShadow
        background.color: "transparent"

        // A window takes a new size only when shown again.
        onWidthChanged: {
            if (opened) {
                immediateClose()
                open()
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: root.inputPopupRadius
            color: Color.ext.popupPanelBg
            border.width: Color.ext.popupPanelBorderWidth
            border.color: Color.neutral.border.c4
            clip: true

            // A positioner, not a layout: the columns are remade while the
            // panel may be laying them out.
            Row {
                anchors.fill: parent
                spacing: 0

                Repeater {
                    id: columnRepeater
                    model: root.columns_

                    VXMenu {
                        required property var modelData
                        required property int index

                        objectName: root.objectName !== "" ? root.objectName + "_col" + index : ""
                        inputOptions: modelData.options
                        inputSelectedIndex: modelData.selectedIndex
                        inputTitle: modelData.title
                        inputTitleToListSpace: 12
                        inputClickUpdatesSelection: false
                        inputIsSigClickedOnlyDiff: true
                        inputMaxWidth: root.columnMaxWidth_
                        inputMinWidth: root.columnMinWidth_
                        inputPopupPadding: root.inputMenuListPadding
                        inputItemHPadding: root.inputMenuItemHPadding
                        inputItemHeight: root.inputItemHeight
                        inputItemSpace: root.inputItemSpace
                        inputLabelTextType: root.inputMenuLabelTextType
                        inputTextColor: root.inputMenuTextColor
                        inputSelectedTextColor: root.inputMenuSelectedTextColor
                        inputHoverTextColor: root.inputMenuHoverTextColor
                        inputSelectedTextWeight: root.inputMenuSelectedTextWeight
                        inputHoverColor: Color.ext.cascaderItemHoverBg
                        inputSelectedbgColor: "transparent"
                        // Besides its colour and weight, a bar in its colour
                        // tells the selected option apart at 3:1.
                        inputIsShowTabIndicator: true
                        inputTabIndicatorBg: root.inputMenuSelectedTextColor
                        inputIndicatorSrc: root.inputIndicatorSrc
                        inputIsShowRightBorder: index < root.columnCount_ - 1
                        inputBorderColor: Color.neutral.border.c4
                        color: "transparent"
                        width: root.capped_ ? root.columnMaxWidth_ : implicitWidth
                        height: parent ? parent.height : 0
                        onItemClicked: function(clickedIndex, item) { root.clickOption_(index, clickedIndex) }
                        onContentNaturalWidth_Changed: Qt.callLater(root.updateNaturalWidth_)
                        Component.onCompleted: Qt.callLater(root.updateNaturalWidth_)
                        Component.onDestruction: Qt.callLater(root.updateNaturalWidth_)
                    }
                }
            }
        }
    }
}
