import QtQuick
import QtQuick.Dialogs
import QtCore
import Theme
import Singleton
import VXBasicComponents
import Creativity

// The assistant's third stage: the script in six tabs, to read, edit per
// tab, copy, regenerate and save as Markdown or PDF.
Item {
    id: root

    property var pageShell: null
    property int activeTabIndex: 0

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var tabKeys_: ["Summary", "Story", "Structure", "InspirationSceneTab",
                                     "InspirationScriptTab", "Storyboard"]
    readonly property alias saveDialog: saveDialog_

    function showToast_(type, key) {
        toast_.inputType = type
        toast_.intputText = qsTranslate(root.tr_, key)
        toast_.open()
    }

    function showPendingToast_() {
        if (!pageShell || pageShell.pendingErrorToast === "")
            return
        showToast_("Error", "AIModelGenerationFailed")
        pageShell.pendingErrorToast = ""
    }

    // The half-edited text stays as the draft of the tab left.
    function switchTab(index) {
        if (index === activeTabIndex)
            return
        inspirationSceneVM.setTabDraft(activeTabIndex, content_.inputText)
        activeTabIndex = index
        content_.inputText = inspirationSceneVM.tabContentForIndex(index)
        content_.isEditing = false
    }

    // Again the call comes first: the stage change destroys this page.
    function regenerate() {
        if (!pageShell)
            return
        pageShell.failureReturnsToResult = true
        inspirationSceneVM.regenerateScript()
        pageShell.goToStage(pageShell.stageWaiting)
    }

    function openSaveDialog(markdown) {
        const suffix = markdown ? "md" : "pdf"
        saveDialog_.markdown = markdown
        saveDialog_.nameFilters = [markdown ? "Markdown (*.md)" : "PDF (*.pdf)"]
        saveDialog_.defaultSuffix = suffix
        saveDialog_.selectedFile = StandardPaths.writableLocation(StandardPaths.DocumentsLocation) + "/"
                + inspirationSceneVM.exportFileBaseName() + "." + suffix
        saveDialog_.open()
    }

    objectName: "page_inspiration_result"

    onPageShellChanged: showPendingToast_()

    Connections {
        target: inspirationSceneVM

        function onScriptResultChanged() {
            content_.inputText = inspirationSceneVM.tabContentForIndex(root.activeTabIndex)
        }
        function onExportFailed(errorType) {
            root.showToast_("Error", errorType === "NotEnoughDiskSpace" ? "NotEnoughDiskSpace" : "PermissionDenied")
        }
    }

    VXMessage {
        id: toast_
        objectName: "toast_inspiration_result"
        inputType: "Error"
    }

    FileDialog {
        id: saveDialog_
        property bool markdown: true
        objectName: "dialog_inspiration_save"
        fileMode: FileDialog.SaveFile
        onAccepted: {
            if (markdown)
                inspirationSceneVM.exportMarkdown(selectedFile)
            else
                inspirationSceneVM.exportPdf(selectedFile)
        }
    }

    InspirationResultHeader {
        id: header_
        objectName: "comp_inspiration_result_header"
        onOutputBackClicked: {
            if (root.pageShell)
                root.pageShell.goToStage(root.pageShell.stageSelect)
        }
        onOutputRegenerateClicked: root.regenerate()
        onOutputSaveMarkdownClicked: root.openSaveDialog(true)
        onOutputSavePdfClicked: root.openSaveDialog(false)
    }

    Column {
        id: upper_
        anchors.top: header_.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        spacing: 0

        Item {
            width: 1
            height: 24
            visible: card_.visible
        }

        InspirationResultSceneCard {
            id: card_
            objectName: "comp_inspiration_result_scene_card"
            visible: inspirationSceneVM.resultIsCustom || inspirationSceneVM.resultCardTitle !== ""
            inputCardTitle: inspirationSceneVM.resultCardTitle
            inputCardSubtitle: inspirationSceneVM.resultCardSubtitle
            inputCardDesc: inspirationSceneVM.resultCardDesc
            inputIconSource: inspirationSceneVM.resultCardIconAsset
            inputIconColor: inspirationSceneVM.resultCardIconColor
            inputCardGradientColor: inspirationSceneVM.resultCardGradientColor
            inputTitleUnderlineColor: inspirationSceneVM.resultCardTitleUnderlineColor
        }

        Item { width: 1; height: 20 }

        Row {
            spacing: 8

            Repeater {
                model: root.tabKeys_

                InspirationResultTabChip {
                    required property string modelData
                    required property int index

                    objectName: "comp_inspiration_result_tab_chip_" + index
                    inputLabel: qsTranslate(root.tr_, modelData)
                    inputIsSelected: index === root.activeTabIndex
                    onOutputClicked: root.switchTab(index)
                }
            }
        }
    }

    InspirationGradientBorderInput {
        id: content_
        objectName: "input_inspiration_result_content"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        y: upper_.y + upper_.height + 12
        height: Math.max(130, root.height - 24 - y)
        inputReadOnly: true
        inputMarkdownEnabled: true
        inputShowCopyButton: true
        inputShowEditButton: true
        inputTextStyleType: "Body"
        inputText: inspirationSceneVM.tabContentForIndex(0)
        onOutputCopyClicked: {
            inspirationSceneVM.copyToClipboard(content_.inputText)
            root.showToast_("Success", "CopySuccess")
        }
        onOutputSaveClicked: text => inspirationSceneVM.saveTabContent(root.activeTabIndex, text)
    }
}
