import QtQuick
import Theme
import Singleton
import View

// What fills the main window: the frame with the menu column and the pages,
// over the layout's background and, in the light theme, its decorative
// picture (it has no dark version).
Rectangle {
    id: root
    objectName: "page_main_layout"

    property int inputSliderWidthN: -1
    property int inputSliderWidthS: -1
    property int inputSliderWidth: -1
    property int inputWindowWidth: -1
    property int inputStretchThreshold: -1
    property int inputWidestWindowWidth: -1
    // Height of the window's band above the frame: the ground reaches under
    // it, the menu column and the pages start below it.
    property int inputTopInset: 0

    // Debug builds only; this program is never one.
    readonly property bool isDebug_: false
    readonly property var menuOptions_: {
        const options = [
            { label: "Device", value: "device", icon: VXAppRes2.image_icon_menu_device_svg,
              activeIcon: VXAppRes2.image_icon_menu_device_active_svg, compPath: "../Page/DevicePage.qml" },
            { label: "Creativity", value: "creativity", icon: VXAppRes2.image_icon_menu_creativity_svg,
              activeIcon: VXAppRes2.image_icon_menu_creativity_active_svg, compPath: "../Page/CreativityPage.qml",
              coloredText: true }
        ]
        if (isDebug_) {
            options.push({ label: "Explore", value: "explore", icon: VXAppRes2.image_icon_menu_explore_svg,
                           activeIcon: VXAppRes2.image_icon_menu_explore_active_svg,
                           compPath: "../Page/ExplorePage.qml" })
            options.push({ label: "Demo", value: "demo", icon: VXAppRes2.image_icon_menu_explore_svg,
                           activeIcon: VXAppRes2.image_icon_menu_explore_active_svg, compPath: "../Demo/Main.qml" })
        }
        return options
    }

    readonly property alias layout: layout_

    color: VXTheme.layoutBgColor

    Image {
        objectName: "img_main_layout_bg"
        anchors.fill: parent
        visible: cppGlobalViewModel.themeModeId === 0
        source: visible ? VXAppRes2.image_background_main_layout_bg_light_png : ""
        fillMode: Image.Stretch
        asynchronous: true
    }

    VXLayout {
        id: layout_
        anchors.fill: parent
        anchors.topMargin: root.inputTopInset
        inputLayoutBgColor: "transparent"
        inputSliderBgColor: "transparent"
        inputMenuOptions: root.menuOptions_
        inputInitialPage: "device"
        inputSliderWidthN: root.inputSliderWidthN
        inputSliderWidthS: root.inputSliderWidthS
        inputSliderWidth: root.inputSliderWidth
        inputWindowWidth: root.inputWindowWidth
        inputStretchThreshold: root.inputStretchThreshold
        inputWidestWindowWidth: root.inputWidestWindowWidth
    }
}
