import QtQuick
import Theme
import VXSingleton
import VXBasicComponents

// A picture card: selectable, draggable, tagged, badged and right-clickable.
// Its own click area takes the presses (the drag handler shares them), so
// the button's `clicked` is not used.
VXButton {
    id: root

    required property string buttonKey

    property url bgImageSource: ""
    // A number, or a {width, height} pair.
    property var inputIconSize: 80
    property int inputIconFillMode: Image.PreserveAspectFit
    property bool inputIsMaskImg: false
    property int inputIconVerticalAlignment: Qt.AlignVCenter

    property bool isShowCheckedBorder: true
    property bool useBackgroundForSelected: false
    property color selectedColor: Color.brand.nor
    property real selectedBorder: 2
    property color selectedBackgroundColor: Color.neutral.fill.c1
    property color unselectedBackgroundColor: "transparent"
    property color disabledBackgroundColor: Qt.rgba(Color.neutral.fill.c10.r, Color.neutral.fill.c10.g,
                                                    Color.neutral.fill.c10.b, Color.neutral.fill.c10.a * 0.5)
    property real inputUnselectedBorderWidth: 0
    property color inputUnselectedBorderColor: "transparent"
    // False shows the disabled look while the card still works.
    property bool inputIsShowEnabled: true

    property string topRightTagText: ""
    property string bottomTagText: ""
    property color inputBottomTagBgColor: Color.ext.pictureLabelBg
    property color inputBottomTagTextColor: Color.neutral.text.c7
    property color inputBottomTagTextColorSelected: Color.neutral.text.c7
    property real inputBottomTagHeight: 24
    property real inputBottomTagTopMargin: 0
    // {isShow, badgeIcon, width, height, color}
    property var inputBadgeConfig: null

    property bool showRefreshIcon: false
    property bool showDeleteIcon: false
    property url refreshIcon: VXFwRes.image_icon_refresh_refresh_svg
    property url deleteIcon: VXFwRes.image_icon_delete_small_svg
    property real actionIconsWidth: 16
    property real actionIconsHeight: 16
    property real actionIconsSpacing: 16

    property bool canDrag: false

    // Records {label, icon, value}; a generator (key -> options) wins.
    property var inputContextMenuOptions: []
    property var inputContextMenuOptionsGenerator: null
    property real inputContextMenuMinWidth: 120
    property real inputContextMenuItemHeight: 36

    signal itemClicked()
    signal refreshClicked()
    signal deleteClicked()
    signal contextMenuItemClicked(int index, var item, string buttonKey)

    readonly property bool disabledLook_: !inputIsShowEnabled || !enabled
    readonly property color bodyColor_: disabledLook_ ? disabledBackgroundColor
                                        : (checked && useBackgroundForSelected ? selectedBackgroundColor
                                                                               : unselectedBackgroundColor)
    readonly property bool selectionBorder_: checked && isShowCheckedBorder && !useBackgroundForSelected
    readonly property real borderWidth_: selectionBorder_ ? selectedBorder : inputUnselectedBorderWidth
    readonly property real iconWidth_: typeof inputIconSize === "number" ? inputIconSize
                                       : (inputIconSize && inputIconSize.width !== undefined ? inputIconSize.width : 0)
    readonly property real iconHeight_: typeof inputIconSize === "number" ? inputIconSize
                                        : (inputIconSize && inputIconSize.height !== undefined ? inputIconSize.height : 0)
    readonly property real devicePixelRatio_: typeof VXGlobalSignalSlot !== "undefined" && VXGlobalSignalSlot
                                              ? VXGlobalSignalSlot.devicePixelRatio : 1
    property var menuOptions_: []
    property point lastHover_: Qt.point(width / 2, height / 2)
    readonly property alias contextPopup_: contextPopup
    readonly property alias drag_: dragSource
    readonly property alias menuAnchor_: menuAnchor

    function contextOptions_() {
        if (typeof inputContextMenuOptionsGenerator === "function")
            return inputContextMenuOptionsGenerator(buttonKey) || []
        return inputContextMenuOptions || []
    }

    function openContextMenu(mouseX, mouseY) {
        const options = contextOptions_()
        if (!options || options.length === 0)
            return
        menuOptions_ = options
        menuAnchor.x = mouseX
        menuAnchor.y = mouseY
        contextPopup.open()
    }

    // A right click while another popup is open: its coordinates are then
    // in that popup window's system, so the menu opens on the next turn
    // where the pointer last hovered.
    function rightClicked_(x, y) {
        if (VXPopupManager.popupStack.length > 0) {
            VXPopupManager.dismissLastImmediate()
            const at = lastHover_
            Qt.callLater(() => root.openContextMenu(at.x, at.y))
            return
        }
        openContextMenu(x, y)
    }

    implicitWidth: 80
    implicitHeight: 80
    inputType: "default"
    inputText: ""
    checkable: false
    backgourndItem.color: bodyColor_
    backgourndItem.radius: inputRadius
    backgourndItem.border.width: borderWidth_
    backgourndItem.border.color: selectionBorder_ ? selectedColor : inputUnselectedBorderColor

    Accessible.role: Accessible.Button
    Accessible.name: objectName

    // The picture, above the body's colour; clipped to the body's shape
    // when masked.
    Item {
        id: pictureClip
        anchors.fill: parent
        clip: root.inputIsMaskImg

        VXPicture {
            id: picture
            objectName: root.objectName !== "" ? root.objectName + "_picture" : ""
            width: root.iconWidth_
            height: root.iconHeight_
            anchors.horizontalCenter: parent.horizontalCenter
            y: root.inputIconVerticalAlignment === Qt.AlignTop ? 0 : (parent.height - height) / 2
            source: root.bgImageSource
            pictureSize: Qt.size(width * root.devicePixelRatio_, height * root.devicePixelRatio_)
            fillMode: root.inputIconFillMode
            asynchronous: false
            devicePixelRatio: root.devicePixelRatio_
            opacity: root.disabledLook_ ? 0.5 : 1
            visible: source.toString() !== ""
        }
    }

    // Badge: a dot at the top-right corner, or an icon inside it.
    Item {
        readonly property var config: root.inputBadgeConfig || ({})
        visible: config.isShow === true
        anchors.fill: parent

        Rectangle {
            readonly property var config: parent.config
            readonly property real h: config.height !== undefined ? config.height : 10
            visible: !config.badgeIcon
            width: config.width !== undefined ? config.width : 10
            height: h
            radius: h / 2
            color: config.color !== undefined ? config.color : Color.functional.danger.c2
            // Out over the corner by half its height, back in by half the
            // selection border.
            readonly property real out_: config.height !== undefined ? config.height / 2 : 4
            x: parent.width - width + out_ - root.selectedBorder / 2
            y: -out_ + root.selectedBorder / 2
        }

        VXIcon {
            readonly property var config: parent.config
            visible: !!config.badgeIcon
            inputIconSize: config.width !== undefined ? config.width : 16
            source: config.badgeIcon ? config.badgeIcon : ""
            x: parent.width - width - 2
            y: 2
        }
    }

    // Corner tag.
    Rectangle {
        objectName: root.objectName !== "" ? root.objectName + "_tag" : ""
        visible: root.topRightTagText !== ""
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: root.borderWidth_
        anchors.rightMargin: root.borderWidth_
        width: tagText.implicitWidth + 8
        height: 16
        color: Qt.rgba(Color.ext.labeledButtonTagBg.r, Color.ext.labeledButtonTagBg.g,
                       Color.ext.labeledButtonTagBg.b, root.disabledLook_ ? 0.4 : 0.8)
        radius: Math.min(root.inputRadius, height / 2)

        // Square top-left and bottom-right corners.
        Rectangle {
            width: parent.radius
            height: parent.radius
            color: parent.color
        }

        Rectangle {
            x: parent.width - width
            y: parent.height - height
            width: parent.radius
            height: parent.radius
            color: parent.color
        }

        Text {
            id: tagText
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -1
            text: root.topRightTagText
            // Tags carry names from devices and users: never markup.
            textFormat: Text.PlainText
            font.family: DesignTokens.fontFamily
            font.pixelSize: 12
            color: Color.neutral.text.c7
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }

    // Bottom tag.
    Rectangle {
        id: bottomTag
        objectName: root.objectName !== "" ? root.objectName + "_bottom_tag" : ""
        readonly property real inset_: root.selectionBorder_ ? root.selectedBorder : 0
        visible: root.bottomTagText !== ""
        x: inset_
        width: parent.width - 2 * inset_
        height: root.inputBottomTagHeight + root.inputBottomTagTopMargin - inset_
        y: parent.height - inset_ - height
        color: root.inputBottomTagBgColor
        radius: Math.max(0, root.inputRadius - inset_)

        // Square top corners.
        Rectangle {
            width: parent.width
            height: Math.min(parent.height, parent.radius)
            color: parent.color
        }

        VXText {
            objectName: root.objectName !== "" ? root.objectName + "_bottom_tag_text" : ""
            anchors.fill: parent
            anchors.topMargin: root.inputBottomTagTopMargin
            inputStyleType: "Helper"
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: root.bottomTagText
            color: root.checked ? root.inputBottomTagTextColorSelected : root.inputBottomTagTextColor
        }
    }

    MouseArea {
        id: mainArea
        objectName: root.objectName !== "" ? root.objectName + "_main" : ""
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onEntered: root.lastHover_ = Qt.point(mouseX, mouseY)
        onPositionChanged: function(mouse) {
            if (!pressed)
                root.lastHover_ = Qt.point(mouse.x, mouse.y)
        }
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton)
                root.rightClicked_(mouse.x, mouse.y)
            else
                root.itemClicked()
        }
    }

    // Hover actions.
    Rectangle {
        visible: mainArea.containsMouse && (root.showRefreshIcon || root.showDeleteIcon)
        x: bottomTag.x
        width: bottomTag.width
        height: bottomTag.height
        y: bottomTag.y
        radius: bottomTag.radius
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.65) }
        }

        Row {
            anchors.centerIn: parent
            spacing: root.actionIconsSpacing

            VXIcon {
                id: refreshAction
                objectName: root.objectName !== "" ? root.objectName + "_refresh" : ""
                visible: root.showRefreshIcon
                width: root.actionIconsWidth
                height: root.actionIconsHeight
                source: root.refreshIcon
                mouseItem.enabled: visible
                mouseItem.hoverEnabled: false

                Connections {
                    target: refreshAction.mouseItem
                    function onClicked() { root.refreshClicked() }
                }
            }

            VXIcon {
                id: deleteAction
                objectName: root.objectName !== "" ? root.objectName + "_delete" : ""
                visible: root.showDeleteIcon
                width: root.actionIconsWidth
                height: root.actionIconsHeight
                source: root.deleteIcon
                mouseItem.enabled: visible
                mouseItem.hoverEnabled: false

                Connections {
                    target: deleteAction.mouseItem
                    function onClicked() { root.deleteClicked() }
                }
            }
        }
    }

    VXDrag {
        id: dragSource
        dragItem: root
        dragMsg: root.buttonKey
        canDrag: root.canDrag
    }

    Item {
        id: menuAnchor
        width: 1
        height: 1
    }

    VXPopup {
        id: contextPopup
        objectName: root.objectName !== "" ? root.objectName + "_context_menu" : ""
        inputTargetItem: menuAnchor
        inputPlacement: "bottomLeft"
        inputOffsetV: 4
        implicitWidth: contextMenu.implicitWidth
        implicitHeight: contextMenu.implicitHeight
        background.color: "transparent"

        VXMenu {
            id: contextMenu
            objectName: root.objectName !== "" ? root.objectName + "_menu" : ""
            anchors.fill: parent
            color: Color.neutral.fill.c8
            inputPadding: 8
            inputMinWidth: root.inputContextMenuMinWidth
            inputItemHeight: root.inputContextMenuItemHeight
            inputIsSigClickedOnlyDiff: false
            inputOptions: root.menuOptions_
            onItemClicked: function(index, item) {
                contextPopup.close()
                root.contextMenuItemClicked(index, item, root.buttonKey)
            }
        }
    }
}
