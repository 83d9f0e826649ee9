import QtQuick
import QtQuick.Dialogs
import Theme
import Singleton
import VXBasicComponents
import VXCombinationComponents

// The personal data: avatar, nickname and gender, each saved on change.
Item {
    id: root
    objectName: "comp_profile_me_page"

    property string comPath: ""
    property string value: ""

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    // A picked picture shown before the server has taken it.
    property string localAvatarPath_: ""
    readonly property string displayAvatar_: localAvatarPath_ !== "" ? localAvatarPath_ : accountVM.headimg
    property string savedNickname_: accountVM.nickname

    readonly property var genderOptions_: [
        { label: qsTranslate(trContext_, "Male"), value: "male" },
        { label: qsTranslate(trContext_, "Female"), value: "female" },
        { label: qsTranslate(trContext_, "NotSpecific"), value: "not_specific" }
    ]

    function genderValue_(number) {
        return number === 1 ? "male" : number === 2 ? "female" : "not_specific"
    }
    function genderNumber_(value) {
        return value === "male" ? 1 : value === "female" ? 2 : 0
    }

    // Only the server's picture is ever sent with a profile update, never
    // a local file.
    function saveNickname_() {
        if (accountVM.isProfileUpdating || nicknameInput_.text === savedNickname_)
            return
        accountVM.updateProfile(nicknameInput_.text, accountVM.headimg, accountVM.gender)
    }

    function chooseGender_(value) {
        const number = genderNumber_(value)
        if (accountVM.isProfileUpdating || number === accountVM.gender) {
            genderGroup_.inputSelectedValue = genderValue_(accountVM.gender)
            return
        }
        accountVM.updateProfile(nicknameInput_.text, accountVM.headimg, number)
    }

    Connections {
        target: accountVM
        function onNicknameChanged() { root.savedNickname_ = accountVM.nickname }
        function onAvatarSelected(fileUrl) { root.localAvatarPath_ = fileUrl }
        function onHeadimgChanged() {
            if (root.localAvatarPath_ !== "")
                root.localAvatarPath_ = ""
        }
        // A failed upload brings the old picture back. The argument, not the
        // property: the layout may already have reset the property.
        function onErrorMessageChanged(message) {
            if (message !== "" && root.localAvatarPath_ !== "")
                root.localAvatarPath_ = ""
        }
        function onSigRequestSelectAvatar(startDir) {
            fileDialog_.currentFolder = startDir
            fileDialog_.open()
        }
    }

    FileDialog {
        id: fileDialog_
        objectName: "dialog_profile_avatar_file"
        // No language has a text for this title: it shows as it stands.
        title: "Select Avatar"
        nameFilters: ["Image files (*.jpg *.jpeg *.png *.webp)"]
        fileMode: FileDialog.OpenFile
        onAccepted: accountVM.applyAvatarFilePath(selectedFile.toString())
    }

    Column {
        width: parent.width
        spacing: 24

        Column {
            spacing: 12

            VXText {
                inputStyleType: "Title3"
                text: qsTranslate(root.trContext_, "AccountAvatar")
            }
            Item {
                width: 64
                height: 64

                VXAvatar {
                    objectName: "avatar_profile_me"
                    inputIconSize: 64
                    inputIsRounded: root.displayAvatar_ !== ""
                    source: root.displayAvatar_ !== "" ? root.displayAvatar_
                                                       : VXAppRes2.image_picture_login_avatar_login_big_png
                    onOutputClicked: accountVM.selectAndUploadAvatar()
                }
                VXIcon {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    inputIconSize: 20
                    source: VXAppRes2.image_icon_account_upload_svg
                    mouseItem.enabled: false
                }
            }
        }

        Column {
            width: parent.width
            spacing: 12

            VXText {
                inputStyleType: "Title3"
                text: qsTranslate(root.trContext_, "Username")
            }
            VXCustomInput {
                id: nicknameInput_
                objectName: "input_profile_username"
                width: parent.width
                radius: 8
                textValue: accountVM.nickname
                placeholderText: qsTranslate(root.trContext_, "EnterUsername")
                // Saved, then unfocused: a second Enter repeats nothing.
                onEditingFinished: {
                    root.saveNickname_()
                    nicknameInput_.textField.focus = false
                }
            }
        }

        Column {
            spacing: 12

            VXText {
                inputStyleType: "Title3"
                text: qsTranslate(root.trContext_, "Gender")
            }
            VXRadioGroup {
                id: genderGroup_
                objectName: "radiogroup_profile_gender"
                orientation: "horizontal"
                fontSize: 14
                inputOptions: root.genderOptions_
                inputSelectedValue: root.genderValue_(accountVM.gender)
                onChanged: value => root.chooseGender_(value)
            }
        }
    }
}
