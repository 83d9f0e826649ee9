import QtQuick
import QtQuick.Dialogs
import QtCore
import Theme
import VXBasicComponents
import VXSingleton
import Singleton

// The log folder, the log bundle and the feedback form. What the user entered
// stays until a submission succeeds.
Item {
    id: root
    objectName: "page_feedback_setting"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_
    readonly property int descriptionLimit: 3000
    readonly property int contactLimit: 60
    readonly property int imageLimit: 3
    readonly property bool signedIn_: typeof accountVM !== "undefined" && accountVM ? accountVM.isLoggedIn : false
    readonly property bool busy_: cppGlobalViewModel.isDownloadingLog || cppGlobalViewModel.isSubmittingFeedback

    property var uploadedImages: []
    readonly property int uploadedImageCount: uploadedImages.length
    property bool sendDeviceDetails: false
    property bool sendLogs: false
    property bool sendCrashedLogs: false
    property string problemDescription: ""
    property string userEmail: ""
    readonly property bool isContactInfoValid: userEmail.trim() !== ""
    readonly property bool canSubmit: problemDescription.trim() !== "" && isContactInfoValid

    readonly property alias descriptionEdit: descriptionEdit_
    readonly property alias contactInput: contactInput_
    readonly property alias saveDialog: saveDialog_
    readonly property alias imageDialog: imageDialog_

    // Drops what feedback does not take, then cuts to the limit; the cursor
    // keeps its place where the text still reaches it.
    function filterEdit_(edit, limit) {
        const filtered = cppGlobalViewModel.filterSpecialCharacters(edit.text)
        if (filtered !== edit.text) {
            const position = edit.cursorPosition
            edit.text = filtered
            edit.cursorPosition = Math.min(position, filtered.length)
        }
        if (edit.text.length > limit) {
            const position = edit.cursorPosition
            edit.text = edit.text.substring(0, limit)
            edit.cursorPosition = Math.min(position, limit)
        }
    }

    function addImage(url) {
        if (uploadedImages.length < imageLimit)
            uploadedImages = uploadedImages.concat([url])
    }

    function removeImage(index) {
        uploadedImages = uploadedImages.filter((url, i) => i !== index)
    }

    function submit() {
        cppGlobalViewModel.submitFeedback(problemDescription, userEmail, uploadedImages, sendDeviceDetails, sendLogs,
                                          sendCrashedLogs)
    }

    function clearAfterSuccess_() {
        descriptionEdit_.text = ""
        uploadedImages = []
        sendDeviceDetails = false
        sendLogs = false
        sendCrashedLogs = false
        if (!signedIn_)
            contactInput_.text = ""
    }

    function fileName_(path) {
        const parts = path.split("/")
        return parts[parts.length - 1]
    }

    Component.onCompleted: {
        if (signedIn_) {
            if (accountVM.email !== "")
                contactInput_.text = accountVM.email
            else if (accountVM.phone !== "")
                contactInput_.text = accountVM.phone
        }
    }

    Connections {
        target: cppGlobalViewModel
        function onSigLogZipReady(zipPath) {
            // The proposal lands in the user's downloads folder.
            saveDialog_.selectedFile = StandardPaths.writableLocation(StandardPaths.DownloadLocation) + "/"
                                       + root.fileName_(zipPath)
            saveDialog_.open()
        }
        function onSigLogZipFailed(errorType) {
            if (errorType === "PermissionDenied")
                permissionToast_.open()
            else if (errorType === "NotEnoughDiskSpace")
                diskToast_.open()
            else if (errorType === "LogFolderNotFound")
                folderToast_.open()
        }
        function onSigFeedbackSubmitted(success, message) {
            if (success) {
                successToast_.open()
                root.clearAfterSuccess_()
            } else {
                failedToast_.open()
            }
        }
    }

    // A click on empty space ends the editing.
    MouseArea {
        anchors.fill: parent
        onPressed: root.forceActiveFocus()
    }

    SettingScrollView {
        id: scroll_
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: sendButton_.top
        anchors.bottomMargin: 32
        spacing: 24

        Row {
            width: parent.width
            spacing: 16

            Repeater {
                model: [
                    { name: "open_log_folder", key: "OpenLogFolder", tip: "OpenLogFolderDes",
                      icon: VXAppRes2.image_icon_global_setting_open_folder_svg },
                    { name: "download_log_zip", key: "DownloadLogZip", tip: "DownloadLogZipDes",
                      icon: VXAppRes2.image_icon_global_setting_download_svg }
                ]

                delegate: Rectangle {
                    id: card_
                    required property var modelData
                    required property int index
                    readonly property bool inert_: index === 1 && cppGlobalViewModel.isDownloadingLog

                    objectName: "card_feedback_" + modelData.name
                    width: (parent.width - 16) / 2
                    height: 80
                    radius: 8
                    color: cardMouse_.containsMouse ? Color.neutral.fill.c9 : Color.neutral.fill.c10
                    border.width: cardMouse_.containsMouse ? 2 : 1
                    border.color: cardMouse_.containsMouse ? Color.brand.nor : Color.neutral.border.c5
                    Accessible.role: Accessible.Button
                    Accessible.name: objectName

                    Row {
                        anchors.centerIn: parent
                        spacing: 8

                        Image {
                            width: 24
                            height: 24
                            anchors.verticalCenter: parent.verticalCenter
                            source: card_.modelData.icon
                            sourceSize: Qt.size(24, 24)
                        }
                        VXText {
                            anchors.verticalCenter: parent.verticalCenter
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            text: qsTranslate(root.tr_, card_.modelData.key)
                        }
                    }

                    MouseArea {
                        id: cardMouse_
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (card_.index === 0)
                                cppGlobalViewModel.openLogFolder()
                            else if (!card_.inert_)
                                cppGlobalViewModel.downloadLogZip()
                        }
                    }

                    VXTooltip {
                        visible: cardMouse_.containsMouse
                        text: qsTranslate(root.tr_, card_.modelData.tip)
                    }
                }
            }
        }

        // The description.
        Column {
            width: parent.width
            spacing: 8

            Row {
                spacing: 4
                VXText {
                    color: Color.functional.danger.text
                    text: "*"
                }
                VXText {
                    inputStyleType: "Title3"
                    text: qsTranslate(root.tr_, "ProblemDescription")
                }
            }

            Rectangle {
                id: descriptionBox_
                width: parent.width
                height: Math.max(120, Math.min(312, descriptionEdit_.contentHeight + 46))
                radius: 6
                color: "transparent"
                border.width: descriptionEdit_.activeFocus ? 2 : 1
                border.color: descriptionEdit_.activeFocus ? Color.brand.nor : Color.neutral.border.c5

                Flickable {
                    id: descriptionFlick_
                    anchors.fill: parent
                    anchors.margins: 12
                    anchors.bottomMargin: 28
                    clip: true
                    interactive: false
                    contentWidth: width
                    contentHeight: descriptionEdit_.contentHeight

                    TextEdit {
                        id: descriptionEdit_
                        objectName: "input_feedback_description"
                        width: descriptionFlick_.width
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        selectByMouse: true
                        font.pixelSize: 14
                        color: Color.neutral.text.c2
                        Accessible.role: Accessible.EditableText
                        Accessible.name: objectName
                        onTextChanged: {
                            root.filterEdit_(descriptionEdit_, root.descriptionLimit)
                            root.problemDescription = text
                        }
                        onCursorRectangleChanged: {
                            if (cursorRectangle.y < descriptionFlick_.contentY)
                                descriptionFlick_.contentY = cursorRectangle.y
                            else if (cursorRectangle.y + cursorRectangle.height
                                     > descriptionFlick_.contentY + descriptionFlick_.height)
                                descriptionFlick_.contentY = cursorRectangle.y + cursorRectangle.height
                                                             - descriptionFlick_.height
                        }
                    }

                    VXText {
                        width: parent.width
                        visible: descriptionEdit_.text === "" && descriptionEdit_.preeditText === ""
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.Wrap
                        color: Color.ext.inputPlaceholder
                        text: qsTranslate(root.tr_, "ProblemDescriptionTip")
                    }
                }

                // The box scrolls first; at its ends the page does.
                WheelHandler {
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: event => {
                        const limit = Math.max(0, descriptionFlick_.contentHeight - descriptionFlick_.height)
                        const target = descriptionFlick_.contentY - event.angleDelta.y
                        if ((event.angleDelta.y > 0 && descriptionFlick_.contentY > 0)
                                || (event.angleDelta.y < 0 && descriptionFlick_.contentY < limit))
                            descriptionFlick_.contentY = Math.max(0, Math.min(limit, target))
                        else
                            scroll_.scrollBy(event.angleDelta.y)
                    }
                }

                VXText {
                    objectName: "text_feedback_description_count"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    font.pixelSize: 12
                    color: Color.neutral.text.c4
                    text: descriptionEdit_.text.length + "/" + root.descriptionLimit
                }

                MouseArea {
                    anchors.fill: parent
                    z: -1
                    cursorShape: Qt.IBeamCursor
                    onPressed: descriptionEdit_.forceActiveFocus()
                }
            }
        }

        // The pictures.
        Column {
            width: parent.width
            spacing: 8

            VXText {
                inputStyleType: "Title3"
                text: qsTranslate(root.tr_, "DescriptionImages")
            }
            VXText {
                objectName: "text_feedback_images_limit"
                inputStyleType: "Helper"
                color: Color.neutral.text.c4
                text: qsTranslate(root.tr_, "ImagesLimitDes").replace("%1", root.uploadedImageCount)
            }

            Row {
                spacing: 8

                Repeater {
                    model: root.uploadedImages

                    delegate: Item {
                        id: thumb_
                        required property var modelData
                        required property int index
                        objectName: "thumb_feedback_image_" + index
                        width: 80
                        height: 80

                        Rectangle {
                            id: thumbMask_
                            anchors.fill: parent
                            radius: 8
                            clip: true
                            color: Color.neutral.fill.c9

                            Image {
                                anchors.fill: parent
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                sourceSize: Qt.size(160, 160)
                                source: thumb_.modelData
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: Color.ext.feedbackThumbMask
                                opacity: 0.35
                            }
                        }

                        VXIcon {
                            objectName: thumb_.objectName + "_delete"
                            anchors.top: parent.top
                            anchors.right: parent.right
                            anchors.margins: 2
                            width: 16
                            height: 16
                            source: VXFwRes.image_icon_delete_small_svg
                            Accessible.role: Accessible.Button
                            Accessible.name: objectName

                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.removeImage(thumb_.index)
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "tile_feedback_add_image"
                    visible: root.uploadedImageCount < root.imageLimit
                    width: 80
                    height: 80
                    radius: 8
                    color: Color.neutral.fill.c9
                    Accessible.role: Accessible.Button
                    Accessible.name: objectName

                    VXIcon {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        source: VXFwRes.image_icon_add_big_svg
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: imageDialog_.open()
                    }
                }
            }
        }

        // The contact.
        Column {
            width: parent.width
            spacing: 8

            Row {
                spacing: 4
                VXText {
                    color: Color.functional.danger.text
                    text: "*"
                }
                VXText {
                    inputStyleType: "Title3"
                    text: qsTranslate(root.tr_, "ContactInfo")
                }
            }

            Rectangle {
                width: parent.width
                height: 44
                radius: 6
                color: "transparent"
                border.width: contactInput_.activeFocus ? 2 : 1
                border.color: contactInput_.activeFocus ? Color.brand.nor : Color.neutral.border.c5

                TextInput {
                    id: contactInput_
                    objectName: "input_feedback_contact"
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    verticalAlignment: TextInput.AlignVCenter
                    clip: true
                    selectByMouse: true
                    font.pixelSize: 14
                    color: Color.neutral.text.c2
                    Accessible.role: Accessible.EditableText
                    Accessible.name: objectName
                    onTextChanged: {
                        root.filterEdit_(contactInput_, root.contactLimit)
                        if (root.userEmail !== text)
                            root.userEmail = text
                    }
                }

                VXText {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    visible: contactInput_.text === "" && !contactInput_.activeFocus
                    color: Color.ext.inputPlaceholder
                    text: qsTranslate(root.tr_, "ContactInfoPlaceholder")
                }
            }
        }

        // What goes with the feedback.
        Column {
            width: parent.width
            spacing: 12

            Repeater {
                model: [
                    { name: "chk_feedback_device_details", key: "SendEmailDes", flag: "sendDeviceDetails" },
                    { name: "chk_feedback_send_logs", key: "SendLogDes", flag: "sendLogs" },
                    { name: "chk_feedback_send_crashed_logs", key: "SendCrashedLogs", flag: "sendCrashedLogs" }
                ]

                delegate: Row {
                    id: check_
                    required property var modelData
                    spacing: 8

                    VXCheckBox {
                        objectName: check_.modelData.name
                        anchors.verticalCenter: parent.verticalCenter
                        select: root[check_.modelData.flag] ? 2 : 0
                        onClicked: root[check_.modelData.flag] = !root[check_.modelData.flag]
                    }
                    VXText {
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 12
                        text: qsTranslate(root.tr_, check_.modelData.key)
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: remindRow_.implicitHeight + 24
            radius: 6
            color: Color.neutral.fill.c9

            Row {
                id: remindRow_
                anchors.fill: parent
                anchors.margins: 12
                spacing: 6

                VXIcon {
                    width: 16
                    height: 16
                    source: ThemeAsset.pick("image_icon_tips_reminder", "svg")
                }
                VXText {
                    width: parent.width - 22
                    horizontalAlignment: Text.AlignLeft
                    inputStyleType: "Helper"
                    wrapMode: Text.Wrap
                    text: qsTranslate(root.tr_, "SendFeedbackRemind")
                }
            }
        }
    }

    VXButton {
        id: sendButton_
        objectName: "btn_feedback_send"
        readonly property bool active_: root.canSubmit && !cppGlobalViewModel.isSubmittingFeedback
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        height: 36
        enabled: active_
        inputRadius: 6
        inputEnabledOpacity: 1
        inputBgColor: active_ ? Color.neutral.fill.c1 : Color.neutral.fill.c5
        inputTextColor: active_ ? Color.neutral.text.c8 : Color.neutral.text.c5
        inputTextType: "Body"
        inputText: qsTranslate(root.tr_, "Send")
        onClicked: root.submit()
    }

    Rectangle {
        objectName: "layer_feedback_busy"
        anchors.fill: parent
        visible: root.busy_
        color: "transparent"

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }

        Rectangle {
            anchors.centerIn: parent
            width: bubbleRow_.implicitWidth + 48
            height: bubbleRow_.implicitHeight + 40
            radius: 10
            color: Qt.rgba(0.13, 0.14, 0.15, 0.8)

            Row {
                id: bubbleRow_
                anchors.centerIn: parent
                spacing: 8

                AnimatedImage {
                    width: 24
                    height: 24
                    anchors.verticalCenter: parent.verticalCenter
                    playing: root.busy_
                    source: VXFwRes.image_gif_loading_gif
                }
                VXText {
                    objectName: "text_feedback_busy"
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#FFFFFF"
                    text: qsTranslate(root.tr_, cppGlobalViewModel.isSubmittingFeedback ? "SendingText"
                                                                                       : "ProcessingText")
                }
            }
        }
    }

    VXMessage {
        id: permissionToast_
        objectName: "toast_feedback_PermissionDenied"
        inputType: "Error"
        inputMsgAutoCloseDelay: 3000
        intputText: qsTranslate(root.tr_, "PermissionDenied")
    }
    VXMessage {
        id: diskToast_
        objectName: "toast_feedback_NotEnoughDiskSpace"
        inputType: "Error"
        inputMsgAutoCloseDelay: 3000
        intputText: qsTranslate(root.tr_, "NotEnoughDiskSpace")
    }
    VXMessage {
        id: folderToast_
        objectName: "toast_feedback_LogFolderNotFound"
        inputType: "Error"
        inputMsgAutoCloseDelay: 3000
        intputText: qsTranslate(root.tr_, "LogFolderNotFound")
    }
    VXMessage {
        id: successToast_
        objectName: "toast_feedback_SendSuccess"
        inputType: "Success"
        inputMsgAutoCloseDelay: 3000
        intputText: qsTranslate(root.tr_, "SendSuccess")
    }
    VXMessage {
        id: failedToast_
        objectName: "toast_feedback_SendFailed"
        inputType: "Error"
        inputMsgAutoCloseDelay: 3000
        intputText: qsTranslate(root.tr_, "SendFailed")
    }

    FileDialog {
        id: imageDialog_
        objectName: "dialog_feedback_select_image"
        title: "Select Image"
        nameFilters: ["Image files (*.png *.jpg *.jpeg *.bmp)"]
        fileMode: FileDialog.OpenFile
        onAccepted: root.addImage(selectedFile.toString())
    }

    FileDialog {
        id: saveDialog_
        objectName: "dialog_feedback_save_log_zip"
        title: "Save Log Zip"
        nameFilters: ["Zip files (*.zip)"]
        fileMode: FileDialog.SaveFile
        onAccepted: cppGlobalViewModel.saveLogZipTo(selectedFile.toString())
    }
}
