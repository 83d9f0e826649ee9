import QtQuick
import QtQuick.Controls as QQC
import Theme
import Singleton

// The script assistant: one shell over its three stages (selection,
// waiting, result), each a page of its own made anew on every change.
Item {
    id: root

    readonly property int stageSelect: 0
    readonly property int stageWaiting: 1
    readonly property int stageResult: 2

    property int currentStage: stageSelect
    // The key of a toast the next stage page shows.
    property string pendingErrorToast: ""
    // Where a failed generation returns to: the result after a regeneration.
    property bool failureReturnsToResult: false

    readonly property alias stageItem: stageLoader_.item
    readonly property real devicePixelRatio_: typeof VXGlobalSignalSlot !== "undefined" && VXGlobalSignalSlot
                                              ? VXGlobalSignalSlot.devicePixelRatio : 1

    function goToStage(stage) {
        currentStage = stage
    }

    function popToCreativityPage() {
        const stack = QQC.StackView.view
        if (stack && stack.depth > 1)
            stack.pop()
    }

    // Reaches the page after its own completion handler has run.
    function bindStageItem(item) {
        if (item && item.hasOwnProperty("pageShell"))
            item.pageShell = root
    }

    objectName: "page_inspiration"

    Image {
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        // The light wash would turn the half transparent dark panel grey.
        source: ThemeAsset.pick("image_background_bg_inspiration_scene", "png")
        sourceSize: Qt.size(width * root.devicePixelRatio_, height * root.devicePixelRatio_)
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.rightMargin: 8
        anchors.bottomMargin: 8
        radius: 12
        color: Qt.rgba(Color.neutral.fill.c10.r, Color.neutral.fill.c10.g, Color.neutral.fill.c10.b,
                       Color.neutral.fill.c10.a * 0.5)
        clip: true

        Loader {
            id: stageLoader_
            anchors.fill: parent
            source: root.currentStage === root.stageWaiting ? "InspirationWaitingPage.qml"
                    : root.currentStage === root.stageResult ? "InspirationResultPage.qml"
                    : "InspirationSelectPage.qml"
            onLoaded: root.bindStageItem(item)
        }
    }
}
