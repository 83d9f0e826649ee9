import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import Theme
import Singleton
import VXBasicComponents
import Account
import GlobalSetting

// The frame under the title bar: the sidebar with the account avatar, the
// main menu and its toggle, and the stack of pages. It also holds the
// account dialogs of the whole application and shows how every account
// operation ended.
Item {
    id: root
    objectName: "comp_layout"

    property color inputLayoutBgColor: VXTheme.layoutBgColor
    property color inputSliderBgColor: VXTheme.layoutBgColor
    property int inputSliderWidthN: -1
    property int inputSliderWidthS: -1
    property int inputSliderWidth: -1
    property int inputWindowWidth: -1
    property int inputStretchThreshold: -1
    // The widest the window can become on its screen; -1: no bound known.
    property int inputWidestWindowWidth: -1
    property var inputMenuOptions: []
    property var inputInitialPage: null

    property QQC.StackView currentStackView_: null
    property string profileErrMsgKey_: ""
    property string profileErrMsgRaw_: ""
    property string successMsgKey_: ""

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool accountOpen_: cppGlobalViewModel.isAccountOpen
    readonly property bool expanded_: inputSliderWidth > inputSliderWidthS
    // Whether the window can grow past the threshold without leaving its
    // screen; where it cannot, the sidebar expands inside it.
    readonly property bool roomToStretch_: inputWidestWindowWidth < 0 || inputWidestWindowWidth > inputStretchThreshold
    // Pages made so far, with the path and menu value they were made for:
    // a page need not declare those properties itself.
    property var pageRecords_: []

    readonly property alias stackView: stack_
    readonly property alias avatarPopup: avatarPopup_
    readonly property alias profileDialog: profileDlg_
    readonly property alias errorToast: errorToast_
    readonly property alias successToast: successToast_

    function showProfileError(key, raw) {
        if (!key && !raw)
            return
        profileErrMsgKey_ = key ? key : ""
        profileErrMsgRaw_ = raw ? raw : ""
        errorToast_.open()
    }

    function showSuccess_(key) {
        successMsgKey_ = key
        successToast_.open()
    }

    function recordOf_(compPath) {
        for (const record of pageRecords_) {
            if (record.compPath === compPath && record.page)
                return record
        }
        return null
    }

    function valueOf_(page) {
        for (const record of pageRecords_) {
            if (record.page === page)
                return record.value
        }
        return ""
    }

    // Makes the page of a path in the stack, marks it and pushes it; null
    // after logging why it could not.
    function createPage_(compPath, value, notReadyText, failedText) {
        const component = Qt.createComponent(compPath)
        if (component.status !== Component.Ready) {
            console.error(notReadyText, compPath, component.errorString())
            return null
        }
        const page = component.createObject(stack_)
        if (!page) {
            console.error(failedText, compPath)
            return null
        }
        if (page.comPath !== undefined)
            page.comPath = compPath
        if (page.value !== undefined)
            page.value = value
        pageRecords_ = pageRecords_.concat([{ page: page, compPath: compPath, value: value }])
        stack_.push(page)
        return page
    }

    function onMenuClicked_(index, item) {
        console.log("[VXLayout] 菜单点击:", item.label, item.value, item.compPath)
        if (!item.compPath) {
            console.warn("[VXLayout] 菜单项缺少 compPath，无法加载页面")
            return
        }
        const switching = stack_.busy ? item.value !== stack_.lastvalue
                                      : item.value !== cppGlobalViewModel.activeMenu
        if (!switching)
            return
        const existing = recordOf_(item.compPath)
        if (existing) {
            stack_.replace(null, existing.page)
            stack_.lastvalue = item.value
            return
        }
        createPage_(item.compPath, item.value, "[VXLayout] 页面组件未就绪:", "[VXLayout] 无法创建页面对象:")
    }

    function showInitialPage_() {
        let path = ""
        let value = ""
        if (inputInitialPage !== null && inputInitialPage !== undefined) {
            if (typeof inputInitialPage === "string") {
                for (const option of inputMenuOptions) {
                    if (option.value === inputInitialPage) {
                        path = option.compPath ? option.compPath : ""
                        value = option.value
                    }
                }
            } else if (inputInitialPage.componentName) {
                path = inputInitialPage.compPath ? inputInitialPage.compPath : ""
            }
            if (!path) {
                console.warn("[VXLayout] inputInitialPage 未提供有效的 initialCompPath")
                return
            }
            if (createPage_(path, value, "[VXLayout] 页面组件未就绪:", "[VXLayout] 无法创建页面对象:")) {
                cppGlobalViewModel.changeActiveMenu(value)
                for (let i = 0; i < inputMenuOptions.length; ++i) {
                    if (inputMenuOptions[i].compPath === path) {
                        mainMenu_.inputSelectedIndex = i
                        break
                    }
                }
            }
            return
        }
        if (inputMenuOptions.length === 0)
            return
        const first = inputMenuOptions[0]
        if (first.componentName && first.compPath
                && createPage_(first.compPath, first.value, "[VXLayout] 页面组件未就绪:", "[VXLayout] 无法创建页面对象:"))
            cppGlobalViewModel.changeActiveMenu(first.value)
        mainMenu_.inputSelectedIndex = 0
    }

    function toggleSidebar_() {
        if (inputSliderWidth > inputSliderWidthS) {
            VXGlobalSignalSlot.setSliderManualState(true, false)
        } else if (inputWindowWidth <= inputStretchThreshold && roomToStretch_) {
            VXGlobalSignalSlot.requestMainWindowWidthChange(inputStretchThreshold - inputWindowWidth + 1)
            VXGlobalSignalSlot.exitSliderManualMode()
        } else {
            VXGlobalSignalSlot.setSliderManualState(true, true)
        }
    }

    function avatarClicked_() {
        if (!accountOpen_)
            return
        if (accountVM.isLoggedIn) {
            // Taken when opened: the column places the avatar after the
            // popup is made.
            avatarPopup_.inputOffsetV = avatar_.mapToItem(root, 0, avatar_.height).y + 8
            avatarPopup_.open()
        } else {
            loginDlg_.open()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: root.inputLayoutBgColor
    }

    QQC.StackView {
        id: stack_
        objectName: "stack_layout_pages"
        property string lastvalue: ""

        anchors.left: sidebar_.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        clip: true

        onBusyChanged: cppGlobalViewModel.changeActiveMenu(busy ? "" : root.valueOf_(currentItem))
        Component.onCompleted: {
            root.currentStackView_ = stack_
            root.showInitialPage_()
        }
    }

    // Above the page area, so that page transitions never cover it.
    Rectangle {
        id: sidebar_
        objectName: "rect_layout_sidebar"
        z: 1
        width: Math.max(0, root.inputSliderWidth)
        height: parent.height
        color: root.inputSliderBgColor

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 32
            anchors.bottomMargin: 32
            spacing: 60

            VXAvatar {
                id: avatar_
                objectName: "avatar_layout_user"
                Layout.alignment: Qt.AlignHCenter
                inputIconSize: 48
                inputIsRounded: true
                source: {
                    if (!root.accountOpen_ || !accountVM.isLoggedIn)
                        return Color.mode === 1 ? VXAppRes2.image_picture_login_avatar_logout_dark_png
                                                : VXAppRes2.image_picture_login_avatar_logout_png
                    return accountVM.headimg !== "" ? accountVM.headimg : VXAppRes2.image_picture_login_avatar_login_png
                }
                onOutputClicked: root.avatarClicked_()
            }

            VXMenu {
                id: mainMenu_
                objectName: "menu_layout_main"
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: "transparent"
                inputPopupPadding: 0
                inputItemHeight: 40
                inputItemSpace: 24
                inputItemRadius: 8
                inputItemHPadding: 16
                inputItemWidth: root.expanded_ ? 160 : 0
                inputIsShowText: root.expanded_
                inputSelectedTextColor: VXTheme.primaryColor
                inputSelectedIconColor: VXTheme.primaryColor
                // The selected page's faint fill hardly differs from the
                // window; a bar in the brand colour tells it apart at 3:1.
                inputIsShowTabIndicator: true
                inputTabIndicatorBg: VXTheme.primaryColor
                inputOptions: root.inputMenuOptions.map(option => Object.assign({}, option,
                    { label: qsTranslate(root.trContext_, option.label) }))
                onItemClicked: (index, item) => root.onMenuClicked_(index, root.inputMenuOptions[index])
            }

            VXText {
                objectName: "text_layout_test_env"
                visible: !cppGlobalViewModel.isReleaseModeFromFile
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 40
                verticalAlignment: Text.AlignVCenter
                color: VXTheme.errorColor
                text: "测试环境"
            }

            VXButton {
                id: toggle_
                objectName: "btn_layout_toggle_sidebar"
                Layout.alignment: Qt.AlignLeft
                inputType: "text"
                inputIconSize: 16
                inputIconSource: root.expanded_ ? VXAppRes2.image_icon_menu_collapse_svg
                                                : VXAppRes2.image_icon_menu_expand_svg
                onClicked: root.toggleSidebar_()

                VXTooltip {
                    visible: toggle_.hovered
                    text: qsTranslate(root.trContext_, "ToggleSidebar")
                }
            }
        }
    }

    AvatarPopup {
        id: avatarPopup_
        // Placed from the layout's corner: 16 from its left edge, 8 under
        // the avatar.
        inputOffsetH: 16
        onOutputOpenProfile: profileDlg_.open()
        onOutputLogoutRequested: confirmLogoutDlg_.open()
    }

    LoginDlg {
        id: loginDlg_
        anchors.centerIn: parent
        onOutputOpenRegister: registerDlg_.open()
        onOutputOpenForgotPassword: forgotPasswordDlg_.open()
    }
    ForgotPasswordDlg {
        id: forgotPasswordDlg_
        anchors.centerIn: parent
    }
    RegisterDlg {
        id: registerDlg_
        anchors.centerIn: parent
        onOutputOpenLogin: loginDlg_.open()
    }
    ProfileDlg {
        id: profileDlg_
        anchors.centerIn: parent
    }
    ConfirmLogoutDlg {
        id: confirmLogoutDlg_
        onOutputConfirmed: accountVM.logout()
    }
    GlobalSettingDlg {
        id: globalSettingDlg
        inputTitle: qsTranslate(root.trContext_, "GlobalSetting")
    }

    VXMessage {
        id: successToast_
        objectName: "toast_layout_success"
        inputType: "Success"
        inputMsgAutoCloseDelay: 4000
        intputText: root.successMsgKey_ !== "" ? qsTranslate(root.trContext_, root.successMsgKey_) : ""
    }
    VXMessage {
        id: errorToast_
        objectName: "toast_layout_error"
        inputType: "Error"
        inputMsgAutoCloseDelay: 4000
        intputText: root.profileErrMsgKey_ !== "" ? qsTranslate(root.trContext_, root.profileErrMsgKey_)
                                                  : root.profileErrMsgRaw_
    }

    Connections {
        target: accountVM
        function onShowLoginPage() { loginDlg_.open() }
        // The message is reset before the key, so that the change signals of
        // the resets find both empty and show nothing more.
        function onErrorMessageKeyChanged() {
            const key = accountVM.errorMessageKey
            const raw = accountVM.errorMessage
            root.showProfileError(key, raw)
            accountVM.errorMessage = ""
            accountVM.errorMessageKey = ""
        }
        function onErrorMessageChanged() {
            if (accountVM.errorMessageKey === "" && accountVM.errorMessage !== "") {
                root.showProfileError("", accountVM.errorMessage)
                accountVM.errorMessage = ""
            }
        }
        function onIdentifierChangeSucceeded() {
            profileDlg_.close()
            root.showSuccess_("AccountUpdateSuccess")
        }
        function onPasswordChangeSucceeded() {
            profileDlg_.close()
            root.showSuccess_("PasswordChangeSuccess")
        }
        function onProfileUpdateSucceeded() { root.showSuccess_("ProfileUpdateSuccess") }
    }
    Connections {
        target: loginVM
        function onResetPasswordCompleted() { root.showSuccess_("PasswordChangeSuccess") }
    }
    Connections {
        target: registerVM
        function onRegisterCompleted() { root.showSuccess_("RegisterSuccess") }
    }
}
