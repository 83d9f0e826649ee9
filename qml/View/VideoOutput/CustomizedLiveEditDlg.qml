import QtQuick
import Theme
import Singleton
import VXBasicComponents
import VXCombinationComponents

// The RTMP form: server URL and stream key of a target, with a name and an
// icon for a custom server, or the steps to find them for a platform listed
// in the chooser. Nothing is checked: what the user typed is passed on.
VXDialog {
    id: root
    objectName: "dialog_customized_live_edit"

    readonly property string trContext_: cppGlobalViewModel.tavroStudio_
    property string platformTitleKey: ""
    property int customID: -1
    property var nameItem: null
    property var urlItem: null
    property var keyItem: null
    property string selectedIcon: "customized"
    // What of the edited target's stored address and key did not open on
    // this computer: "address", "key" or "".
    property string unreadablePart: ""
    readonly property bool isCustomPlatform: platformTitleKey === "" || platformTitleKey === "CustomizedText"
    // The region folder of a listed platform's icon; the global view
    // model's region unless set.
    property bool isInternal: cppGlobalViewModel.isInternal

    // The picker's icons, in order.
    readonly property var iconList: ["customized", "PClogo", "TAVROlogo", "RTMP", "YouTube", "Facebook", "Twitch",
        "TikTok", "bilibili", "douyin", "kuaishou", "OnlyFans", "YY", "Steam", "Trovo", "douyu", "huya", "maomaotou",
        "gougoutou"]
    // The icon file of each listed platform, by its title key.
    readonly property var listedIcons_: ({
        "AmazonLive": "AmazonLive", "Kick": "Kick", "Rumble": "Rumble", "GameChanger": "GameChanger",
        "OnlyFans": "OnlyFans", "Nonolive": "Nonolive", "Steam": "Steam", "Bilibili": "bilibili", "Huya": "huya",
        "Douyu": "douyu", "Zhanqi": "zhanqi", "YY": "YY"
    })
    // The first icon the picker shows; kept while the form lives.
    property int pickerPosition: 0

    function getPlatformDescKey() {
        return isCustomPlatform ? "" : "LiveRtmpDes" + platformTitleKey
    }
    function getPlatformIconName() {
        if (isCustomPlatform)
            return selectedIcon
        const stem = listedIcons_[platformTitleKey] !== undefined ? listedIcons_[platformTitleKey] : platformTitleKey
        return (isInternal ? "cn/" : "intel/") + stem
    }
    function getPlatformName() {
        return isCustomPlatform ? nameItem.text : qsTranslate(trContext_, platformTitleKey)
    }
    function setSelectedIcon(iconName) {
        selectedIcon = iconName
    }
    function getSelectedIcon() {
        return selectedIcon
    }

    width: 584
    anchors.centerIn: parent
    inputTitle: qsTranslate(trContext_, platformTitleKey !== "" ? platformTitleKey : "CustomizedText")
    inputDlgDetailPaddingH: 52
    inputDlgDetailPaddingVB: 32
    inputDlgContentMarginVB: 32
    inputBtnMinWidth: 80

    onOutputConfirmed: liveVM.customeConfirm(customID, getPlatformName(), urlItem.text, keyItem.text,
                                             getPlatformIconName())

    inputContent: Component {
        Column {
            width: 480
            spacing: 24

            Component.onCompleted: {
                root.nameItem = nameInput
                root.urlItem = urlInput.inputItem
                root.keyItem = keyInput.inputItem
            }

            Row {
                visible: root.isCustomPlatform
                spacing: 19

                Column {
                    spacing: 8

                    VXText {
                        horizontalAlignment: Text.AlignLeft
                        color: Color.neutral.text.c2
                        text: qsTranslate(root.trContext_, "RtmpName")
                    }
                    VXCustomInput {
                        id: nameInput
                        objectName: "input_live_edit_name"
                        width: 232
                        height: 48
                        customBorderColor: text === "" ? Color.neutral.border.c4 : Color.neutral.border.c1
                    }
                }

                Column {
                    spacing: 8

                    VXText {
                        horizontalAlignment: Text.AlignLeft
                        color: Color.neutral.text.c2
                        text: qsTranslate(root.trContext_, "LiveStreamIcon")
                    }
                    IconPicker {}
                }
            }

            VXColumnTextInput {
                id: urlInput
                objectName: "input_live_edit_url"
                textItem.text: qsTranslate(root.trContext_, "RtmpURL")
            }

            // The key is a secret: hidden as it is typed, shown on request.
            VXColumnTextInput {
                id: keyInput
                objectName: "input_live_edit_key"
                textItem.text: qsTranslate(root.trContext_, "StreamingKey")
                inputItem.isPassword: true
            }

            VXText {
                objectName: "text_live_edit_unreadable"
                visible: root.unreadablePart !== ""
                width: 480
                horizontalAlignment: Text.AlignLeft
                inputStyleType: "Helper"
                color: Color.functional.danger.text
                text: qsTranslate(root.trContext_, root.unreadablePart === "address" ? "LiveUrlUnreadableTips"
                                                                                     : "LiveKeyUnreadableTips")
            }

            Column {
                visible: !root.isCustomPlatform
                width: parent.width
                spacing: 12

                VXText {
                    objectName: "text_live_edit_title"
                    width: 480
                    horizontalAlignment: Text.AlignLeft
                    color: Color.neutral.text.c2
                    text: qsTranslate(root.trContext_, "LiveRtmpTitle").arg(root.getPlatformName())
                }
                Rectangle {
                    width: parent.width
                    height: description.implicitHeight + 20
                    radius: 8
                    color: Color.neutral.fill.c8

                    VXText {
                        id: description
                        objectName: "text_live_edit_description"
                        x: 10
                        y: 10
                        width: parent.width - 20
                        horizontalAlignment: Text.AlignLeft
                        inputStyleType: "Helper"
                        color: Color.neutral.text.c3
                        text: root.isCustomPlatform ? "" : qsTranslate(root.trContext_, root.getPlatformDescKey())
                    }
                }
            }
        }
    }

    // A strip of icons that scrolls by one with its arrows.
    component IconPicker: Row {
        id: picker
        objectName: "row_live_icon_picker"

        readonly property int count_: root.iconList.length
        readonly property bool leftShown_: root.pickerPosition > 0
        readonly property bool rightShown_: root.pickerPosition < count_ - 5
        readonly property int shownCount: Math.min(6, leftShown_ && rightShown_ ? 4
                                                   : leftShown_ || rightShown_ ? 5 : count_)

        function step_(by) {
            root.pickerPosition = Math.max(0, Math.min(count_ - 5, root.pickerPosition + by))
        }

        height: 48
        spacing: 8

        Arrow {
            objectName: "btn_live_icon_left"
            visible: picker.leftShown_
            source: VXAppRes2.image_icon_live_left_dir_png
            onClicked: picker.step_(-1)
        }
        Repeater {
            model: root.iconList.slice(root.pickerPosition, root.pickerPosition + picker.shownCount)

            Image {
                id: cell
                required property string modelData
                objectName: "btn_live_icon_" + modelData
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                sourceSize: Qt.size(64, 64)
                source: "qrc:res2/data/image/icon/live/" + modelData
                        + (modelData === root.selectedIcon ? "_select" : "") + ".png"

                Accessible.role: Accessible.Button
                Accessible.name: objectName

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.setSelectedIcon(cell.modelData)
                }
            }
        }
        Arrow {
            objectName: "btn_live_icon_right"
            visible: picker.rightShown_
            source: VXAppRes2.image_icon_live_right_dir_png
            onClicked: picker.step_(1)
        }
    }

    component Arrow: Image {
        id: arrow
        signal clicked()

        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        width: 32
        height: 32
        sourceSize: Qt.size(64, 64)

        Accessible.role: Accessible.Button
        Accessible.name: objectName

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: arrow.clicked()
        }
    }
}
