import QtQuick
import QtQuick.Controls as QQC
import Theme
import VXBasicComponents

// The profile dialog's page menu on the left and the chosen page on the
// right. Pages are made on their first visit and kept with what was typed.
Item {
    id: root
    objectName: "comp_profile_layout"

    property var inputMenuOptions: []
    property var inputInitialPage: null
    property int inputSliderWidth: 160
    property string activeProfilePage_: ""

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property alias stackView: stack_
    property Item currentStackView_: null

    function optionIndex_(value) {
        for (let i = 0; i < inputMenuOptions.length; ++i) {
            if (inputMenuOptions[i].value === value)
                return i
        }
        return -1
    }

    function existingPage_(compPath) {
        for (let i = 0; i < stack_.children.length; ++i) {
            const child = stack_.children[i]
            if (child.comPath !== undefined && child.comPath === compPath)
                return child
        }
        return null
    }

    function navigateToPage(value) {
        if (!value || !currentStackView_)
            return
        const index = optionIndex_(value)
        if (index < 0) {
            console.warn("[ProfileLayout] Page not found:", value)
            return
        }
        const option = inputMenuOptions[index]
        const existing = existingPage_(option.compPath)
        if (existing) {
            stack_.replace(null, existing)
            menu_.inputSelectedIndex = index
            return
        }
        const component = Qt.createComponent(option.compPath)
        if (component.status !== Component.Ready) {
            console.error("[ProfileLayout] Component not ready:", option.compPath, component.errorString())
            return
        }
        const page = component.createObject(stack_, { comPath: option.compPath, value: option.value })
        if (!page) {
            console.error("[ProfileLayout] Failed to create page:", option.compPath)
            return
        }
        stack_.push(page)
        menu_.inputSelectedIndex = index
    }

    VXMenu {
        id: menu_
        objectName: "menu_profile_nav"
        x: 0
        width: root.inputSliderWidth
        height: parent.height
        inputPadding: 0
        inputPopupPadding: 0
        inputItemHeight: 40
        inputItemSpace: 16
        inputItemRadius: 8
        inputMinWidth: root.inputSliderWidth
        // The selected page's entry stands out by its text: its faint fill
        // alone hardly differs from the panel.
        inputTextColor: Color.neutral.text.c4
        inputSelectedTextColor: Color.neutral.text.c1
        inputOptions: root.inputMenuOptions.map(option => ({
            label: qsTranslate(root.trContext_, option.label), value: option.value }))
        onItemClicked: (index, item) => {
            const value = root.inputMenuOptions[index].value
            if (value === root.activeProfilePage_)
                return
            root.activeProfilePage_ = value
            root.navigateToPage(value)
        }
    }

    QQC.StackView {
        id: stack_
        anchors.left: menu_.right
        anchors.leftMargin: 24
        anchors.right: parent.right
        anchors.rightMargin: DesignTokens.spacingM
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        clip: true
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
        replaceEnter: null
        replaceExit: null

        Component.onCompleted: {
            root.currentStackView_ = stack_
            const first = typeof root.inputInitialPage === "string"
                          ? root.inputInitialPage
                          : (root.inputMenuOptions.length > 0 ? root.inputMenuOptions[0].value : "")
            root.activeProfilePage_ = first
            root.navigateToPage(first)
        }
    }
}
