import QtQuick
import Theme
import VXSingleton
import VXBasicComponents

// A grid of picture cards with add, expand and collapse buttons. The group
// keeps the user's selection itself until `inputSelectedValues` changes.
Column {
    id: root

    // Card records {buttonKey, bgImageSource, bottomTagText, topRightTagText,
    // iconSize, isShowEnabled, badgeConfig}.
    property var buttonData: []
    property bool multiSelect: false
    property var inputSelectedValues: multiSelect ? [] : null
    property var selectedValues: null
    property int buttonsPerRow: 4
    property int maxButtons: 8
    property size buttonSize: Qt.size(80, 80)
    property var inputIconSize: 80
    property bool isShowCheckedBorder: true
    property bool canDrag: false
    property int inputIconFillMode: Image.PreserveAspectFit
    property bool inputIsMaskImg: false
    property color inputBottomTagBgColor: Color.ext.pictureLabelBg
    property real inputBottomTagHeight: 24
    property bool inputIsHoverShowRefresh: false
    property bool inputIsHoverShowDelete: false

    property bool inputIsShowAdd: false
    property url inputAddIcon: VXFwRes.image_icon_add_big_svg
    property bool inputIsShowAddPrev: false
    property url inputAddIconPrev: VXFwRes.image_icon_add_big_svg
    property int inputAddIconSize: 20
    property color inputAddBtnBgColor: Color.neutral.fill.c9
    property string inputAddButtonTooltip: ""

    property bool inputIsSupportDropdown: false
    property bool inputIsExpanding: false
    property url inputExpandIcon: VXFwRes.image_icon_arrow_pull_down_fill_svg
    property int inputExpandIconSize: 20
    property url inputCollapseIcon: VXFwRes.image_icon_arrow_pull_up_fill_svg
    property int inputCollapseIconSize: 16

    property var inputContextMenuOptions: []
    property var inputContextMenuOptionsGenerator: null
    property real inputContextMenuMinWidth: 120
    property real inputContextMenuItemHeight: 36
    // Accepted; no effect.
    property real inputGridMargins: 0

    signal outputAdded()
    signal outputAddedPrev()
    signal sigExpand(bool isExpanding)
    signal outputSelectedValueChanged(var val)
    signal refreshPresetPos(string key)
    signal deletePresetPos(string key)
    signal contextMenuItemClicked(int index, var item, string buttonKey)

    readonly property string context_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                       ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property int count_: buttonData ? buttonData.length : 0
    // The shown records; replaced only when their JSON text changes, so an
    // equal list keeps the cards.
    property var shownData_: []
    property string shownJson_: "[]"
    readonly property bool expandShown_: inputIsSupportDropdown && !inputIsExpanding && count_ > buttonsPerRow

    function updateShown_() {
        const data = buttonData || []
        let n = Math.min(data.length, maxButtons)
        if (inputIsSupportDropdown && data.length > buttonsPerRow && !inputIsExpanding)
            n = Math.min(n, Math.max(0, buttonsPerRow - 1))
        const shown = data.slice(0, n)
        const json = JSON.stringify(shown)
        if (json === shownJson_)
            return
        shownJson_ = json
        shownData_ = shown
    }

    function isSelected_(key) {
        if (multiSelect)
            return Array.isArray(selectedValues) ? selectedValues.indexOf(key) >= 0
                                                 : (selectedValues && selectedValues.length !== undefined
                                                    && Array.prototype.indexOf.call(selectedValues, key) >= 0)
        return selectedValues === key
    }

    function cardClicked_(key) {
        if (multiSelect) {
            const list = selectedValues ? Array.prototype.slice.call(selectedValues) : []
            const at = list.indexOf(key)
            if (at >= 0)
                list.splice(at, 1)
            else
                list.push(key)
            selectedValues = list
            outputSelectedValueChanged(list)
        } else {
            selectedValues = key
            outputSelectedValueChanged(key)
        }
    }

    function clearSelection() {
        selectedValues = multiSelect ? [] : null
    }

    function toggleDrawer_() {
        inputIsExpanding = !inputIsExpanding
        sigExpand(inputIsExpanding)
    }

    onButtonDataChanged: updateShown_()
    onInputIsExpandingChanged: updateShown_()
    onButtonsPerRowChanged: updateShown_()
    onMaxButtonsChanged: updateShown_()
    onInputIsSupportDropdownChanged: updateShown_()
    onInputSelectedValuesChanged: selectedValues = inputSelectedValues
    Component.onCompleted: {
        selectedValues = inputSelectedValues
        updateShown_()
    }

    spacing: 18

    Grid {
        id: grid
        columns: Math.max(1, root.buttonsPerRow)
        spacing: 16

        VXButton {
            objectName: root.objectName !== "" ? root.objectName + "_add_prev" : ""
            visible: root.inputIsShowAddPrev && root.count_ < root.maxButtons
            width: root.buttonSize.width
            height: root.buttonSize.height
            inputType: "text"
            inputBgColor: root.inputAddBtnBgColor
            inputIconSource: root.inputAddIconPrev
            inputIconSize: root.inputAddIconSize
            inputIconColor: Color.neutral.fill.c3
            iconItem.opacity: enabled ? 1 : 0.5
            onClicked: root.outputAddedPrev()
        }

        Repeater {
            id: cards
            model: root.shownData_

            VXLabeledButton {
                required property var modelData
                readonly property var record_: modelData || ({})
                buttonKey: record_.buttonKey !== undefined ? String(record_.buttonKey) : ""
                objectName: root.objectName !== "" ? root.objectName + "_option_" + buttonKey : ""
                width: root.buttonSize.width
                height: root.buttonSize.height
                bgImageSource: record_.bgImageSource !== undefined ? record_.bgImageSource : ""
                bottomTagText: record_.bottomTagText !== undefined ? record_.bottomTagText : ""
                topRightTagText: record_.topRightTagText !== undefined ? record_.topRightTagText : ""
                inputIconSize: record_.iconSize ? record_.iconSize : root.inputIconSize
                inputIsShowEnabled: record_.isShowEnabled !== true
                inputBadgeConfig: record_.badgeConfig !== undefined ? record_.badgeConfig : null
                checked: root.isSelected_(buttonKey)
                isShowCheckedBorder: root.isShowCheckedBorder
                canDrag: root.canDrag
                inputIconFillMode: root.inputIconFillMode
                inputIsMaskImg: root.inputIsMaskImg
                inputBottomTagBgColor: root.inputBottomTagBgColor
                inputBottomTagHeight: root.inputBottomTagHeight
                showRefreshIcon: root.inputIsHoverShowRefresh
                showDeleteIcon: root.inputIsHoverShowDelete
                inputContextMenuOptions: root.inputContextMenuOptions
                inputContextMenuOptionsGenerator: root.inputContextMenuOptionsGenerator
                inputContextMenuMinWidth: root.inputContextMenuMinWidth
                inputContextMenuItemHeight: root.inputContextMenuItemHeight
                onItemClicked: root.cardClicked_(buttonKey)
                onRefreshClicked: root.refreshPresetPos(buttonKey)
                onDeleteClicked: root.deletePresetPos(buttonKey)
                onContextMenuItemClicked: function(index, item, key) { root.contextMenuItemClicked(index, item, key) }
            }
        }

        VXButton {
            objectName: root.objectName !== "" ? root.objectName + "_expand" : ""
            visible: root.expandShown_
            width: root.buttonSize.width
            height: root.buttonSize.height
            inputType: "text"
            inputBgColor: root.inputAddBtnBgColor
            inputIconSource: root.inputExpandIcon
            inputIconSize: root.inputExpandIconSize
            inputIconColor: Color.neutral.fill.c3
            onClicked: root.toggleDrawer_()
        }

        VXButton {
            id: addButton
            objectName: root.objectName !== "" ? root.objectName + "_add" : ""
            visible: root.inputIsShowAdd
                     && root.count_ < (root.inputIsSupportDropdown ? root.buttonsPerRow : root.maxButtons)
            width: root.buttonSize.width
            height: root.buttonSize.height
            inputType: "text"
            inputBgColor: root.inputAddBtnBgColor
            inputIconSource: root.inputAddIcon
            inputIconSize: root.inputAddIconSize
            inputIconColor: Color.neutral.fill.c3
            onClicked: root.outputAdded()

            VXTooltip {
                visible: addButton.hovered && root.inputAddButtonTooltip !== ""
                text: root.inputAddButtonTooltip
            }
        }
    }

    VXButton {
        objectName: root.objectName !== "" ? root.objectName + "_collapse" : ""
        visible: root.inputIsSupportDropdown && root.inputIsExpanding
        inputType: "text"
        inputTextType: "SubCaption"
        inputText: qsTranslate(root.context_, "Foldup")
        inputIconSource: root.inputCollapseIcon
        inputIconSize: root.inputCollapseIconSize
        inputIconPosition: "right"
        onClicked: root.toggleDrawer_()
    }
}
