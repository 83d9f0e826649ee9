import QtQuick
import Qt5Compat.GraphicalEffects
import Theme
import Singleton
import VXBasicComponents
import Creativity

// The assistant's first stage: a common scene from the cards, or a custom
// brief, and the button that starts the generation.
Item {
    id: root

    property var pageShell: null
    property int selectedSceneIndex: 0
    // 0 common scenes, 1 custom.
    property int activeTab: 0

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool canGenerate_: activeTab === 0 ? !inspirationSceneVM.isRefreshing : form_.isThemeValid
    readonly property real tabWidth_: Math.max(106, Math.max(commonLabel_.implicitWidth, customLabel_.implicitWidth)
                                                    + 14 + 4 + 24)

    function showErrorToast_(key) {
        errorToast_.intputText = qsTranslate(root.tr_, key)
        errorToast_.open()
    }

    function showPendingToast_() {
        if (!pageShell || pageShell.pendingErrorToast === "")
            return
        showErrorToast_("AIModelGenerationFailed")
        pageShell.pendingErrorToast = ""
    }

    // The generation starts first: the stage change destroys this page.
    function requestGenerate() {
        if (!pageShell)
            return
        pageShell.failureReturnsToResult = false
        if (activeTab === 1)
            form_.generateScript()
        else
            inspirationSceneVM.generateFromCommonSelect(selectedSceneIndex)
        pageShell.goToStage(pageShell.stageWaiting)
    }

    objectName: "page_inspiration_select"

    // The brand gradient through a rounded shape: filled at fillOpacity,
    // and with a 1-pixel ring when wanted.
    component GradientShape: Item {
        id: shape_
        property real radius: 0
        property real fillOpacity: 1.0
        property bool ring: false

        Item {
            id: gradient_
            anchors.fill: parent
            visible: false
            InspirationBrandGradientImage {}
        }
        Rectangle {
            id: fillMask_
            anchors.fill: parent
            visible: false
            radius: shape_.radius
        }
        Rectangle {
            id: ringMask_
            anchors.fill: parent
            visible: false
            radius: shape_.radius
            color: "transparent"
            border.width: DesignTokens.borderWidthXS
            border.color: "#FFFFFF"
        }
        OpacityMask {
            anchors.fill: parent
            opacity: shape_.fillOpacity
            source: gradient_
            maskSource: fillMask_
        }
        OpacityMask {
            anchors.fill: parent
            visible: shape_.ring
            source: gradient_
            maskSource: ringMask_
        }
    }

    onPageShellChanged: showPendingToast_()
    Component.onCompleted: {
        // The first visit loads the cards' details; later ones keep them.
        if (!inspirationSceneVM.hasLoadedScenes)
            inspirationSceneVM.refreshScenes()
    }

    Connections {
        target: inspirationSceneVM

        function onRefreshFailed(error) {
            console.warn("[InspirationSelectPage] refreshScenes failed: " + error)
            root.showErrorToast_("RefreshFailed")
        }
    }

    VXMessage {
        id: errorToast_
        objectName: "toast_inspiration_select_error"
        inputType: "Error"
    }

    InspirationPageHeader {
        id: header_
        objectName: "comp_inspiration_select_header"
        inputShowRefreshButton: root.activeTab === 0
        refreshBusy: inspirationSceneVM.isRefreshing
        onOutputBackClicked: {
            if (root.pageShell)
                root.pageShell.popToCreativityPage()
        }
        onOutputRefreshClicked: inspirationSceneVM.refreshScenes()
    }

    // -- tabs
    Rectangle {
        id: tabBar_
        objectName: "tabbar_inspiration_select"
        x: 32
        anchors.top: header_.bottom
        anchors.topMargin: 24
        width: tabRow_.width + 4
        height: 36
        radius: 8
        color: Color.neutral.fill.c10
        border.width: 1
        border.color: Color.neutral.border.c4

        Row {
            id: tabRow_
            x: 2
            y: 2
            spacing: 2

            Repeater {
                model: [
                    { key: "CommonScenes", name: "tab_inspiration_select_common" },
                    { key: "Custom", name: "tab_inspiration_select_custom" }
                ]

                Item {
                    id: tab_
                    required property var modelData
                    required property int index
                    readonly property bool selected: root.activeTab === index

                    objectName: modelData.name
                    width: root.tabWidth_
                    height: 32

                    Accessible.role: Accessible.PageTab
                    Accessible.name: objectName

                    GradientShape {
                        anchors.fill: parent
                        visible: tab_.selected
                        radius: 6
                        fillOpacity: 0.1
                        ring: true
                    }

                    Row {
                        anchors.centerIn: parent
                        spacing: 4

                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: tab_.selected
                            width: 14
                            height: 14
                            source: VXAppRes2.image_icon_creativity_scene_icon_AI_selected_png
                            sourceSize: Qt.size(28, 28)
                        }

                        VXText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTranslate(root.tr_, tab_.modelData.key)
                            inputStyleType: "Caption"
                            color: tab_.selected ? Color.neutral.text.c1 : Color.neutral.text.c2
                            wrapMode: Text.NoWrap
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.activeTab = tab_.index
                    }
                }
            }
        }
    }

    // The labels' widths, for the tabs' common width.
    VXText { id: commonLabel_; visible: false; text: qsTranslate(root.tr_, "CommonScenes"); inputStyleType: "Caption"; wrapMode: Text.NoWrap }
    VXText { id: customLabel_; visible: false; text: qsTranslate(root.tr_, "Custom"); inputStyleType: "Caption"; wrapMode: Text.NoWrap }

    // -- content
    Item {
        id: content_
        anchors.top: tabBar_.bottom
        anchors.topMargin: 32
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.bottom: generate_.top
        anchors.bottomMargin: 32

        Flickable {
            id: scenes_
            objectName: "scroll_inspiration_scenes"
            anchors.fill: parent
            visible: root.activeTab === 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: flow_.height

            Flow {
                id: flow_
                width: scenes_.width
                spacing: 20

                Repeater {
                    model: inspirationSceneVM.scenes

                    InspirationSceneCard {
                        required property var modelData
                        required property int index

                        objectName: "comp_inspiration_scene_card_" + index
                        inputIsSelected: index === root.selectedSceneIndex
                        inputCardTitle: modelData.titleKey === "" ? "" : qsTranslate(root.tr_, modelData.titleKey)
                        inputCardSubtitle: inspirationSceneVM.formatSceneSubtitle(modelData.platform,
                                                                                  modelData.duration, index)
                        inputCardDesc: modelData.dynamicThemeLabel
                        inputIconSource: modelData.iconAsset
                        inputIconColor: modelData.iconColor
                        inputCardGradientColor: modelData.cardGradientColor
                        inputTitleUnderlineColor: modelData.titleUnderlineColor
                        showSkeleton: inspirationSceneVM.isRefreshing && modelData.platform === ""
                                      && modelData.duration === "" && modelData.dynamicThemeLabel === ""
                        onOutputClicked: root.selectedSceneIndex = index
                    }
                }
            }
        }

        InspirationCustomForm {
            id: form_
            anchors.fill: parent
            visible: root.activeTab === 1
        }
    }

    // -- generate
    Item {
        id: generate_
        objectName: "btn_inspiration_generate"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: 200
        height: 40
        enabled: root.canGenerate_
        opacity: enabled ? 1.0 : 0.5

        Behavior on opacity {
            NumberAnimation { duration: 150 }
        }

        Accessible.role: Accessible.Button
        Accessible.name: objectName

        GradientShape {
            anchors.fill: parent
            radius: height / 2
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "#FFFFFF"
            opacity: generateMouse_.containsMouse && generate_.enabled ? 0.15 : 0

            Behavior on opacity {
                NumberAnimation { duration: 150 }
            }
        }

        VXText {
            anchors.centerIn: parent
            text: qsTranslate(root.tr_, "GenerateNowButton")
            inputStyleType: "Title3"
            color: "#FFFFFF"
            wrapMode: Text.NoWrap
        }

        MouseArea {
            id: generateMouse_
            anchors.fill: parent
            hoverEnabled: true
            // Stays enabled for the arrow cursor; clicks of a disabled
            // button end here.
            cursorShape: generate_.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: {
                if (generate_.enabled)
                    root.requestGenerate()
            }
        }
    }
}
