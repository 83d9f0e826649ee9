import QtQuick
import Theme
import VXSingleton
import VXBasicComponents
import VXCombinationComponents

// The camera grid of the camera list: selection, an add button, folding to
// one row, a context menu, and the online cameras reordered by dragging.
// It has the card group's interface but keeps its own copy of the records,
// so that a drag moves cards in place; a drop reports the new place as
// outputReorder(movingKey, referenceKey), the reference being the next
// online camera of the full list ("" for the end).
Item {
    id: root
    objectName: "comp_device_reorder_grid"

    // Card records {buttonKey, bgImageSource, bottomTagText,
    // topRightTagText, isOffline, isShowEnabled, badgeConfig}.
    property var buttonData: []
    property int buttonsPerRow: 4
    property size buttonSize: Qt.size(80, 80)
    property var inputIconSize: 80
    property int maxButtons: 8
    property var inputSelectedValues: null

    property bool inputIsShowAdd: false
    property url inputAddIcon: VXFwRes.image_icon_add_big_svg
    property int inputAddIconSize: 20
    property color inputAddBtnBgColor: Color.neutral.fill.c9
    property string inputAddButtonTooltip: ""

    property bool inputIsSupportDropdown: false
    property url inputExpandIcon: VXFwRes.image_icon_arrow_pull_down_fill_svg
    property int inputExpandIconSize: 20
    property bool inputIsExpanding: false
    property url inputCollapseIcon: VXFwRes.image_icon_arrow_pull_up_fill_svg
    property int inputCollapseIconSize: 16

    property var inputContextMenuOptionsGenerator: null
    property real inputContextMenuMinWidth: 120

    signal outputAdded()
    signal sigExpand(bool isExpanding)
    signal outputSelectedValueChanged(var val)
    signal contextMenuItemClicked(int index, var item, string buttonKey)
    signal outputReorder(string movingKey, string referenceKey)

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property string dragKey_: "device-reorder"
    readonly property alias cardModel: cardModel_
    property string lastDataJson_: ""
    property bool dragging_: false
    property bool pendingSync_: false

    readonly property int count_: buttonData ? buttonData.length : 0
    readonly property int columns_: Math.max(1, buttonsPerRow)
    readonly property real spacing_: 16
    readonly property bool expandShown_: inputIsSupportDropdown && !inputIsExpanding && count_ > buttonsPerRow
    readonly property bool addShown_: inputIsShowAdd
                                      && count_ < (inputIsSupportDropdown ? buttonsPerRow : maxButtons)
    readonly property bool collapseShown_: inputIsSupportDropdown && inputIsExpanding
    readonly property int cellCount_: cardModel_.count + (expandShown_ ? 1 : 0) + (addShown_ ? 1 : 0)
    readonly property int rows_: Math.ceil(cellCount_ / columns_)
    readonly property real gridHeight_: rows_ > 0 ? rows_ * buttonSize.height + (rows_ - 1) * spacing_ : 0

    // The records shown: at most maxButtons, and while folded one row less
    // its last cell, which holds the expand button.
    function visibleSlice_() {
        const data = buttonData || []
        let n = Math.min(data.length, maxButtons)
        if (inputIsSupportDropdown && data.length > buttonsPerRow && !inputIsExpanding)
            n = Math.min(n, Math.max(0, buttonsPerRow - 1))
        const records = []
        for (let i = 0; i < n; ++i) {
            const r = data[i] || {}
            records.push({
                buttonKey: r.buttonKey !== undefined ? String(r.buttonKey) : "",
                bgImageSource: r.bgImageSource !== undefined ? String(r.bgImageSource) : "",
                bottomTagText: r.bottomTagText !== undefined ? String(r.bottomTagText) : "",
                topRightTagText: r.topRightTagText !== undefined ? String(r.topRightTagText) : "",
                isOffline: r.isOffline === true,
                isShowEnabled: r.isShowEnabled === true,
                badgeConfig: r.badgeConfig ? r.badgeConfig : {}
            })
        }
        return records
    }

    // Rebuilds the cards only when the records' text changed, and never in
    // the middle of a drag, whose card lives in one of them.
    function syncModel_() {
        if (dragging_) {
            pendingSync_ = true
            return
        }
        const records = visibleSlice_()
        const json = JSON.stringify(records)
        if (json === lastDataJson_)
            return
        lastDataJson_ = json
        cardModel_.clear()
        for (const record of records)
            cardModel_.append(record)
    }

    function moveCard_(from, to) {
        if (from < 0 || to < 0 || from === to || from >= cardModel_.count || to >= cardModel_.count)
            return
        cardModel_.move(from, to, 1)
    }

    // A card entered the cell at `to`. Cells slide aside for a while after
    // a move; one that slides under the card is not where the card is put,
    // or the two would swap back and forth: the card goes to the cell whose
    // place in the grid it is over.
    function cardOver_(from, to, scenePoint) {
        const at = grid_.contentItem.mapFromItem(null, scenePoint.x, scenePoint.y)
        const column = Math.floor(at.x / grid_.cellWidth)
        const row = Math.floor(at.y / grid_.cellHeight)
        if (column >= 0 && column < columns_ && row >= 0 && row * columns_ + column === to)
            moveCard_(from, to)
    }

    // The next online camera after the card at `index`: a card after it, or
    // else the first camera of the full list that the grid does not show
    // (folded or past its cap), so that a drop on the last card shown does
    // not send the camera to the end of a list longer than the grid.
    function referenceAfter_(index) {
        const shown = {}
        for (let i = 0; i < cardModel_.count; ++i) {
            const record = cardModel_.get(i)
            shown[record.buttonKey] = true
            if (i > index && !record.isOffline)
                return record.buttonKey
        }
        const data = buttonData || []
        for (let j = 0; j < data.length; ++j) {
            const r = data[j] || {}
            const key = r.buttonKey !== undefined ? String(r.buttonKey) : ""
            if (key !== "" && !shown[key] && r.isOffline !== true)
                return key
        }
        return ""
    }

    function commitDrag_(cell) {
        dragging_ = false
        const movingKey = cardModel_.get(cell.index).buttonKey
        const referenceKey = referenceAfter_(cell.index)
        console.info("[DeviceReorderGrid] reorder commit:", movingKey, "before",
                     referenceKey !== "" ? referenceKey : "<end>")
        root.outputReorder(movingKey, referenceKey)
        if (pendingSync_) {
            pendingSync_ = false
            lastDataJson_ = ""
            syncModel_()
        }
    }

    function toggleDrawer_() {
        inputIsExpanding = !inputIsExpanding
        sigExpand(inputIsExpanding)
    }

    onButtonDataChanged: syncModel_()
    onInputIsExpandingChanged: syncModel_()
    onButtonsPerRowChanged: syncModel_()
    Component.onCompleted: syncModel_()

    implicitWidth: columns_ * buttonSize.width + (columns_ - 1) * spacing_
    implicitHeight: gridHeight_ + (collapseShown_ ? 18 + collapseButton_.height : 0)

    ListModel {
        id: cardModel_
    }

    GridView {
        id: grid_
        objectName: root.objectName + "_view"
        width: root.columns_ * cellWidth
        height: root.gridHeight_
        cellWidth: root.buttonSize.width + root.spacing_
        cellHeight: root.buttonSize.height + root.spacing_
        interactive: false
        model: cardModel_

        move: Transition {
            NumberAnimation { properties: "x,y"; duration: 150; easing.type: Easing.OutQuad }
        }
        moveDisplaced: Transition {
            NumberAnimation { properties: "x,y"; duration: 150; easing.type: Easing.OutQuad }
        }

        delegate: DeviceDragCell {
            id: cell_

            required property string buttonKey
            required property string bgImageSource
            required property string bottomTagText
            required property string topRightTagText
            required property bool isOffline
            required property bool isShowEnabled
            required property var badgeConfig

            width: root.buttonSize.width
            height: root.buttonSize.height
            owner: root
            dragKey: root.dragKey_
            canDrag: !isOffline
            acceptsDrop: !isOffline
            onLiftStarted: root.dragging_ = true
            onCardEntered: (fromIndex, scenePoint) => root.cardOver_(fromIndex, cell_.index, scenePoint)
            onLiftEnded: root.commitDrag_(cell_)

            VXLabeledButton {
                buttonKey: cell_.buttonKey
                objectName: root.objectName + "_option_" + buttonKey
                width: root.buttonSize.width
                height: root.buttonSize.height
                checkable: false
                checked: root.inputSelectedValues === buttonKey
                bgImageSource: cell_.bgImageSource
                bottomTagText: cell_.bottomTagText
                topRightTagText: cell_.topRightTagText
                inputIconSize: root.inputIconSize
                inputIsShowEnabled: !cell_.isShowEnabled
                inputBadgeConfig: cell_.badgeConfig
                // The camera photographs are on white in both themes; an
                // offline card only dims its picture.
                unselectedBackgroundColor: "#FFFFFF"
                disabledBackgroundColor: "#FFFFFF"
                inputUnselectedBorderWidth: 1
                inputUnselectedBorderColor: Color.neutral.border.c4
                inputContextMenuOptionsGenerator: root.inputContextMenuOptionsGenerator
                inputContextMenuMinWidth: root.inputContextMenuMinWidth
                onItemClicked: root.outputSelectedValueChanged(buttonKey)
                onContextMenuItemClicked: function(index, item, key) { root.contextMenuItemClicked(index, item, key) }
            }
        }
    }

    // The expand and add buttons take the cells after the cards.
    VXButton {
        objectName: root.objectName + "_expand"
        readonly property int cell_: cardModel_.count
        visible: root.expandShown_
        x: (cell_ % root.columns_) * grid_.cellWidth
        y: Math.floor(cell_ / root.columns_) * grid_.cellHeight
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
        id: addButton_
        objectName: root.objectName + "_add"
        readonly property int cell_: cardModel_.count + (root.expandShown_ ? 1 : 0)
        visible: root.addShown_
        x: (cell_ % root.columns_) * grid_.cellWidth
        y: Math.floor(cell_ / root.columns_) * grid_.cellHeight
        width: root.buttonSize.width
        height: root.buttonSize.height
        inputType: "text"
        inputBgColor: root.inputAddBtnBgColor
        inputIconSource: root.inputAddIcon
        inputIconSize: root.inputAddIconSize
        inputIconColor: Color.neutral.fill.c3
        onClicked: root.outputAdded()

        VXTooltip {
            visible: addButton_.hovered && root.inputAddButtonTooltip !== ""
            text: root.inputAddButtonTooltip
        }
    }

    VXButton {
        id: collapseButton_
        objectName: root.objectName + "_collapse"
        visible: root.collapseShown_
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.gridHeight_ + 18
        inputType: "text"
        inputTextType: "SubCaption"
        inputText: qsTranslate(root.tr_, "Foldup")
        inputIconSource: root.inputCollapseIcon
        inputIconSize: root.inputCollapseIconSize
        inputIconPosition: "right"
        onClicked: root.toggleDrawer_()
    }
}
