import QtQuick
import Theme
import VXSingleton
import VXBasicComponents
import VXCombinationComponents
import DeviceList

// The mini-mode window's strip of online cameras: a click makes a camera the
// controlled one, a drag reorders them. At most five cards show at once;
// more scroll, with chevrons on faded ends, and a dragged card scrolls the
// strip when held near an end. The strip keeps its own copy of the records,
// so that a drag moves cards in place, and hides itself while no camera is
// online.
Item {
    id: root
    objectName: "comp_mini_device_strip"

    readonly property var sourceData_: typeof videoDeviceVM !== "undefined" && videoDeviceVM
                                       ? videoDeviceVM.deviceGroupData : []
    readonly property string controlledKey_: typeof videoDeviceVM !== "undefined" && videoDeviceVM
                                             ? videoDeviceVM.controlledDeviceKey : ""
    readonly property string dragKey_: "mini-device-reorder"
    readonly property alias cardModel: cardModel_
    readonly property alias listView: list_
    property string lastDataJson_: ""
    property bool dragging_: false
    property bool pendingSync_: false
    property Item draggingCard_: null

    readonly property real cardSize_: 80
    readonly property real spacing_: 16
    readonly property real maxListWidth_: 5 * cardSize_ + 4 * spacing_
    readonly property real pageStep_: 4 * cardSize_ + 4 * spacing_
    readonly property real edgeZone_: 64
    readonly property real cardsWidth_: cardModel_.count > 0
                                        ? cardModel_.count * cardSize_ + (cardModel_.count - 1) * spacing_ : 0
    readonly property bool overflowing_: cardsWidth_ > maxListWidth_
    readonly property real leadingMargin_: overflowing_ ? spacing_ : 0
    readonly property real minContentX_: list_.originX - leadingMargin_
    readonly property real maxContentX_: list_.originX + Math.max(0, cardsWidth_ - list_.width)
    readonly property bool atStart_: list_.contentX <= minContentX_ + 0.5
    readonly property bool atEnd_: list_.contentX >= maxContentX_ - 0.5

    function clampX_(x) {
        return Math.max(minContentX_, Math.min(maxContentX_, x))
    }

    function syncModel_() {
        if (dragging_) {
            pendingSync_ = true
            return
        }
        const data = sourceData_ || []
        const records = []
        for (let i = 0; i < data.length; ++i) {
            const r = data[i] || {}
            if (r.isOffline === true)
                continue
            records.push({
                buttonKey: r.buttonKey !== undefined ? String(r.buttonKey) : "",
                bgImageSource: r.bgImageSource !== undefined ? String(r.bgImageSource) : "",
                bottomTagText: r.bottomTagText !== undefined ? String(r.bottomTagText) : ""
            })
        }
        const json = JSON.stringify(records)
        if (json === lastDataJson_)
            return
        lastDataJson_ = json
        // The scroll position survives the rebuild; a list at its start
        // stays there, where the first card keeps its place.
        const keptX = list_.contentX
        const wasAtStart = atStart_
        cardModel_.clear()
        for (const record of records)
            cardModel_.append(record)
        list_.forceLayout()
        list_.contentX = wasAtStart ? minContentX_ : clampX_(keptX)
    }

    function moveCard_(from, to) {
        if (from < 0 || to < 0 || from === to || from >= cardModel_.count || to >= cardModel_.count)
            return
        cardModel_.move(from, to, 1)
    }

    // As in the grid: a card goes to the cell whose place in the list it is
    // over, not to one that slides under it after a move.
    function cardOver_(from, to, scenePoint) {
        const at = list_.contentItem.mapFromItem(null, scenePoint.x, scenePoint.y)
        if (Math.floor(at.x / (cardSize_ + spacing_)) === to)
            moveCard_(from, to)
    }

    function commitDrag_(cell) {
        dragging_ = false
        draggingCard_ = null
        const movingKey = cardModel_.get(cell.index).buttonKey
        const referenceKey = cell.index + 1 < cardModel_.count ? cardModel_.get(cell.index + 1).buttonKey : ""
        console.info("[MiniDeviceStrip] reorder commit:", movingKey, "before",
                     referenceKey !== "" ? referenceKey : "<end>")
        videoDeviceVM.moveDeviceBefore(movingKey, referenceKey)
        if (pendingSync_) {
            pendingSync_ = false
            lastDataJson_ = ""
            syncModel_()
        }
    }

    function page_(direction) {
        scrollAnimation_.stop()
        scrollAnimation_.to = clampX_(list_.contentX + direction * pageStep_)
        scrollAnimation_.start()
    }

    // Near an end of the list, a dragged card moves the content by 8 px a
    // step; the target cell follows the pointer's next movement.
    function edgeScrollStep_() {
        if (!draggingCard_)
            return
        const centre = list_.mapFromItem(draggingCard_, draggingCard_.width / 2, draggingCard_.height / 2).x
        if (centre < edgeZone_)
            list_.contentX = clampX_(list_.contentX - 8)
        else if (centre > list_.width - edgeZone_)
            list_.contentX = clampX_(list_.contentX + 8)
    }

    onSourceData_Changed: syncModel_()
    Component.onCompleted: syncModel_()

    visible: cardModel_.count > 0
    implicitWidth: list_.width - (overflowing_ ? spacing_ : 0)
    implicitHeight: cardSize_

    ListModel {
        id: cardModel_
    }

    ListView {
        id: list_
        objectName: "list_mini_device"
        x: root.overflowing_ ? -root.spacing_ : 0
        width: Math.min(root.cardsWidth_, root.maxListWidth_)
        height: root.cardSize_
        orientation: ListView.Horizontal
        spacing: root.spacing_
        leftMargin: root.leadingMargin_
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: !root.dragging_
        // A dragged card's cell is never destroyed by scrolling.
        cacheBuffer: 4096
        model: cardModel_

        move: Transition {
            NumberAnimation { properties: "x"; duration: 150; easing.type: Easing.OutQuad }
        }
        moveDisplaced: Transition {
            NumberAnimation { properties: "x"; duration: 150; easing.type: Easing.OutQuad }
        }

        delegate: DeviceDragCell {
            id: cell_

            required property string buttonKey
            required property string bgImageSource
            required property string bottomTagText

            width: root.cardSize_
            height: root.cardSize_
            owner: root
            dragKey: root.dragKey_
            onLiftStarted: {
                root.dragging_ = true
                root.draggingCard_ = cell_.lift
            }
            onCardEntered: (fromIndex, scenePoint) => root.cardOver_(fromIndex, cell_.index, scenePoint)
            onLiftEnded: root.commitDrag_(cell_)

            VXLabeledButton {
                buttonKey: cell_.buttonKey
                objectName: "btn_mini_device_" + buttonKey
                width: root.cardSize_
                height: root.cardSize_
                checkable: false
                checked: root.controlledKey_ === buttonKey
                bgImageSource: cell_.bgImageSource
                bottomTagText: cell_.bottomTagText
                inputIconSize: root.cardSize_
                unselectedBackgroundColor: "#FFFFFF"
                disabledBackgroundColor: "#FFFFFF"
                inputUnselectedBorderWidth: 1
                inputUnselectedBorderColor: Color.neutral.border.c4
                onItemClicked: videoDeviceVM.changeControlledDeviceKey(buttonKey)
            }
        }
    }

    NumberAnimation {
        id: scrollAnimation_
        objectName: "anim_mini_device_scroll"
        target: list_
        property: "contentX"
        duration: 200
        easing.type: Easing.OutQuad
    }

    Timer {
        id: edgeTimer_
        objectName: "timer_mini_device_edge_scroll"
        interval: 16
        repeat: true
        running: root.overflowing_ && root.dragging_
        onTriggered: root.edgeScrollStep_()
    }

    // The faded ends with their chevrons, each hidden at its own end of the
    // content and while a card is dragged.
    Repeater {
        model: [
            { side: "prev", direction: -1 },
            { side: "next", direction: 1 }
        ]

        delegate: Item {
            id: edge_
            required property var modelData
            readonly property bool leading_: modelData.direction < 0

            objectName: "mask_mini_device_" + modelData.side
            x: leading_ ? list_.x : list_.x + list_.width - width
            y: (root.height - height) / 2
            width: root.edgeZone_
            height: 100
            visible: root.overflowing_ && !root.dragging_ && !(leading_ ? root.atStart_ : root.atEnd_)

            // Transparent on the content side, the strip's ground at the edge;
            // the leading mask is the trailing one turned round.
            Rectangle {
                id: fade_
                readonly property color ground_: Color.neutral.fill.c10
                function shade_(alpha) { return Qt.rgba(ground_.r, ground_.g, ground_.b, alpha) }
                anchors.fill: parent
                rotation: edge_.leading_ ? 180 : 0
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: fade_.shade_(0) }
                    GradientStop { position: 0.2182; color: fade_.shade_(0.42) }
                    GradientStop { position: 0.4155; color: fade_.shade_(0.67) }
                    GradientStop { position: 0.4966; color: fade_.shade_(0.75) }
                    GradientStop { position: 0.6172; color: fade_.shade_(0.85) }
                    GradientStop { position: 0.7224; color: fade_.shade_(0.92) }
                    GradientStop { position: 0.8036; color: fade_.shade_(0.97) }
                    GradientStop { position: 1.0; color: fade_.shade_(1) }
                }
            }

            Rectangle {
                objectName: "btn_mini_device_page_" + edge_.modelData.side
                x: edge_.leading_ ? 12 : parent.width - width - 12
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                radius: 10
                color: Color.neutral.fill.c7
                Accessible.role: Accessible.Button
                Accessible.name: objectName

                VXIcon {
                    anchors.centerIn: parent
                    inputIconSize: 12
                    rotation: edge_.leading_ ? 180 : 0
                    source: VXFwRes.image_icon_arrow_right_svg
                    svgColor: Color.neutral.fill.c3
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.page_(edge_.modelData.direction)
                }
            }
        }
    }
}
