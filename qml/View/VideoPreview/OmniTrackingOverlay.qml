import QtQuick
import Theme
import "PreviewGeometry.js" as PreviewGeometry

// Object tracking over the picture: the user draws the target's box while
// `selectionActive`, and the device's tracking result is drawn while
// `trackingResultVisible`. A drawn box too small to be a target counts as a
// click, passed on through `clickedThrough`.
Item {
    id: root
    objectName: "comp_omni_tracking_overlay"

    property bool selectionActive: false
    property bool trackingResultVisible: false
    property bool trackingLost: false
    property int trackingTimeoutMs: 1000

    signal confirmed(real nx, real ny, real nw, real nh)
    signal clickedThrough(real gx, real gy)

    // The last result and whether it is still fresh.
    property rect result_: Qt.rect(0, 0, 0, 0)
    property string resultId_: ""
    property real resultConf_: 0
    property bool resultFresh_: false
    // The box being drawn, in pixels; empty while nothing is drawn.
    property rect drawn_: Qt.rect(0, 0, 0, 0)
    property bool drawing_: false
    property point start_: Qt.point(0, 0)

    readonly property alias staleTimer_: staleTimer_
    readonly property alias resultBox_: resultBox_

    readonly property bool releaseMode_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         && cppGlobalViewModel.isReleaseModeFromFile

    function updateTrackingResult(nx, ny, nw, nh, itemId, conf) {
        result_ = Qt.rect(nx, ny, nw, nh)
        resultId_ = String(itemId)
        resultConf_ = conf
        resultFresh_ = true
        showResult_()
        staleTimer_.restart()
    }

    function clearBox_() {
        drawing_ = false
        drawn_ = Qt.rect(0, 0, 0, 0)
    }

    visible: selectionActive || trackingResultVisible
    clip: true

    // Fresh data or a lost target keep the box; stale data fades it out.
    function showResult_() {
        if (resultFresh_ || trackingLost) {
            fadeOut_.stop()
            resultBox_.opacity = 1
        } else {
            fadeOut_.restart()
        }
    }

    onSelectionActiveChanged: clearBox_()
    onResultFresh_Changed: showResult_()
    onTrackingLostChanged: showResult_()

    Timer {
        id: staleTimer_
        interval: root.trackingTimeoutMs
        onTriggered: root.resultFresh_ = false
    }

    // The tracking result: drawn, never taking the mouse.
    Item {
        id: resultLayer_
        anchors.fill: parent
        visible: root.trackingResultVisible

        Rectangle {
            id: resultBox_
            objectName: "comp_omni_tracking_result"
            x: root.result_.x * root.width
            y: root.result_.y * root.height
            width: root.result_.width * root.width
            height: root.result_.height * root.height
            color: "transparent"
            border.width: 1.5
            border.color: root.trackingLost ? "#FF3333" : "#39FF14"
            opacity: 0
        }

        NumberAnimation {
            id: fadeOut_
            target: resultBox_
            property: "opacity"
            to: 0
            duration: 300
            easing.type: Easing.OutCubic
        }

        Rectangle {
            visible: !root.releaseMode_
            x: resultBox_.x
            y: Math.max(0, resultBox_.y - height - 2)
            width: label_.implicitWidth + 6
            height: label_.implicitHeight + 2
            color: Qt.rgba(0, 0, 0, 0.55)
            opacity: resultBox_.opacity

            Text {
                id: label_
                objectName: "text_omni_tracking_label"
                anchors.centerIn: parent
                color: "white"
                font.pixelSize: 11
                text: "id:" + root.resultId_ + "_conf:" + root.resultConf_.toFixed(2)
            }
        }
    }

    // Selection frame around the whole overlay with its eight handles.
    Rectangle {
        anchors.fill: parent
        visible: root.selectionActive
        color: "transparent"
        border.width: 1
        border.color: "#0096FF"

        Repeater {
            model: [[0, 0], [0.5, 0], [1, 0], [0, 0.5], [1, 0.5], [0, 1], [0.5, 1], [1, 1]]
            delegate: Rectangle {
                required property var modelData
                x: modelData[0] * root.width - width / 2
                y: modelData[1] * root.height - height / 2
                width: 8
                height: 8
                color: "white"
                border.width: 1
                border.color: "#009CFC"
            }
        }
    }

    // The box being drawn.
    Rectangle {
        objectName: "comp_omni_tracking_box"
        visible: root.drawing_
        x: root.drawn_.x
        y: root.drawn_.y
        width: root.drawn_.width
        height: root.drawn_.height
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.7)

        Repeater {
            model: [[0, 0], [1, 0], [0, 1], [1, 1]]
            delegate: Rectangle {
                required property var modelData
                x: modelData[0] * root.drawn_.width - width / 2
                y: modelData[1] * root.drawn_.height - height / 2
                width: 10
                height: 10
                color: "#009CFC"
            }
        }
    }

    MouseArea {
        objectName: "comp_omni_tracking_input"
        anchors.fill: parent
        cursorShape: Qt.CrossCursor
        preventStealing: true

        function spanTo_(mouse) {
            const x = PreviewGeometry.clamp(mouse.x, 0, root.width)
            const y = PreviewGeometry.clamp(mouse.y, 0, root.height)
            const box = PreviewGeometry.spannedBox(root.start_.x, root.start_.y, x, y)
            root.drawn_ = Qt.rect(box.x, box.y, box.width, box.height)
            return box
        }

        onPressed: mouse => {
            root.start_ = Qt.point(mouse.x, mouse.y)
            root.drawn_ = Qt.rect(mouse.x, mouse.y, 0, 0)
            root.drawing_ = true
        }
        onPositionChanged: mouse => {
            if (root.drawing_)
                spanTo_(mouse)
        }
        onReleased: mouse => {
            if (!root.drawing_)
                return
            // A plain copy: the property's value is cleared next.
            const box = spanTo_(mouse)
            root.clearBox_()
            if (PreviewGeometry.boxIsClick(box)) {
                const global = mapToGlobal(mouse.x, mouse.y)
                root.clickedThrough(global.x, global.y)
                return
            }
            root.confirmed(box.x / root.width, box.y / root.height, box.width / root.width, box.height / root.height)
            root.selectionActive = false
        }
        onCanceled: root.clearBox_()
    }
}
