import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Theme
import Singleton
import VXBasicComponents

// The result page's header: back, the title over its AI note, regenerate,
// and save with its menu of the two export formats.
Item {
    id: root

    signal outputBackClicked()
    signal outputRegenerateClicked()
    signal outputSaveMarkdownClicked()
    signal outputSavePdfClicked()

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property alias saveMenu: saveMenu_

    // Placed on every opening: the window may have moved or changed size.
    function openSaveMenu() {
        const overlay = saveMenu_.parent
        if (!overlay)
            return
        const corner = saveButton_.mapToItem(overlay, saveButton_.width, saveButton_.height)
        saveMenu_.x = corner.x - saveMenu_.width
        saveMenu_.y = corner.y + 4
        saveMenu_.open()
    }

    objectName: "comp_inspiration_result_header"
    width: parent ? parent.width : 0
    height: 64
    implicitHeight: 64

    HeaderBackButton {
        objectName: root.objectName + "_back"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        onClicked: root.outputBackClicked()
    }

    Column {
        anchors.centerIn: parent
        spacing: 2

        VXText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTranslate(root.tr_, "GenerationResult")
            inputStyleType: "Title2"
            color: Color.neutral.text.c1
            wrapMode: Text.NoWrap
        }

        VXText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTranslate(root.tr_, "ContentGeneratedByAI")
            inputStyleType: "Helper"
            // The secondary grey reads on the page's translucent panel in
            // both themes; the helper grey does not.
            color: Color.neutral.text.c3
            wrapMode: Text.NoWrap
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        HeaderPillButton {
            objectName: root.objectName + "_regenerate"
            inputIconSource: VXAppRes2.image_icon_ai_recreate_svg
            inputLabel: qsTranslate(root.tr_, "Regenerate")
            onClicked: root.outputRegenerateClicked()
        }

        HeaderPillButton {
            id: saveButton_
            objectName: root.objectName + "_save"
            inputIconSource: VXAppRes2.image_icon_ai_download_svg
            inputLabel: qsTranslate(root.tr_, "Save")
            onClicked: root.openSaveMenu()
        }
    }

    Popup {
        id: saveMenu_
        objectName: root.objectName + "_save_menu"
        parent: T.Overlay.overlay
        focus: true
        width: 180
        padding: 8
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: VXShadowRectangle {
            radius: DesignTokens.borderRadiusS
            color: Color.ext.popupPanelBg
            border.width: Color.ext.popupPanelBorderWidth
            border.color: Color.neutral.border.c4
        }

        contentItem: Column {
            spacing: 0

            Repeater {
                model: [
                    { key: "SaveAsMarkdown", name: "_markdown" },
                    { key: "SaveAsPdf", name: "_pdf" }
                ]

                Rectangle {
                    id: menuItem_
                    required property var modelData

                    objectName: saveMenu_.objectName + modelData.name
                    width: saveMenu_.availableWidth
                    height: 32
                    radius: 4
                    color: itemMouse_.containsMouse ? Color.neutral.fill.c5 : "transparent"

                    VXText {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        text: qsTranslate(root.tr_, menuItem_.modelData.key)
                        inputStyleType: "Body"
                        color: Color.neutral.text.c2
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }

                    MouseArea {
                        id: itemMouse_
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            saveMenu_.close()
                            if (menuItem_.modelData.key === "SaveAsMarkdown")
                                root.outputSaveMarkdownClicked()
                            else
                                root.outputSavePdfClicked()
                        }
                    }
                }
            }

            Item { width: 1; height: 8 }

            Rectangle {
                width: saveMenu_.availableWidth
                height: 1
                color: Color.ext.saveMenuDividerColor
            }

            Item { width: 1; height: 4 }

            Item {
                width: saveMenu_.availableWidth
                height: DesignTokens.lineHeightXS

                VXText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTranslate(root.tr_, "ContentGeneratedByAI")
                    inputStyleType: "Helper"
                    color: Color.neutral.text.c4
                    wrapMode: Text.NoWrap
                }
            }
        }
    }
}
