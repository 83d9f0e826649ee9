import QtQuick
import Theme
import VXBasicComponents

// The platform chooser of the live panel. A platform with a sign-in of its
// own starts the sign-in and closes the chooser; "Custom" and the platforms
// reached by an RTMP server and key open the RTMP form (which closes the
// chooser as it opens).
VXDialog {
    id: root
    objectName: "dialog_add_live_platform"

    readonly property string trContext_: cppGlobalViewModel.tavroStudio_
    // The region's list and the test-only platforms; the global view model's
    // switches unless set.
    property bool isInternal: cppGlobalViewModel.isInternal
    property bool isTestLive: cppGlobalViewModel.isTestLive

    // {key, icon, labelKey, isTest, signIn}: signIn is the live list's
    // platform key of a sign-in platform, empty for an RTMP platform.
    readonly property var intelPlatformList: [
        { key: "RTMP", icon: "intel/RTMP.png", labelKey: "CustomizedText", isTest: false, signIn: "" },
        { key: "YouTube", icon: "intel/YouTube.png", labelKey: "YouTube", isTest: false, signIn: "YouTube" },
        { key: "Twitch", icon: "intel/Twitch.png", labelKey: "Twitch", isTest: false, signIn: "Twitch" },
        { key: "FacebookLive", icon: "intel/FacebookLive.png", labelKey: "FacebookLive", isTest: true, signIn: "Facebook" },
        { key: "TikTok", icon: "intel/TikTok.png", labelKey: "TikTok", isTest: true, signIn: "TikTok" },
        { key: "AmazonLive", icon: "intel/AmazonLive.png", labelKey: "AmazonLive", isTest: false, signIn: "" },
        { key: "Instagram", icon: "intel/Instagram.png", labelKey: "Instagram", isTest: true, signIn: "Instagram" },
        { key: "X", icon: "intel/X.png", labelKey: "XPlatform", isTest: true, signIn: "Twitter" },
        { key: "Kick", icon: "intel/Kick.png", labelKey: "Kick", isTest: false, signIn: "" },
        { key: "Trovo", icon: "intel/Trovo.png", labelKey: "Trovo", isTest: true, signIn: "Trovo" },
        { key: "Rumble", icon: "intel/Rumble.png", labelKey: "Rumble", isTest: false, signIn: "" },
        { key: "GameChanger", icon: "intel/GameChanger.png", labelKey: "GameChanger", isTest: false, signIn: "" },
        { key: "OnlyFans", icon: "intel/OnlyFans.png", labelKey: "OnlyFans", isTest: false, signIn: "" },
        { key: "Nonolive", icon: "intel/Nonolive.png", labelKey: "Nonolive", isTest: true, signIn: "" },
        { key: "Steam", icon: "intel/Steam.png", labelKey: "Steam", isTest: false, signIn: "" }
    ]
    readonly property var cnPlatformList: [
        { key: "RTMP", icon: "cn/RTMP.png", labelKey: "CustomizedText", isTest: false, signIn: "" },
        { key: "bilibili", icon: "cn/bilibili.png", labelKey: "Bilibili", isTest: false, signIn: "" },
        { key: "douyin", icon: "cn/douyin.png", labelKey: "Douyin", isTest: true, signIn: "Douyin" },
        { key: "huya", icon: "cn/huya.png", labelKey: "Huya", isTest: false, signIn: "" },
        { key: "douyu", icon: "cn/douyu.png", labelKey: "Douyu", isTest: false, signIn: "" },
        { key: "kuaishou", icon: "cn/kuaishou.png", labelKey: "Kuaishou", isTest: true, signIn: "Kuaishou" },
        { key: "zhanqi", icon: "cn/zhanqi.png", labelKey: "Zhanqi", isTest: true, signIn: "" },
        { key: "Nonolive", icon: "cn/Nonolive.png", labelKey: "Nonolive", isTest: true, signIn: "" },
        { key: "YY", icon: "cn/YY.png", labelKey: "YY", isTest: false, signIn: "" },
        { key: "Steam", icon: "cn/Steam.png", labelKey: "Steam", isTest: false, signIn: "" }
    ]
    readonly property var currentPlatformList: (isInternal ? cnPlatformList : intelPlatformList)
        .filter(entry => isTestLive || !entry.isTest)

    function choose(entry) {
        if (entry.signIn !== "") {
            liveVM.selectLiveAdd(entry.signIn)
            close()
        } else {
            liveVM.selectLiveAdd("Customized", entry.labelKey)
        }
    }

    inputTitle: qsTranslate(trContext_, "AddLivePlatform")
    inputIsShowConfirm: false
    inputIsShowCancel: false
    inputDlgDetailPaddingH: 52
    inputDlgDetailPaddingVB: 40

    inputContent: Component {
        Item {
            implicitWidth: grid.implicitWidth
            implicitHeight: grid.implicitHeight

            Grid {
                id: grid
                objectName: "grid_live_platforms"
                anchors.horizontalCenter: parent.horizontalCenter
                columns: 5
                columnSpacing: 24
                rowSpacing: 24

                Repeater {
                    model: root.currentPlatformList

                    Column {
                        id: cell
                        required property var modelData
                        objectName: "btn_live_platform_" + modelData.key
                        width: 80
                        spacing: 8

                        Accessible.role: Accessible.Button
                        Accessible.name: objectName

                        Rectangle {
                            width: 80
                            height: 80
                            radius: 12
                            color: cellArea.containsMouse ? Color.neutral.fill.c8 : "transparent"

                            Image {
                                anchors.fill: parent
                                sourceSize: Qt.size(160, 160)
                                source: "qrc:res2/data/image/icon/live/" + cell.modelData.icon
                            }
                            MouseArea {
                                id: cellArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.choose(cell.modelData)
                            }
                        }
                        VXText {
                            objectName: cell.objectName + "_label"
                            width: 80
                            font.pixelSize: 14
                            lineHeight: 22
                            lineHeightMode: Text.FixedHeight
                            text: qsTranslate(root.trContext_, cell.modelData.labelKey)
                        }
                    }
                }
            }
        }
    }
}
