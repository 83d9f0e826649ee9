import QtQuick
import Singleton
import View

// The main layout signed out or in, with the avatar menu or a page of the
// profile dialog open, for the page screenshots, until the main window
// places the layout.
Item {
    id: root

    property bool signedIn: false
    // "", "avatarMenu", or a profile page: "Account", "Me" or "Logout".
    property string show: ""

    Component.onCompleted: {
        VXDialogManager.container = dialogLayer
        cppGlobalViewModel.isAccountOpen = true
        if (signedIn) {
            accountVM.isLoggedIn = true
            accountVM.nickname = "Nick"
            accountVM.email = "user@example.org"
            accountVM.phone = "13912345678"
            accountVM.gender = 2
        }
        if (show === "avatarMenu") {
            layout.avatarClicked_()
        } else if (show !== "") {
            layout.profileDialog.open()
            navigateLater.start()
        }
    }
    Component.onDestruction: {
        accountVM.isLoggedIn = false
        accountVM.nickname = ""
        accountVM.email = ""
        accountVM.phone = ""
    }

    // The profile dialog's content exists once it is shown.
    Timer {
        id: navigateLater
        interval: 1
        onTriggered: {
            const find = item => {
                if (item.objectName === "comp_profile_layout")
                    return item
                for (let i = 0; i < item.children.length; ++i) {
                    const found = find(item.children[i])
                    if (found)
                        return found
                }
                return null
            }
            const profileLayout = find(dialogLayer)
            if (profileLayout)
                profileLayout.navigateToPage(root.show)
        }
    }

    VXLayout {
        id: layout
        anchors.fill: parent
        inputSliderWidthN: 192
        inputSliderWidthS: 80
        inputSliderWidth: 192
        inputWindowWidth: root.width
        inputStretchThreshold: 1328
        inputInitialPage: "device"
        inputMenuOptions: [
            { label: "Device", value: "device", icon: "", activeIcon: "",
              compPath: "qrc:/qml/Demo/LayoutShotsContent.qml", componentName: "DevicePage" },
            { label: "Creativity", value: "creativity", icon: "", activeIcon: "",
              compPath: "qrc:/qml/Demo/LayoutShotsContent.qml", componentName: "CreativityPage" }
        ]
    }

    Item {
        id: dialogLayer
        anchors.fill: parent
        z: 500
        visible: false
    }
}
