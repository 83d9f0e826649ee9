import QtQuick
import Theme
import Singleton
import VXBasicComponents
import VXCombinationComponents

// The custom brief: a one-line theme, content type, platform and duration,
// genre, style and shooting-limit tags, and a free description. It holds
// keys and shows their translations; the keys go to the cloud.
Flickable {
    id: root

    property string theme: ""
    property string contentType: "ContentTypeShortVideoStory"
    property string platform: "PlatformXiaohongshu"
    property string duration: "Duration1To3Min"
    property var selectedGenres: ["GenreLifeFlow", "GenreProductSeed"]
    property var selectedStyles: ["StyleRealistic", "StyleFastPace"]
    property var selectedShooting: ["ShootLowCost", "Shoot1To2People"]
    property string extraDesc: ""
    readonly property bool isThemeValid: theme.trim() !== ""

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    readonly property var contentTypeKeys_: ["ContentTypeShortFilm", "ContentTypeShortVideoStory",
        "ContentTypeVlogScript", "ContentTypeAdFilm", "ContentTypeProductSeed", "ContentTypeMicroFilm",
        "ContentTypeDocShort"]
    readonly property var platformIcons_: ({
        "PlatformDouyin": VXAppRes2.image_icon_creativity_platform_icon_douyin_20_png,
        "PlatformTikTok": VXAppRes2.image_icon_creativity_platform_icon_tiktok_20_png,
        "PlatformKuaishou": VXAppRes2.image_icon_live_kuaishou_png,
        "PlatformYoutube": VXAppRes2.image_icon_creativity_platform_icon_youtube_20_png,
        "PlatformYoutubeShorts": VXAppRes2.image_icon_creativity_platform_icon_youtube_20_png,
        "PlatformXiaohongshu": VXAppRes2.image_icon_creativity_platform_icon_xiaohongshu_20_png,
        "PlatformBilibili": VXAppRes2.image_icon_creativity_platform_icon_bilibili_20_png,
        "PlatformShipinhao": VXAppRes2.image_icon_creativity_platform_icon_shipinhao_20_png
    })
    readonly property var platformKeys_: ["PlatformDouyin", "PlatformTikTok", "PlatformKuaishou",
        "PlatformYoutube", "PlatformYoutubeShorts", "PlatformXiaohongshu", "PlatformBilibili", "PlatformShipinhao"]
    readonly property var durationKeys_: ["Duration15Sec", "Duration30Sec", "Duration60Sec", "Duration1To3Min",
        "Duration3To5Min", "Duration5To8Min"]
    readonly property var genreKeys_: ["GenreLifeFlow", "GenreHealing", "GenreLightComedy", "GenreWorkplace",
        "GenreLightTwist", "GenreProductSeed", "GenreAdStory", "GenreTravel", "GenreGrowth", "GenreSuspense"]
    readonly property var styleKeys_: ["StyleRealistic", "StyleFreshHealing", "StyleFastPace", "StyleEmotional",
        "StyleCinematic", "StyleTech", "StyleWarmAmbient", "StylePremium"]
    readonly property var shootingKeys_: ["ShootMobile", "ShootLowCost", "Shoot1To2People", "ShootIndoor",
        "ShootNoVfx"]

    // The four labelled rows share the widest of their labels.
    readonly property real labelWidth_: Math.max(themeLabel_.implicitWidth, contentTypeLabel_.implicitWidth,
                                                 platformLabel_.implicitWidth, durationLabel_.implicitWidth)

    function options_(keys, icons) {
        return keys.map(key => ({ value: key, label: qsTranslate(root.tr_, key),
                                  icon: icons && icons[key] ? icons[key] : "" }))
    }

    // key -> its translation
    function labels_(keys) {
        const out = {}
        for (const key of keys)
            out[key] = qsTranslate(root.tr_, key)
        return out
    }

    // Removes a selected key, appends another: the list keeps the order of
    // selection after the defaults.
    function toggle_(list, key) {
        const next = list.slice()
        const at = next.indexOf(key)
        if (at >= 0)
            next.splice(at, 1)
        else
            next.push(key)
        return next
    }

    function generateScript() {
        inspirationSceneVM.generateCustomScript(theme, contentType, platform, duration, selectedGenres,
                                                selectedStyles, selectedShooting, extraDesc)
    }

    function resetForm() {
        themeInput_.text = ""
        extraInput_.inputText = ""
        theme = ""
        contentType = "ContentTypeShortVideoStory"
        platform = "PlatformXiaohongshu"
        duration = "Duration1To3Min"
        selectedGenres = ["GenreLifeFlow", "GenreProductSeed"]
        selectedStyles = ["StyleRealistic", "StyleFastPace"]
        selectedShooting = ["ShootLowCost", "Shoot1To2People"]
        extraDesc = ""
    }

    objectName: "comp_inspiration_custom_form"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    contentHeight: column_.height

    component RowLabel: VXText {
        inputStyleType: "Caption"
        color: Color.neutral.text.c2
        wrapMode: Text.NoWrap
        horizontalAlignment: Text.AlignLeft
    }

    component FormCascader: VXCascader {
        width: 400
        height: 40
        inputMaxPopupW: 400
        inputMinPopupW: 400
        inputPanelItemWidth: 400
        inputIsPopupShowAll: true
        inputPlaceholder: ""
        inputDisplayStyleType: "Body"
        inputDisplayTextColor: Color.neutral.text.c2
        inputItemHPadding: 16
        inputItemVPadding: 8
        inputMenuItemHPadding: 8
        inputMenuListPadding: 8
        inputMenuOuterPadding: 0
        inputMenuSelectedTextWeight: Font.Normal
    }

    // A label and a wrapping flow of tag chips, one per key.
    component TagRow: Item {
        id: tagRow_
        property string label: ""
        property real labelMinWidth: 0
        property string namePrefix: ""
        property var keys: []
        property var labels: ({})
        property var selected: []
        property real chipHeight: 32
        signal toggled(string key)

        height: Math.max(tagLabel_.height, flow_.height)

        RowLabel {
            id: tagLabel_
            width: Math.max(tagRow_.labelMinWidth, implicitWidth)
            height: tagRow_.chipHeight
            text: tagRow_.label
        }

        Flow {
            id: flow_
            x: tagLabel_.width + 12
            width: tagRow_.width - x
            spacing: 8

            Repeater {
                model: tagRow_.keys

                InspirationTagChip {
                    required property string modelData
                    objectName: tagRow_.namePrefix + modelData
                    inputTagLabel: tagRow_.labels[modelData] || modelData
                    inputTagSelected: tagRow_.selected.indexOf(modelData) >= 0
                    inputTagHeight: tagRow_.chipHeight
                    onOutputClicked: tagRow_.toggled(modelData)
                }
            }
        }
    }

    Column {
        id: column_
        width: root.width
        spacing: 24

        Column {
            id: upper_
            width: parent.width
            spacing: 24

            Row {
                height: 40
                spacing: 12
                RowLabel {
                    id: themeLabel_
                    width: root.labelWidth_
                    height: 40
                    text: qsTranslate(root.tr_, "OneLineThemeLabel")
                }
                VXCustomInput {
                    id: themeInput_
                    objectName: "input_inspiration_custom_theme"
                    width: 400
                    height: 40
                    radius: DesignTokens.borderRadiusS
                    customBorderColor: Color.neutral.border.c4
                    textLeftMargin: 16
                    textRightMargin: 16
                    textTopBottomPadding: 8
                    maximumLength: 200
                    onTextChanged: root.theme = text
                }
            }

            Row {
                height: 40
                spacing: 12
                RowLabel {
                    id: contentTypeLabel_
                    width: root.labelWidth_
                    height: 40
                    text: qsTranslate(root.tr_, "ContentTypeLabel")
                }
                FormCascader {
                    objectName: "cascader_inspiration_custom_content_type"
                    inputOptions: root.options_(root.contentTypeKeys_)
                    inputSelectedValue: [root.contentType]
                    onChanged: value => { if (value.length > 0) root.contentType = value[0] }
                }
            }

            Row {
                height: 40
                spacing: 12
                RowLabel {
                    id: platformLabel_
                    width: root.labelWidth_
                    height: 40
                    text: qsTranslate(root.tr_, "TargetPlatformLabel")
                }
                FormCascader {
                    objectName: "cascader_inspiration_custom_platform"
                    inputOptions: root.options_(root.platformKeys_, root.platformIcons_)
                    inputSelectedValue: [root.platform]
                    onChanged: value => { if (value.length > 0) root.platform = value[0] }
                }
            }

            Row {
                height: 40
                spacing: 12
                RowLabel {
                    id: durationLabel_
                    width: root.labelWidth_
                    height: 40
                    text: qsTranslate(root.tr_, "TargetDurationLabel")
                }
                FormCascader {
                    objectName: "cascader_inspiration_custom_duration"
                    inputOptions: root.options_(root.durationKeys_)
                    inputSelectedValue: [root.duration]
                    onChanged: value => { if (value.length > 0) root.duration = value[0] }
                }
            }

            TagRow {
                width: parent.width
                label: qsTranslate(root.tr_, "GenreLabel")
                labelMinWidth: root.labelWidth_
                namePrefix: "comp_inspiration_tag_genre_"
                keys: root.genreKeys_
                labels: root.labels_(root.genreKeys_)
                selected: root.selectedGenres
                onToggled: key => root.selectedGenres = root.toggle_(root.selectedGenres, key)
            }

            TagRow {
                width: parent.width
                label: qsTranslate(root.tr_, "StyleLabel")
                labelMinWidth: root.labelWidth_
                namePrefix: "comp_inspiration_tag_style_"
                keys: root.styleKeys_
                labels: root.labels_(root.styleKeys_)
                selected: root.selectedStyles
                onToggled: key => root.selectedStyles = root.toggle_(root.selectedStyles, key)
            }

            TagRow {
                width: parent.width
                label: qsTranslate(root.tr_, "ShootingRestrictionLabel")
                labelMinWidth: root.labelWidth_
                namePrefix: "comp_inspiration_tag_shooting_"
                keys: root.shootingKeys_
                labels: root.labels_(root.shootingKeys_)
                selected: root.selectedShooting
                chipHeight: 30
                onToggled: key => root.selectedShooting = root.toggle_(root.selectedShooting, key)
            }
        }

        Column {
            width: parent.width
            spacing: 8

            RowLabel {
                id: extraLabel_
                text: qsTranslate(root.tr_, "ExtraDescLabel")
            }

            InspirationGradientBorderInput {
                id: extraInput_
                objectName: "input_inspiration_custom_extra_desc"
                width: parent.width
                // The height left below the other rows, at least 130.
                inputHeight: Math.max(130, root.height - upper_.height - column_.spacing
                                          - extraLabel_.height - parent.spacing)
                height: inputHeight
                inputPlaceholderText: qsTranslate(root.tr_, "ExtraDescPlaceholder")
                inputPlaceholderColor: Color.ext.inputPlaceholder
                inputTextStyleType: "Body"
                inputTextColor: Color.neutral.text.c2
                onOutputTextEdited: root.extraDesc = inputText
            }
        }
    }
}
