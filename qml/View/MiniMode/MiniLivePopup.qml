import QtQuick
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import Theme
import Singleton
import VXBasicComponents
import VXSingleton

// The live targets of the mini-mode bar, in a card below the bar's live
// button: one row per target with its state and its Live/Stop button, or a
// hint to add a platform first. A window of its own that never takes the
// focus, so the bar stays the active window while it shows; the bar decides
// when it closes.
Window {
    id: root
    objectName: "popup_mini_live"

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var targets_: typeof liveVM !== "undefined" && liveVM ? liveVM.liveList : []
    readonly property int count_: targets_ ? targets_.length : 0
    // Room for the card's shadow on every side, where the display
    // composites; without a compositor the room would show black, and the
    // window is the card alone on an opaque ground.
    readonly property int margin_: VXDisplay.composited ? 40 : 0
    readonly property real cardWidth: 280
    readonly property real cardHeight: {
        if (count_ === 0)
            return 172
        let height = 32 + 24 * (count_ - 1)
        for (let i = 0; i < count_; ++i)
            height += targets_[i] && targets_[i].playing ? 42 : 28
        return height
    }
    readonly property alias card: card_
    readonly property alias placeTimer: placeTimer_
    property Item triggerItem_: null

    // Shows the card right-aligned with the trigger, 8 below it. The trigger's
    // window settles its own geometry first: the card is placed one turn of
    // the event loop after the show.
    function openBelow(triggerItem) {
        triggerItem_ = triggerItem
        show()
        placeTimer_.restart()
    }

    function place_() {
        if (!triggerItem_ || !visible)
            return
        const corner = triggerItem_.mapToGlobal(triggerItem_.width, triggerItem_.height)
        x = Math.round(corner.x) - cardWidth - margin_
        y = Math.round(corner.y) + 8 - margin_
    }

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    visible: false
    width: cardWidth + 2 * margin_
    height: cardHeight + 2 * margin_

    onVisibleChanged: if (!visible) placeTimer_.stop()

    Timer {
        id: placeTimer_
        interval: 0
        onTriggered: root.place_()
    }

    Rectangle {
        objectName: "popup_mini_live_ground"
        anchors.fill: parent
        visible: !VXDisplay.composited
        color: card_.color
    }

    VXShadowRectangle {
        id: card_
        objectName: "popup_mini_live_card"
        x: root.margin_
        y: root.margin_
        width: root.cardWidth
        height: root.cardHeight
        radius: 12
        color: Color.ext.popupPanelBg
        inputShadowColor: Color.ext.miniLivePopupShadowColor
        inputVerticalShadowOffset: Color.ext.miniLivePopupShadowVOffset
        inputShadowRadius: Color.ext.miniLivePopupShadowRadius

        Column {
            objectName: "column_mini_live_rows"
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 24
            visible: root.count_ > 0

            Repeater {
                model: root.targets_

                TargetRow {}
            }
        }

        Column {
            objectName: "comp_mini_live_empty"
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 12
            visible: root.count_ === 0

            VXIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96
                height: 72
                source: ThemeAsset.pick("image_picture_mini_mode_live_empty", "svg")
            }
            VXText {
                objectName: "text_mini_live_empty"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: Color.neutral.text.c3
                text: qsTranslate(root.tr_, "MiniLiveAddPlatformFirst")
            }
        }
    }

    // One live target: its round icon, name and, while it plays, the sound
    // badge and the streaming time; the button starts or stops it through
    // the output flow.
    component TargetRow: Item {
        id: row

        required property var modelData
        required property int index

        readonly property bool playing_: modelData.playing
        readonly property bool connecting_: modelData.connecting

        objectName: "comp_mini_live_row_" + index
        width: parent ? parent.width : 0
        height: playing_ ? 42 : 28

        Item {
            id: iconBox
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28

            Rectangle {
                objectName: row.objectName + "_ring"
                anchors.centerIn: parent
                width: 32
                height: 32
                radius: 16
                visible: row.playing_
                color: "transparent"
                border.width: 1.5
                border.color: Color.functional.danger.c2
            }
            MiniLiveWave {
                objectName: row.objectName + "_wave"
                anchors.centerIn: parent
                width: 32
                height: 32
                running: row.playing_ && root.visible
            }
            Image {
                id: platformIcon
                objectName: row.objectName + "_icon"
                anchors.fill: parent
                sourceSize: Qt.size(56, 56)
                source: row.modelData.platformIcon
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: platformIcon.width
                        height: platformIcon.height
                        radius: width / 2
                    }
                }

                SequentialAnimation on scale {
                    running: row.playing_ && root.visible
                    loops: Animation.Infinite
                    onRunningChanged: if (!running) platformIcon.scale = 1
                    NumberAnimation { to: 0.9; duration: 1500 }
                    NumberAnimation { to: 1; duration: 1500 }
                }
            }
        }

        Column {
            x: iconBox.width + 12
            anchors.verticalCenter: parent.verticalCenter
            width: toggle.x - x - 12
            spacing: 4

            VXText {
                objectName: row.objectName + "_name"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                inputStyleType: "Title3"
                text: row.modelData.name
            }
            Row {
                objectName: row.objectName + "_time"
                spacing: 4
                visible: row.playing_

                AnimatedImage {
                    objectName: row.objectName + "_badge"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    smooth: true
                    source: VXAppRes2.image_icon_mini_mode_sound_level_gif
                    playing: row.playing_ && root.visible
                }
                VXText {
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.NoWrap
                    inputStyleType: "Helper"
                    // The helper grey reads on the page grounds, not on the
                    // popup's lighter panel in the dark theme.
                    color: Color.neutral.text.c3
                    text: row.modelData.playTimeStr
                }
            }
        }

        Rectangle {
            id: toggle
            objectName: "btn_mini_live_toggle_" + row.index
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(60, (row.connecting_ ? loading.implicitWidth : label.implicitWidth) + 24)
            height: 28
            radius: 14
            enabled: !row.connecting_
            opacity: enabled ? 1 : 0.7
            // The fills that white text reads on; as the buttons, no change
            // on hover.
            color: row.playing_ ? Color.functional.danger.fill : Color.brand.fill

            Accessible.role: Accessible.Button
            Accessible.name: objectName

            // The two words are the same in every language.
            VXText {
                id: label
                objectName: toggle.objectName + "_text"
                anchors.centerIn: parent
                visible: !row.connecting_
                wrapMode: Text.NoWrap
                color: "#FFFFFF"
                text: row.playing_ ? "Stop" : "Live"
            }
            Row {
                id: loading
                objectName: toggle.objectName + "_loading"
                anchors.centerIn: parent
                visible: row.connecting_
                spacing: 4

                VXIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    inputIconSize: 14
                    source: VXAppRes2.image_icon_live_iconLineLoading_png
                    svgColor: "#FFFFFF"
                    RotationAnimator on rotation {
                        running: row.connecting_ && root.visible
                        from: 0
                        to: 360
                        duration: 1000
                        loops: Animation.Infinite
                    }
                }
                VXText {
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.NoWrap
                    color: "#FFFFFF"
                    text: qsTranslate(root.tr_, "Loading")
                }
            }
            MouseArea {
                id: toggleArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: outputFlowVM.toggleLive(row.index)
            }
        }
    }
}
