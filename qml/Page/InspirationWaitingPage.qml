import QtQuick
import Theme
import Singleton
import VXBasicComponents
import Creativity

// The assistant's second stage: shown while the script is being written.
// Leaving it does not cancel the request; its result still reaches the
// view model.
Item {
    id: root

    property var pageShell: null
    // How long the page waits for the generation's end before it gives up.
    property int fallbackInterval: 120000

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property alias fallbackTimer: fallback_

    // The page loaded next shows the toast: this one is being destroyed.
    function failBack_() {
        if (!pageShell)
            return
        pageShell.pendingErrorToast = "AIModelGenerationFailed"
        fallback_.stop()
        pageShell.goToStage(pageShell.failureReturnsToResult ? pageShell.stageResult : pageShell.stageSelect)
    }

    objectName: "page_inspiration_waiting"

    Component.onCompleted: fallback_.start()

    Timer {
        id: fallback_
        interval: root.fallbackInterval
        repeat: false
        onTriggered: {
            console.warn("[InspirationWaitingPage] generationFinished timeout, fallback to select")
            root.failBack_()
        }
    }

    Connections {
        target: inspirationSceneVM

        function onGenerationFinished(success, error) {
            fallback_.stop()
            if (success) {
                if (root.pageShell)
                    root.pageShell.goToStage(root.pageShell.stageResult)
                return
            }
            console.warn("[InspirationWaitingPage] generation failed: " + error)
            root.failBack_()
        }
    }

    InspirationPageHeader {
        objectName: "comp_inspiration_waiting_header"
        onOutputBackClicked: {
            fallback_.stop()
            if (root.pageShell)
                root.pageShell.goToStage(root.pageShell.stageSelect)
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 0

        AnimatedImage {
            objectName: "img_inspiration_waiting_sparkle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 150
            height: 150
            cache: false
            // An animation is decoded at its own size: AnimatedImage takes
            // no source size here.
            source: ThemeAsset.pick("image_picture_creativity_inspiration_script_gen_loading_sparkle", "gif")
        }

        Item { width: 1; height: 24 }

        VXText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTranslate(root.tr_, "InspirationFlashing")
            inputStyleType: "Title2"
            color: Color.neutral.text.c1
            wrapMode: Text.NoWrap
        }

        Item { width: 1; height: 12 }

        VXText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTranslate(root.tr_, "OrganizingStoryboardTips")
            inputStyleType: "SubCaption"
            color: Color.neutral.text.c2
            wrapMode: Text.NoWrap
        }

        Item { width: 1; height: 24 }

        AnimatedImage {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 50
            height: 10
            source: VXAppRes2.image_picture_creativity_inspiration_script_gen_loading_dots_gif
        }
    }
}
