import QtQuick
import QtQuick.Controls.Basic
import Theme
import Singleton
import VXBasicComponents
import MarkdownPreview

// A multi-line text box that keeps its source text apart from what its
// text area shows: a Markdown preview never alters the source. Copy and
// edit buttons below the text; while editing, Cancel and Yes.
Item {
    id: root

    property string inputText: ""
    property string inputPlaceholderText: ""
    property real inputHeight: 130
    property real inputCornerRadius: DesignTokens.borderRadiusS
    property real inputContentPadding: 16
    property bool inputShowCopyButton: false
    property bool inputShowEditButton: false
    property bool inputReadOnly: false
    property color inputTextColor: Color.neutral.text.c1
    property color inputPlaceholderColor: Color.ext.inputPlaceholder
    property string inputTextStyleType: "Body"
    property bool inputMarkdownEnabled: false

    property alias textInput: area_

    // Set by the box's own buttons; a page clears it to leave edit mode.
    property bool isEditing: false
    property string backupText_: ""
    // True while the box itself writes the text area.
    property bool displaying_: false

    readonly property bool editable_: !inputReadOnly || isEditing
    readonly property bool showsMarkdown_: !isEditing && inputMarkdownEnabled
    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    signal outputCopyClicked()
    signal outputEditClicked()
    signal outputSaveClicked(string text)
    signal outputCancelClicked()
    signal outputTextEdited()

    function showText_(text) {
        displaying_ = true
        area_.text = text
        displaying_ = false
    }

    // The source, or for a preview its safe copy (no pictures, no links).
    function refreshDisplay_() {
        if (isEditing)
            return
        const shown = showsMarkdown_ ? MarkdownPreview.displayText(inputText) : inputText
        // Rewriting the same text would move the cursor of someone typing.
        if (showsMarkdown_ || area_.text !== shown)
            showText_(shown)
    }

    function startEditing_() {
        backupText_ = inputText
        // The area turns to plain text now and re-serialises what it
        // showed; that text must not reach the source.
        displaying_ = true
        isEditing = true
        outputEditClicked()
        // Then the source goes in unchanged.
        Qt.callLater(() => {
            root.displaying_ = false
            if (!root.isEditing)
                return
            root.showText_(root.backupText_)
            area_.forceActiveFocus()
            area_.cursorPosition = area_.length
            flick_.contentY = Math.max(0, flick_.contentHeight - flick_.height)
        })
    }

    function cancelEditing_() {
        inputText = backupText_
        isEditing = false
        outputCancelClicked()
    }

    function confirmEditing_() {
        const typed = area_.text
        inputText = typed
        isEditing = false
        outputSaveClicked(typed)
    }

    onInputTextChanged: refreshDisplay_()
    onIsEditingChanged: refreshDisplay_()
    onShowsMarkdown_Changed: refreshDisplay_()
    Component.onCompleted: refreshDisplay_()

    objectName: "comp_inspiration_gradient_input"
    implicitHeight: inputHeight
    implicitWidth: 400

    // -- frame: the gradient border while typing, the plain one otherwise
    Rectangle {
        objectName: root.objectName + "_frame"
        anchors.fill: parent
        visible: !gradientFrame_.visible
        radius: root.inputCornerRadius
        color: Color.neutral.fill.c10
        border.width: DesignTokens.borderWidthXS
        border.color: Color.neutral.border.c4
    }

    Rectangle {
        anchors.fill: parent
        visible: gradientFrame_.visible
        radius: root.inputCornerRadius
        color: Color.neutral.fill.c10
    }

    BrandGradientMask {
        id: gradientFrame_
        objectName: root.objectName + "_gradient_frame"
        anchors.fill: parent
        visible: area_.activeFocus && root.editable_

        Rectangle {
            anchors.fill: parent
            radius: root.inputCornerRadius
            color: "transparent"
            border.width: DesignTokens.borderWidthXS
            border.color: "#FFFFFF"
        }
    }

    Flickable {
        id: flick_
        objectName: root.objectName + "_scroll"
        anchors.fill: parent
        anchors.margins: root.inputContentPadding
        anchors.bottomMargin: editRow_.visible ? root.height - editRow_.y + 8
                              : toolRow_.visible ? root.height - toolRow_.y + 8
                              : root.inputContentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: area_.implicitHeight

        TextArea {
            id: area_
            objectName: root.objectName + "_input"
            width: flick_.width
            padding: 0
            leftPadding: 0
            rightPadding: 0
            topPadding: 0
            bottomPadding: 0
            background: null
            wrapMode: TextEdit.Wrap
            textFormat: root.showsMarkdown_ ? TextEdit.MarkdownText : TextEdit.PlainText
            readOnly: !root.editable_
            selectByMouse: true
            color: root.inputTextColor
            placeholderText: root.inputPlaceholderText
            placeholderTextColor: root.inputPlaceholderColor
            font.family: DesignTokens.fontFamily
            font.pixelSize: root.inputTextStyleType === "Helper" ? DesignTokens.fontSizeXS : DesignTokens.fontSizeS
            // A preview's links lead nowhere: no handler opens them.

            onTextChanged: {
                if (root.displaying_ || !root.editable_ || root.showsMarkdown_)
                    return
                root.inputText = text
                root.outputTextEdited()
            }
        }
    }

    // -- copy and edit
    Row {
        id: toolRow_
        x: 12
        y: root.height - 12 - height
        spacing: 12
        visible: !root.isEditing && (root.inputShowCopyButton || root.inputShowEditButton)

        Repeater {
            model: [
                { name: "_copy", shown: root.inputShowCopyButton, icon: VXAppRes2.image_icon_copy_blue_svg },
                { name: "_edit", shown: root.inputShowEditButton, icon: VXAppRes2.image_icon_edit_blue_svg }
            ]

            Rectangle {
                id: tool_
                required property var modelData

                objectName: root.objectName + modelData.name
                visible: modelData.shown
                width: 32
                height: 32
                radius: 6
                color: toolMouse_.containsMouse ? Color.neutral.fill.c9 : "transparent"

                Accessible.role: Accessible.Button
                Accessible.name: objectName

                VXIcon {
                    anchors.centerIn: parent
                    inputIconSize: 16
                    source: tool_.modelData.icon
                }

                MouseArea {
                    id: toolMouse_
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (tool_.modelData.name === "_copy")
                            root.outputCopyClicked()
                        else
                            root.startEditing_()
                    }
                }
            }
        }
    }

    // -- Cancel and Yes while editing
    Row {
        id: editRow_
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: root.height - 16 - height
        spacing: 16
        visible: root.isEditing

        VXButton {
            objectName: root.objectName + "_cancel"
            height: 32
            width: Math.max(80, implicitContentWidth + 32)
            inputType: "default"
            inputTextType: "Body"
            inputText: qsTranslate(root.tr_, "Cancel")
            onClicked: root.cancelEditing_()
        }

        VXButton {
            objectName: root.objectName + "_confirm"
            height: 32
            width: Math.max(80, implicitContentWidth + 32)
            inputType: "black"
            inputBgColor: Color.neutral.fill.c1
            inputTextColor: Color.neutral.text.c8
            inputTextType: "Body"
            inputText: qsTranslate(root.tr_, "Yes")
            onClicked: root.confirmEditing_()
        }
    }
}
