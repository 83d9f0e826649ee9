import QtQuick
import QtQuick.Window
import Theme
import VXBasicComponents

// The beauty effect's own top-level window: independent of the main window,
// fixed in width, as tall as its content. Closing only hides it, so it
// reopens on the last tab.
Window {
    id: root
    objectName: "page_beauty_filter"

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var service_: typeof titleExpandWindow !== "undefined" ? titleExpandWindow : null
    readonly property int captionHeight_: Qt.platform.os === "windows" ? 31 : 28
    property string tab_: "beauty"

    function openAt(triggerItem) {
        if (root.visibility === Window.Minimized) {
            root.showNormal()
            root.bringForward_()
            return
        }
        if (root.visible) {
            root.bringForward_()
            return
        }
        const corner = triggerItem.mapToGlobal(0, 0)
        const placeX = Math.round(corner.x + (triggerItem.width - 368) / 2)
        // y places the client area: the title bar's top lands 16 below.
        const placeY = Math.round(corner.y + triggerItem.height + 16 + root.captionHeight_)
        // Made inside the button, it would otherwise stay on top of the main
        // window and go with it when that one is minimised.
        root.transientParent = null
        if (root.service_)
            root.service_.allowShowOverFullScreen(root)
        root.show()
        // Wholly on the screen of the button, whatever room it has below it.
        if (root.service_) {
            root.service_.moveOnScreenAt(root, Qt.point(placeX, placeY),
                                         triggerItem.mapToGlobal(triggerItem.width / 2, triggerItem.height / 2),
                                         triggerItem.Window.window)
        } else {
            root.x = placeX
            root.y = placeY
        }
    }

    function bringForward_() {
        if (root.service_)
            root.service_.allowShowOverFullScreen(root)
        root.raise()
        root.requestActivate()
    }

    function applyTheme_() {
        if (root.service_)
            root.service_.configWindowThemeAppearance(root, Color.mode === 1)
    }

    title: qsTranslate(tr_, "Beautification")
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinimizeButtonHint
           | Qt.WindowCloseButtonHint
    width: 368
    minimumWidth: 368
    maximumWidth: 368
    // Neither resizable nor smaller or larger than the content: the bounds
    // move first in the direction of the change, so that neither clamps it.
    // Worked out from the parts rather than read from the column, whose own
    // height follows only at its next layout pass.
    readonly property real contentHeight_: 36 + 1 + (tab_ === "beauty" ? beautyView.height : delicateView.height)
    onContentHeight_Changed: fitContent_()

    function fitContent_() {
        const fitted = contentHeight_
        if (fitted < root.minimumHeight) {
            root.minimumHeight = fitted
            root.maximumHeight = fitted
        } else {
            root.maximumHeight = fitted
            root.minimumHeight = fitted
        }
        root.height = fitted
    }
    color: Color.neutral.fill.c10

    onVisibleChanged: if (visible) applyTheme_()

    Connections {
        target: Color
        function onModeChanged() {
            if (root.visible)
                root.applyTheme_()
        }
    }

    Component.onCompleted: fitContent_()

    Column {
        id: content
        width: 368

        VXTab {
            objectName: "tab_beauty_filter"
            width: parent.width
            height: 36
            inputItemHeight: 36
            inputOptions: [
                { label: qsTranslate(root.tr_, "Beautification"), value: "beauty" },
                { label: qsTranslate(root.tr_, "DelicateFeatures"), value: "delicateFeatures" }
            ]
            inputSelectedValue: root.tab_
            onTabChanged: (index, item) => root.tab_ = item.value
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Color.neutral.fill.c7
        }

        BeautyView {
            id: beautyView
            width: parent.width
            visible: root.tab_ === "beauty"
        }

        DelicateFeatures {
            id: delicateView
            width: parent.width
            visible: root.tab_ === "delicateFeatures"
        }
    }
}
