import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXSingleton
import VXBasicComponents

// The component gallery: the basic components with sample data, one page
// per group. Shown only in a debug build.
Item {
    id: root

    readonly property var pageNames: ["Text", "Buttons", "Switch", "Shapes", "Displays", "Overlays", "Controls", "Cards"]
    property int currentPage: 0
    // Opens a dialog and a cascader's panel on the overlays page (for its
    // screenshot).
    property bool showOverlays: false

    implicitWidth: 1100
    implicitHeight: 800

    Rectangle {
        anchors.fill: parent
        color: VXTheme.layoutBgColor
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: DesignTokens.spacingL
        spacing: DesignTokens.spacingM

        RowLayout {
            spacing: DesignTokens.spacingS

            VXText {
                text: "Components"
                inputStyleType: "Title1"
                Layout.fillWidth: false
            }

            Repeater {
                model: root.pageNames

                VXButton {
                    required property string modelData
                    required property int index
                    objectName: "demoPage_" + modelData
                    implicitWidth: 96
                    implicitHeight: 32
                    inputType: root.currentPage === index ? "primary" : "default"
                    inputTextType: "Body"
                    inputText: modelData
                    onClicked: root.currentPage = index
                }
            }
        }

        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: [textPage, buttonsPage, switchPage, shapesPage, displaysPage, overlaysPage, controlsPage,
                cardsPage][root.currentPage] || null
        }
    }

    component Section: ColumnLayout {
        property alias title: heading.text
        default property alias content: body.data
        spacing: DesignTokens.spacingS

        VXText {
            id: heading
            inputStyleType: "Title3"
            horizontalAlignment: Text.AlignLeft
        }

        Flow {
            id: body
            Layout.fillWidth: true
            spacing: DesignTokens.spacingM
        }
    }

    Component {
        id: textPage

        ColumnLayout {
            spacing: DesignTokens.spacingL

            Section {
                title: "VXText styles"

                Repeater {
                    model: ["Title1", "Title2", "Title3", "Body", "Caption", "Caption_Bold", "Helper",
                        "Helper_Medium", "Lead", "SubCaption"]

                    VXText {
                        required property string modelData
                        text: modelData
                        inputStyleType: modelData
                    }
                }
            }

            Section {
                title: "Mixed scripts"

                VXText { text: "设备 · 裝置 · デバイス · Gerät · Périphérique"; inputStyleType: "Lead" }
                VXLabel { text: "VXLabel" }
            }

            Section {
                title: "Elided text with its tooltip"

                VXText {
                    width: 220
                    text: "A long text that does not fit its width shows the whole of it on hover"
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }

                VXButton {
                    implicitWidth: 140
                    implicitHeight: 32
                    inputType: "default"
                    inputText: "Notify"
                    onClicked: GlobalSignal.notificationReceived("Gallery notice")
                }
            }

            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: buttonsPage

        ColumnLayout {
            spacing: DesignTokens.spacingL

            Section {
                title: "Types"

                Repeater {
                    model: ["primary", "danger", "default", "black", "disable", "text", "link", "label", "dashed"]

                    VXButton {
                        required property string modelData
                        implicitWidth: 96
                        implicitHeight: 36
                        inputType: modelData
                        inputText: modelData
                    }
                }
            }

            Section {
                title: "Disabled"

                Repeater {
                    model: ["primary", "default", "black", "link"]

                    VXButton {
                        required property string modelData
                        implicitWidth: 96
                        implicitHeight: 36
                        enabled: false
                        inputType: modelData
                        inputText: modelData
                    }
                }
            }

            Section {
                title: "Icons and loading"

                VXButton {
                    implicitWidth: 120
                    implicitHeight: 36
                    inputType: "primary"
                    inputText: "Refresh"
                    inputIconSource: VXFwRes.image_icon_refresh_refresh_svg
                    inputIconColor: "#FFFFFF"
                }
                VXButton {
                    implicitWidth: 120
                    implicitHeight: 36
                    inputType: "default"
                    inputText: "Next"
                    inputIconSource: VXFwRes.image_icon_arrow_right_svg
                    inputIconPosition: "right"
                }
                VXButton {
                    implicitWidth: 120
                    implicitHeight: 36
                    inputType: "primary"
                    inputText: "Saving"
                    inputIsLoading: true
                }
                VXButton {
                    implicitWidth: 36
                    implicitHeight: 36
                    inputType: "text"
                    inputIconSource: VXFwRes.image_icon_delete_small_svg
                    inputIconSize: 20
                }
            }

            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: switchPage

        ColumnLayout {
            spacing: DesignTokens.spacingL

            Section {
                title: "VXSwitch (cppSwitchViewModel)"

                VXSwitch {
                    objectName: "demoDarkSwitch"
                    checked: cppSwitchViewModel.isDarkMode_
                    onToggled: checked => cppSwitchViewModel.setIsDarkMode(checked)
                }
                VXSwitch {
                    objectName: "demoAutoSwitch"
                    type: "segmented"
                    checked: cppSwitchViewModel.isAutoMode_
                    onToggled: checked => cppSwitchViewModel.setIsAutoMode(checked)
                }
                VXText {
                    text: "dark " + cppSwitchViewModel.isDarkMode_ + ", auto " + cppSwitchViewModel.isAutoMode_
                    inputStyleType: "Helper"
                }
            }

            Section {
                title: "VXCheckBox and VXRadioItem"

                Repeater {
                    model: 3

                    VXCheckBox {
                        required property int index
                        select: index
                    }
                }
                VXCheckBox { select: 2; enabled: false }
                VXRadioItem { label: "First"; isSelected: true; textColor: Color.neutral.text.c2; fontSize: DesignTokens.fontSizeS }
                VXRadioItem { label: "Second"; textColor: Color.neutral.text.c2; fontSize: DesignTokens.fontSizeS }
                VXRadioItem { mode: "color"; dotColor: "#FF8641"; isSelected: true }
                VXRadioItem { mode: "color"; dotColor: "#26ABFC" }
            }

            Section {
                title: "Source of VXSwitch"

                Rectangle {
                    width: 700
                    height: 260
                    radius: DesignTokens.borderRadiusS
                    color: Color.neutral.fill.c10
                    border.color: Color.neutral.border.c4
                    clip: true

                    Text {
                        objectName: "demoSource"
                        anchors.fill: parent
                        anchors.margins: DesignTokens.spacingS
                        font.family: "monospace"
                        font.pixelSize: DesignTokens.fontSizeXS
                        color: Color.neutral.text.c2
                        textFormat: Text.PlainText
                        text: cppGlobalViewModel.readTextFile("qrc:/qml/VXBasicComponents/VXSwitch.qml")
                    }
                }
            }

            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: shapesPage

        ColumnLayout {
            spacing: DesignTokens.spacingL

            Section {
                title: "Rectangles"

                VXShadowRectangle { width: 120; height: 72; radius: DesignTokens.borderRadiusS }
                VXGradientRect { width: 120; height: 72; gradientStart: Color.brand.light; gradientEnd: Color.neutral.fill.c10 }
                VXDashRectangle { width: 120; height: 72; radius: 12; borderColor: Color.brand.nor }
                VXCustomRoundedShape { targetWidth: 120; targetHeight: 24; cornerRadii: [12, 0, 12, 0] }
            }

            Section {
                title: "VXDashLine"

                VXDashLine { width: 400 }
            }

            Section {
                title: "VXBubble"

                Repeater {
                    model: ["top", "right", "bottom", "left"]

                    VXBubble {
                        required property string modelData
                        width: 150
                        height: 72
                        inputArrowDirection: modelData
                        inputArrowPosition: 0.2

                        VXText { anchors.centerIn: parent; text: parent.parent.modelData }
                    }
                }
            }

            Section {
                title: "VXGrid"

                VXGrid {
                    columns: 3
                    inputOptions: [{ comp: "one" }, { comp: "two" }, { comp: "three" }, { comp: "four" }]
                }
            }

            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: displaysPage

        ColumnLayout {
            spacing: DesignTokens.spacingL

            Section {
                title: "Pictures"

                VXAvatar { source: VXFwRes.image_icon_avatar_default_png }
                VXAvatar { source: VXFwRes.image_picture_product_camera_png; inputIsRounded: true }
                VXIcon { source: VXFwRes.image_icon_message_message_success_svg; inputIconSize: 24 }
                VXIcon { source: VXFwRes.image_icon_message_message_warning_svg; inputIconSize: 24 }
                VXIcon { source: ThemeAsset.pick("image_icon_warning_warning", "svg", VXFwRes); inputIconSize: 24 }
                VXIcon { source: VXFwRes.image_icon_close_line_svg; inputIconSize: 24; svgColor: Color.brand.nor }
                VXBetaBadge {}
                VXBetaBadge { isGradient: false }
            }

            Section {
                title: "VXProgress"

                VXProgress { width: 240; inputProgressPercent: 35 }
                VXProgress { width: 240; inputProgressPercent: 70; inputIsShowIcon: true }
            }

            Section {
                title: "VXComboBoxItem"

                Column {
                    width: 220

                    VXComboBoxItem {
                        text.text: "With icon"
                        icon.source: VXFwRes.image_icon_tips_tips_svg
                    }
                    VXComboBoxItem {
                        text.text: "With arrow"
                        rightIcon.visible: true
                    }
                }
            }

            Section {
                title: "VXRingControl and VXFolderDialog"

                Rectangle {
                    width: 176
                    height: 176
                    radius: DesignTokens.borderRadiusS
                    color: Color.neutral.fill.c10

                    VXRingControl { anchors.centerIn: parent }
                }
                VXFolderDialog {}
            }

            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: overlaysPage

        OverlaysPage {
            showOverlays: root.showOverlays
        }
    }

    Component {
        id: controlsPage

        ControlsPage {}
    }

    Component {
        id: cardsPage

        CardsPage {}
    }
}
