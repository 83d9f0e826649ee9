import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import Theme
import VXBasicComponents
import VXSingleton

// The settings menu on the left and the chosen page on the right. Pages are
// made on their first visit and kept, with what the user entered in them.
Item {
    id: root
    objectName: "comp_global_setting_layout"

    property var inputMenuOptions: []
    property var inputInitialPage
    property real inputSliderWidth: 160
    property real inputSliderWidthN: 160
    property real inputSliderWidthS: 160
    property color inputLayoutBgColor: VXTheme.layoutBgColor
    property color inputSliderBgColor: VXTheme.layoutBgColor

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property string activeValue_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                           ? cppGlobalViewModel.activeSettingMenu : ""
    readonly property bool livePlaying_: typeof liveVM !== "undefined" && liveVM ? liveVM.havePlaying : false
    readonly property bool recording_: typeof recordVM !== "undefined" && recordVM ? recordVM.recording : false
    readonly property bool vCameraRunning_: typeof vCameraVM !== "undefined" && vCameraVM ? vCameraVM.running : false
    readonly property alias stackView: stack_

    function isItemDisabled(value) {
        switch (value) {
        case "AspectRatio":
            return livePlaying_ || recording_ || vCameraRunning_
        case "Recording":
            return recording_
        case "LiveStreaming":
            return livePlaying_
        default:
            return false
        }
    }

    function entryOf_(value) {
        for (let i = 0; i < inputMenuOptions.length; ++i) {
            if (inputMenuOptions[i].value === value)
                return inputMenuOptions[i]
        }
        return null
    }

    // compPath -> page, for the pages made so far.
    property var pages_: ({})

    function pageOf_(compPath) {
        return pages_.hasOwnProperty(compPath) ? pages_[compPath] : null
    }

    function navigateTo(value) {
        const entry = entryOf_(value)
        if (!entry) {
            console.warn("[GlobalSettingLayout] no settings page for", value)
            return
        }
        const existing = pageOf_(entry.compPath)
        if (existing) {
            stack_.replace(null, existing)
            return
        }
        // A page whose file is not part of this build shows as empty.
        const component = Qt.createComponent(entry.compPath)
        const page = component.status === Component.Ready
                     ? component.createObject(stack_)
                     : emptyPage_.createObject(stack_, { pageValue_: entry.value })
        page.enabled = Qt.binding(() => !root.isItemDisabled(entry.value))
        pages_[entry.compPath] = page
        stack_.replace(null, page)
    }

    function initialValue_() {
        if (activeValue_ !== "")
            return activeValue_
        if (typeof inputInitialPage === "string")
            return inputInitialPage
        return inputMenuOptions.length > 0 ? inputMenuOptions[0].value : ""
    }

    onActiveValue_Changed: {
        if (activeValue_ !== "" && stack_.ready_)
            navigateTo(activeValue_)
    }

    Component {
        id: emptyPage_
        Item {
            property string pageValue_
        }
    }

    Rectangle {
        anchors.fill: parent
        color: root.inputLayoutBgColor
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        spacing: 32

        Rectangle {
            Layout.preferredWidth: root.inputSliderWidth
            Layout.fillHeight: true
            color: root.inputSliderBgColor

            Column {
                width: parent.width
                spacing: 16

                Repeater {
                    model: root.inputMenuOptions

                    delegate: Rectangle {
                        id: item_
                        required property var modelData
                        readonly property bool disabled_: root.isItemDisabled(modelData.value)
                        readonly property bool selected_: root.activeValue_ === modelData.value

                        objectName: "item_global_setting_menu_" + modelData.value
                        width: root.inputSliderWidth
                        height: itemContent_.implicitHeight + 16
                        radius: 8
                        color: !disabled_ && (selected_ || itemMouse_.containsMouse) ? Color.neutral.fill.c9 : "transparent"
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: objectName

                        Column {
                            id: itemContent_
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4

                            VXText {
                                width: parent.width
                                // An entry that cannot be chosen now is a
                                // disabled one, and looks it.
                                enabled: !item_.disabled_
                                horizontalAlignment: Text.AlignLeft
                                inputStyleType: "Body"
                                // The selected page's entry stands out by its
                                // text: its faint fill alone hardly differs
                                // from the panel.
                                color: item_.disabled_ ? Color.neutral.text.c5
                                       : item_.selected_ ? Color.neutral.text.c1 : Color.neutral.text.c4
                                font.weight: item_.selected_ ? Font.Medium : Font.Normal
                                elide: Text.ElideRight
                                text: qsTranslate(root.tr_, item_.modelData.label)
                            }

                            Row {
                                objectName: item_.objectName + "_not_available"
                                visible: item_.disabled_
                                spacing: 4

                                VXIcon {
                                    width: 16
                                    height: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                    source: VXFwRes.image_icon_warning_warning_svg
                                }
                                VXText {
                                    width: item_.width - 44
                                    horizontalAlignment: Text.AlignLeft
                                    inputStyleType: "Helper"
                                    wrapMode: Text.Wrap
                                    color: Color.functional.danger.text
                                    text: qsTranslate(root.tr_, "NotAvailable")
                                }
                            }
                        }

                        MouseArea {
                            id: itemMouse_
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: item_.disabled_ ? Qt.ArrowCursor : Qt.PointingHandCursor
                            onClicked: {
                                if (!item_.disabled_ && item_.modelData.value !== root.activeValue_)
                                    cppGlobalViewModel.changeActiveSettingMenu(item_.modelData.value)
                            }
                        }
                    }
                }
            }
        }

        QQC.StackView {
            id: stack_
            property bool ready_: false
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            pushEnter: null
            pushExit: null
            popEnter: null
            popExit: null
            replaceEnter: null
            replaceExit: null

            Component.onCompleted: {
                ready_ = true
                const first = root.initialValue_()
                if (first !== "")
                    root.navigateTo(first)
            }
        }
    }
}
