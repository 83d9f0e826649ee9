import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton

// Label-value rows; the values of the editable keys can be edited in place,
// one key at a time. Options are records {label, key, children (the value
// text), icon, btnText}.
Item {
    id: root

    signal iconClicked(string key)
    signal btnClicked(string key)
    signal editValueChanged(string key, string value)
    signal editReset(string key)

    property var inputOptions: []
    property real inputMarginH: 16
    property real inputMarginV: 16
    property string inputTitle: ""
    property string inputLabelType: "Caption"
    property string inputTextType: "SubCaption"
    property int inputTextHAlignment: Text.AlignRight
    property bool inputIsBtnEnabled: true
    property bool inputIsReplaceEmptyStrWithOther: false
    property string inputReplaceEmptyStr: "--"
    property var inputEditableKeys: []
    property int inputEditMaxLength: 30
    property url inputResetIconSource: ""
    // Plain unless the caller's own texts carry markup.
    property int inputTextFormat: Text.PlainText

    // The key being edited; empty when none is.
    property string editingKey_: ""

    function isEditable_(key) {
        return !!inputEditableKeys && inputEditableKeys.indexOf(key) >= 0
    }
    function startEdit_(key) {
        // The focus coming here confirms an edit of another key first.
        if (editingKey_ !== "" && editingKey_ !== key)
            root.forceActiveFocus()
        editingKey_ = key
    }
    // Editing ends before anything is emitted, so that the focus leaving
    // the field does not confirm a second time.
    function confirmEdit_(key, oldValue, text) {
        if (editingKey_ !== key)
            return
        editingKey_ = ""
        const value = String(text).trim()
        if (value !== String(oldValue))
            editValueChanged(key, value)
    }
    function cancelEdit_() {
        editingKey_ = ""
    }
    function resetEdit_(key) {
        editingKey_ = ""
        editReset(key)
    }

    implicitHeight: rows.implicitHeight + 2 * inputMarginV
    activeFocusOnTab: true
    focus: true

    Accessible.role: Accessible.EditableText
    Accessible.name: objectName

    // A tap on the blank area takes the focus here, which confirms an edit.
    MouseArea {
        anchors.fill: parent
        enabled: root.editingKey_ !== ""
        onPressed: root.forceActiveFocus()
    }

    Column {
        id: rows
        x: root.inputMarginH
        y: root.inputMarginV
        width: Math.max(0, root.width - 2 * root.inputMarginH)
        spacing: 16

        VXText {
            visible: root.inputTitle !== ""
            width: parent.width
            text: root.inputTitle
            textFormat: root.inputTextFormat
            inputStyleType: "Title3"
            horizontalAlignment: Text.AlignLeft
        }

        Repeater {
            model: root.inputOptions

            RowLayout {
                id: row

                required property var modelData
                required property int index

                readonly property string key_: modelData.key !== undefined ? String(modelData.key) : ""
                readonly property string value_: modelData.children !== undefined && modelData.children !== null
                                                 ? String(modelData.children) : ""
                readonly property bool editable_: root.isEditable_(key_)
                readonly property bool editing_: root.editingKey_ !== "" && root.editingKey_ === key_
                readonly property string prefix_: root.objectName !== "" ? root.objectName : "descriptions"

                width: rows.width
                spacing: 8

                VXText {
                    text: row.modelData.label !== undefined ? String(row.modelData.label) : ""
                    inputStyleType: root.inputLabelType
                    color: Color.neutral.text.c3
                    wrapMode: Text.NoWrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: false
                }

                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(valueText.implicitHeight, row.editing_ ? editor.height : 0)

                    VXText {
                        id: valueText
                        objectName: row.prefix_ + "_value_" + row.key_
                        anchors.fill: parent
                        visible: !row.editing_
                        text: row.value_ === "" && root.inputIsReplaceEmptyStrWithOther ? root.inputReplaceEmptyStr : row.value_
                        textFormat: root.inputTextFormat
                        inputStyleType: root.inputTextType
                        color: Color.neutral.text.c2
                        horizontalAlignment: root.inputTextHAlignment
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }

                    VXGradientRect {
                        id: editor
                        visible: row.editing_
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 208
                        height: 28
                        cornerRadius: 6
                        borderColor: Color.brand.nor
                        gradientStart: "transparent"
                        gradientEnd: "transparent"

                        TextInput {
                            id: field
                            objectName: row.prefix_ + "_input_" + row.key_
                            anchors.left: parent.left
                            anchors.leftMargin: 8
                            anchors.right: resetIcon.visible ? resetIcon.left : parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            font.family: DesignTokens.fontFamily
                            font.pixelSize: 12
                            color: Color.neutral.text.c2
                            selectByMouse: true
                            clip: true
                            maximumLength: root.inputEditMaxLength

                            Keys.onReturnPressed: root.confirmEdit_(row.key_, row.value_, text)
                            Keys.onEnterPressed: root.confirmEdit_(row.key_, row.value_, text)
                            Keys.onEscapePressed: root.cancelEdit_()
                            // A press on the reset icon takes the focus first
                            // (a panel may take it on every press): the reset,
                            // not the text typed, ends that edit.
                            onActiveFocusChanged: {
                                if (!activeFocus && row.editing_ && !(resetIcon.visible
                                                                      && resetIcon.mouseItem.containsMouse))
                                    root.confirmEdit_(row.key_, row.value_, text)
                            }
                        }

                        VXIcon {
                            id: resetIcon
                            objectName: row.prefix_ + "_reset_" + row.key_
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.inputResetIconSource.toString() !== ""
                            source: root.inputResetIconSource
                            inputIconSize: 16
                            svgColor: mouseItem.containsMouse ? Color.brand.nor : Color.neutral.text.c3
                            mouseItem.enabled: visible

                            Connections {
                                target: resetIcon.mouseItem
                                function onClicked() {
                                    root.resetEdit_(row.key_)
                                }
                            }
                        }
                    }

                    // Filled, selected and focused each time editing starts.
                    Connections {
                        target: row
                        function onEditing_Changed() {
                            if (!row.editing_)
                                return
                            field.text = row.value_
                            field.selectAll()
                            field.forceActiveFocus()
                        }
                    }
                }

                VXIcon {
                    id: editButton
                    objectName: row.prefix_ + "_edit_" + row.key_
                    visible: row.editable_ && !row.editing_
                    source: row.modelData.icon || ""
                    inputIconSize: 16
                    svgColor: Color.brand.nor
                    mouseItem.enabled: visible
                    Layout.alignment: Qt.AlignVCenter

                    Connections {
                        target: editButton.mouseItem
                        function onClicked() {
                            root.startEdit_(row.key_)
                        }
                    }
                }

                VXIcon {
                    id: iconButton
                    objectName: row.prefix_ + "_icon_" + row.key_
                    // Shown once its picture has loaded.
                    visible: !row.editable_ && status === Image.Ready
                    source: row.editable_ ? "" : (row.modelData.icon || "")
                    inputIconSize: 16
                    mouseItem.enabled: visible
                    Layout.alignment: Qt.AlignVCenter

                    Connections {
                        target: iconButton.mouseItem
                        function onClicked() {
                            root.iconClicked(row.key_)
                        }
                    }
                }

                VXButton {
                    objectName: row.prefix_ + "_btn_" + row.key_
                    visible: row.modelData.btnText !== undefined && row.modelData.btnText !== ""
                    enabled: root.inputIsBtnEnabled
                    inputType: "danger"
                    inputText: row.modelData.btnText !== undefined ? String(row.modelData.btnText) : ""
                    inputTextType: "Helper"
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 2
                    bottomPadding: 2
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: root.btnClicked(row.key_)
                }
            }
        }
    }
}
