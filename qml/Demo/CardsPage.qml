import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXSingleton
import VXBasicComponents
import VXCombinationComponents

// Gallery page of the card components.
Item {
    id: root

    readonly property var filters: ["Default", "Bright", "Nostalgia", "Blues", "Cold", "Vivid"]
    property var selectedFilter: "Bright"
    property var scenes: ["Default", "Vivid"]
    property bool drawerOpen: false

    function filterCards_(withTags) {
        return filters.map((name, i) => ({
            buttonKey: name,
            bgImageSource: VXAppRes2["image_picture_filter_" + name + "_png"],
            bottomTagText: name,
            topRightTagText: withTags && i === 1 ? "New" : "",
            isShowEnabled: withTags && i === 5,
            badgeConfig: withTags && i === 2 ? { isShow: true } : undefined
        }))
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight
        clip: true

        GridLayout {
            id: content
            width: parent.width
            columns: 2
            columnSpacing: DesignTokens.spacingL
            rowSpacing: DesignTokens.spacingL

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: DesignTokens.spacingM

                VXText { text: "VXButtonGroup"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                VXButtonGroup {
                    buttonData: root.filterCards_(true)
                    inputSelectedValues: root.selectedFilter
                    inputIsShowAddPrev: true
                    inputIsHoverShowRefresh: true
                    inputIsHoverShowDelete: true
                    inputContextMenuOptions: [{ label: "Rename", value: "rename" }, { label: "Delete", value: "delete" }]
                    onOutputSelectedValueChanged: function(v) { root.selectedFilter = v }
                }

                VXButtonGroup {
                    buttonData: root.filterCards_(false)
                    multiSelect: true
                    inputSelectedValues: root.scenes
                    inputIsSupportDropdown: true
                    inputIsExpanding: root.drawerOpen
                    buttonSize: Qt.size(64, 64)
                    inputIconSize: 64
                    onSigExpand: function(open) { root.drawerOpen = open }
                    onOutputSelectedValueChanged: function(v) { root.scenes = v }
                }

                VXText { text: "VXScrollableCardGroup"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                VXScrollableCardGroup {
                    width: 400
                    inputModel: root.filters.map((name, i) => ({
                        key: name, icon: VXAppRes2["image_picture_filter_" + name + "_png"], label: name,
                        enabled: i !== 4
                    }))
                    inputSelectedValue: root.selectedFilter
                    inputBottomTagBgColor: Color.ext.pictureLabelBg
                    inputBottomTagTextColor: Color.neutral.text.c7
                    // The tag's dark band stays dark in both themes, so the
                    // selected text stays light too.
                    inputBottomTagTextColorSelected: Color.neutral.text.c7
                    inputSelectedBorderColor: Color.brand.nor
                    inputSelectedBorderWidth: 2
                    onSigSelected: function(v) { root.selectedFilter = v }
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: DesignTokens.spacingM

                VXText { text: "VXDeviceCard and VXOptCard"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                VXDeviceCard {
                    Layout.preferredWidth: 496
                    inputRadius: 8
                    inputImgUrl: VXAppRes2.image_icon_wifi_wifi_3_svg
                    inputImgSize: 20
                    inputSvgBgSize: 40
                    inputSvgBgColor: Color.neutral.fill.c8
                    inputTitle: "Desk camera"
                    inputVal: 76
                    inputLeftBtnText: "Disconnect"
                    inputRightBtnText: "Settings"
                    inputIsShowRightTag: true
                    inputRightTagText: "New"
                }

                VXOptCard {
                    Layout.preferredWidth: 360
                    inputRadius: 8
                    inputImgUrl: VXAppRes2.image_icon_wifi_wifi_2_svg
                    inputTitle: "Travel camera"
                    inputVal: 9
                    inputIsCharging: true
                    inputLeftBtnText: "Rename"
                    inputRightBtnText: "Forget"
                    inputRightBtnIsEnabled: false
                }

                VXOptCard {
                    Layout.preferredWidth: 360
                    inputRadius: 8
                    inputImgUrl: VXAppRes2.image_icon_wifi_gray_svg
                    inputTitle: "Offline camera"
                    inputVal: 0
                    inputIsShowOptTips: true
                    inputOptTips: "The camera is out of reach. Move it closer to the computer."
                }

                VXText { text: "VXLiveCard"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                RowLayout {
                    spacing: DesignTokens.spacingM

                    VXLiveCard {
                        inputLivePlatform: "PlatformYoutube"
                        inputLivePlatformAvatar: VXFwRes.image_icon_avatar_default_png
                    }

                    VXLiveCard {
                        inputLivePlatform: "PlatformTikTok"
                        inputLivePlatformAvatar: VXFwRes.image_icon_avatar_default_png
                        liveStatus: "living"
                        inputLiveIcon: VXFwRes.image_icon_tips_tips_svg
                        inputLiveTime: "00:12:48"
                    }
                }
            }
        }
    }
}
