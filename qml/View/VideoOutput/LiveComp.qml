import QtQuick
import Qt5Compat.GraphicalEffects
import Theme
import VXSingleton
import Singleton
import VXBasicComponents

// The Live tab: a card per live target with its Live/Stop button, and the
// tile that adds a target (up to four) or shows the sign-in that waits. The
// cards' buttons go through the output flow; adding goes through the
// platform chooser and the RTMP form, which the live list also opens for
// editing through openCustom.
Item {
    id: root
    objectName: "comp_live"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_
    readonly property var targets_: liveVM.liveList
    readonly property int count_: targets_ ? targets_.length : 0
    readonly property bool addShown_: count_ < 4
    readonly property alias chooser: chooser_
    readonly property alias editDialog: editDialog_
    readonly property alias moreMenu: moreMenu_
    readonly property alias removeDialog: removeDialog_

    readonly property real tileWidth_: 188
    readonly property real tileHeight_: 168

    // What of the target's stored address and key must be typed again.
    function unreadablePartOf_(id) {
        for (let i = 0; i < count_; ++i) {
            if (targets_[i].id === id)
                return targets_[i].unreadablePart
        }
        return ""
    }

    // The live list's way to the form: a new custom or listed-platform
    // target, or a target to edit.
    function openCustom(id, name, url, key, iconName, platformTitleKey) {
        chooser_.close()
        editDialog_.customID = id
        editDialog_.unreadablePart = unreadablePartOf_(id)
        editDialog_.nameItem.text = name
        editDialog_.urlItem.text = url
        editDialog_.keyItem.text = key
        editDialog_.selectedIcon = iconName ? iconName : "customized"
        editDialog_.platformTitleKey = platformTitleKey ? platformTitleKey : ""
        editDialog_.open()
    }

    Component.onCompleted: liveVM.setLiveItem(root)

    Flickable {
        id: flick
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, tiles.height + 32)

        Flow {
            id: tiles
            objectName: "flow_live_tiles"
            // Alone, the add tile is centred; with targets the tiles wrap
            // across the panel.
            width: root.count_ === 0 ? root.tileWidth_ : Math.max(root.tileWidth_, flick.width - 32)
            x: root.count_ === 0 ? (flick.width - width) / 2 : 16
            y: height + 32 <= flick.height ? (flick.height - height) / 2 : 16
            spacing: 16

            Repeater {
                model: root.targets_

                LiveCard {}
            }

            Loader {
                objectName: "loader_live_add_tile"
                active: root.addShown_
                visible: active
                width: root.tileWidth_
                height: root.tileHeight_
                sourceComponent: liveVM.isWaitingAuth ? waitingTile : addTile
            }
        }
    }

    Component {
        id: addTile

        Rectangle {
            objectName: "btn_live_add_platform"
            radius: 8
            color: addArea.containsMouse ? Color.brand.light_hover : Color.brand.light

            Accessible.role: Accessible.Button
            Accessible.name: objectName

            Image {
                anchors.centerIn: parent
                width: 32
                height: 32
                source: VXFwRes.image_icon_add_blue_png
            }
            MouseArea {
                id: addArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: chooser_.open()
            }
        }
    }

    Component {
        id: waitingTile

        Rectangle {
            objectName: "comp_live_waiting_auth"
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: Color.neutral.border.c4

            Column {
                anchors.centerIn: parent
                width: 156
                spacing: 0

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32
                    height: 32
                    source: VXAppRes2.image_icon_live_iconLineLoading_png
                    RotationAnimator on rotation {
                        from: 0
                        to: 360
                        duration: 1000
                        loops: Animation.Infinite
                    }
                }
                Item { width: 1; height: 8 }
                VXText {
                    objectName: "text_live_waiting_auth"
                    width: parent.width
                    font.pixelSize: 12
                    text: qsTranslate(root.tr_, "WaitToAuthorize").arg(liveVM.pendingAuthPlatform)
                }
                Item { width: 1; height: 22 }
                VXButton {
                    objectName: "btn_live_cancel_auth"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 80
                    height: 32
                    inputType: "default"
                    inputTextType: "Body"
                    inputText: qsTranslate(root.tr_, "Cancel")
                    onClicked: liveVM.cancelPendingAuth()
                }
            }
        }
    }

    // The menu of one card: edit (custom targets only) and remove.
    VXPopup {
        id: moreMenu_
        objectName: "popup_live_more"

        property int targetId: -1
        property string targetPlatform: ""

        function openFor(button, id, platform) {
            targetId = id
            targetPlatform = platform
            inputTargetItem = button
            open()
        }

        width: 136
        height: menuColumn.implicitHeight + 2 * padding
        inputPlacement: "bottomRight"
        inputOffsetV: 10

        Column {
            id: menuColumn
            x: moreMenu_.padding
            y: moreMenu_.padding
            width: moreMenu_.width - 2 * moreMenu_.padding

            VXComboBoxItem {
                objectName: "comboboxitem_live_edit"
                enabled: moreMenu_.targetPlatform === "Customized"
                icon.source: VXAppRes2.image_icon_live_icon_line_edit_svg
                icon.svgColor: enabled ? Color.neutral.fill.c2 : Color.neutral.fill.c5
                text.text: qsTranslate(root.tr_, "EditText")
                text.color: enabled ? Color.neutral.text.c2 : Color.neutral.text.c6
                onClicked: {
                    moreMenu_.close()
                    liveVM.editLive(moreMenu_.targetId)
                }
            }
            VXComboBoxItem {
                objectName: "comboboxitem_live_remove"
                icon.source: VXAppRes2.image_icon_preview_remove_line_svg
                text.text: qsTranslate(root.tr_, "RemoveText")
                text.color: Color.functional.danger.text
                onClicked: removeDialog_.open()
            }
        }
    }

    VXSimpleDialog {
        id: removeDialog_
        objectName: "dialog_live_delete_confirm"
        inputTextIcon: VXFwRes.image_icon_warning_warning_svg
        inputContent: qsTranslate(root.tr_, "RemoveLiveText")
        onOutputConfirmed: {
            moreMenu_.close()
            liveVM.removeLive(moreMenu_.targetId)
        }
    }

    AddLivePlatformDlg {
        id: chooser_
        width: 600
        anchors.centerIn: parent
    }

    CustomizedLiveEditDlg {
        id: editDialog_
        anchors.centerIn: parent
    }

    // One target: its icon, name and streaming time, the menu button and the
    // Live/Stop button; idle, connecting or playing.
    component LiveCard: Rectangle {
        id: card

        required property var modelData
        required property int index

        readonly property bool playing_: modelData.playing
        readonly property bool connecting_: modelData.connecting

        objectName: "comp_live_card_" + index
        width: root.tileWidth_
        height: root.tileHeight_
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Color.neutral.border.c4

        Item {
            id: iconBox
            x: 16
            y: 16
            width: 24
            height: 24

            Rectangle {
                objectName: card.objectName + "_ring"
                anchors.centerIn: parent
                width: 30
                height: 30
                radius: 15
                visible: card.playing_
                color: "transparent"
                border.width: 1.5
                border.color: Color.functional.danger.c2
            }
            Rectangle {
                id: pulse
                anchors.centerIn: parent
                width: 30
                height: 30
                radius: 15
                visible: card.playing_
                color: "transparent"
                border.width: 1.5
                border.color: Color.functional.danger.c2
                opacity: 0

                SequentialAnimation {
                    running: card.playing_
                    loops: Animation.Infinite
                    ParallelAnimation {
                        NumberAnimation { target: pulse; property: "scale"; from: 1; to: 1.5; duration: 2000 }
                        NumberAnimation { target: pulse; property: "opacity"; from: 0.6; to: 0; duration: 2000 }
                    }
                    PauseAnimation { duration: 1000 }
                }
            }
            Image {
                id: platformIcon
                objectName: card.objectName + "_icon"
                anchors.fill: parent
                sourceSize: Qt.size(48, 48)
                source: card.modelData.platformIcon
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: platformIcon.width
                        height: platformIcon.height
                        radius: width / 2
                    }
                }

                SequentialAnimation on scale {
                    running: card.playing_
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.9; duration: 1500 }
                    NumberAnimation { to: 1; duration: 1500 }
                }
            }
        }

        Item {
            id: moreButton
            objectName: "btn_live_more_" + card.index
            x: card.width - 12 - width
            y: 16
            width: 24
            height: 24

            Accessible.role: Accessible.Button
            Accessible.name: objectName

            VXIcon {
                anchors.fill: parent
                inputIconSize: 24
                opacity: card.playing_ ? 0.4 : 1
                source: VXAppRes2.image_icon_preview_more_svg
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: card.playing_ ? Qt.ForbiddenCursor : Qt.PointingHandCursor
                onClicked: {
                    if (!card.playing_)
                        moreMenu_.openFor(moreButton, card.modelData.id, card.modelData.platform)
                }
            }
        }

        VXText {
            objectName: card.objectName + "_name"
            x: 16
            y: iconBox.y + iconBox.height + 12
            width: card.width - 32
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            inputStyleType: "Title3"
            text: card.modelData.name
        }

        // Its stored address or key did not open here: the form asks for
        // it again.
        VXText {
            objectName: card.objectName + "_unreadable"
            x: 16
            y: iconBox.y + iconBox.height + 12 + 22 + 4
            width: card.width - 32
            visible: !card.playing_ && card.modelData.unreadablePart !== ""
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            inputStyleType: "Helper"
            color: Color.functional.danger.text
            text: qsTranslate(root.tr_, card.modelData.unreadablePart === "address" ? "LiveUrlUnreadableText"
                                                                                      : "LiveKeyUnreadableText")
        }

        Row {
            objectName: card.objectName + "_time"
            x: 16
            y: iconBox.y + iconBox.height + 12 + 22 + 4
            spacing: 4
            visible: card.playing_

            // Three bars swinging like a level meter.
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: 3
                color: Color.functional.danger.c2

                // Placed by hand, not by a row, which would lay the bars out
                // again on every frame of their swing.
                Item {
                    anchors.centerIn: parent
                    width: 10
                    height: 8
                    Repeater {
                        model: [{ start: 4, swing: 500 }, { start: 8, swing: 600 }, { start: 6, swing: 700 }]

                        Rectangle {
                            id: bar
                            required property var modelData
                            required property int index
                            x: index * 4
                            anchors.bottom: parent ? parent.bottom : undefined
                            width: 2
                            height: modelData.start
                            radius: 1
                            color: "#FFFFFF"

                            SequentialAnimation on height {
                                running: card.playing_
                                loops: Animation.Infinite
                                NumberAnimation { to: 8; duration: bar.modelData.swing }
                                NumberAnimation { to: 2; duration: bar.modelData.swing }
                            }
                        }
                    }
                }
            }
            VXText {
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.NoWrap
                inputStyleType: "Helper"
                text: card.modelData.playTimeStr
            }
        }

        Rectangle {
            id: toggle
            objectName: "btn_live_toggle_" + card.index
            x: 1
            y: card.height - 1 - height
            width: card.width - 2
            height: 43
            radius: 8
            color: card.connecting_ || card.playing_ ? Color.functional.danger.c7 : Color.brand.light

            Accessible.role: Accessible.Button
            Accessible.name: objectName

            // Square upper corners.
            Rectangle {
                width: parent.width
                height: parent.radius
                color: parent.color
            }

            VXText {
                objectName: toggle.objectName + "_text"
                anchors.centerIn: parent
                visible: !card.connecting_
                wrapMode: Text.NoWrap
                inputStyleType: "Title3"
                color: card.playing_ ? Color.functional.danger.text : Color.brand.text
                text: card.playing_ ? "Stop" : "Live"
            }
            Row {
                objectName: toggle.objectName + "_loading"
                anchors.centerIn: parent
                visible: card.connecting_
                spacing: 4

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    source: VXAppRes2.image_icon_live_iconRedLoading_png
                    RotationAnimator on rotation {
                        running: card.connecting_
                        from: 0
                        to: 360
                        duration: 1000
                        loops: Animation.Infinite
                    }
                }
                VXText {
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.NoWrap
                    color: Color.functional.danger.text
                    text: qsTranslate(root.tr_, "Loading")
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !card.connecting_
                cursorShape: Qt.PointingHandCursor
                onClicked: outputFlowVM.toggleLive(card.index)
            }
        }
    }
}
