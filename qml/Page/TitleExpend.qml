import QtQuick
import Singleton
import Theme
import View

// The extra caption buttons of the main window, shown by the title-bar window
// ("titleExpandWindow" in the root context). The fallback* properties tell the
// software-drawn stand-in strip what to draw when this page gets no pixels.
Row {
    id: root
    objectName: "comp_title_expend"
    spacing: 12
    height: 30

    readonly property string previewIcon: CanvasWindowState.detached
                                          ? VXAppRes2.image_icon_title_window_svg
                                          : VXAppRes2.image_icon_mini_mode_standalone_window_svg
    property var fallbackIcons: [VXAppRes2.image_icon_title_mini_mode_svg, previewIcon,
                                 VXAppRes2.image_icon_more_big_svg]
    property color fallbackIconColor: Color.neutral.fill.c4

    function runAction(index) {
        if (index === 0)
            MiniModeState.enterRequested()
        else if (index === 1)
            CanvasWindowState.toggleRequested()
        else
            cppGlobalViewModel.globalSettingOpen()
    }

    Connections {
        target: typeof titleExpandWindow !== "undefined" ? titleExpandWindow : null
        function onSigFallbackButtonClicked(source, index) {
            if (source === titleExpandWindow)
                root.runAction(index)
        }
    }

    component TitleButton: CaptionButton {
        property int index: 0

        anchors.verticalCenter: parent.verticalCenter
        onEntered: if (typeof titleExpandWindow !== "undefined") titleExpandWindow.cursorEnter()
        onExited: if (typeof titleExpandWindow !== "undefined") titleExpandWindow.cursorLeave()
        onClicked: root.runAction(index)
    }

    TitleButton {
        objectName: "btn_title_mini_mode"
        index: 0
        iconSource: VXAppRes2.image_icon_title_mini_mode_svg
    }
    TitleButton {
        objectName: "btn_title_preview_window"
        index: 1
        iconSource: root.previewIcon
    }
    TitleButton {
        objectName: "btn_title_more"
        index: 2
        iconSource: VXAppRes2.image_icon_more_big_svg
    }
}
