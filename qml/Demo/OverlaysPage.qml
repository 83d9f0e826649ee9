import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Theme
import Singleton
import VXSingleton
import VXBasicComponents

// Gallery page of the overlay and list components. Until the main window
// gives the dialog and toast hosts their containers, the page lends its own.
Item {
    id: root

    property bool showOverlays: false

    readonly property var fruitOptions: [
        { label: "Fruit", value: "fruit", children: [
            { label: "Apple", value: "apple" }, { label: "Pear", value: "pear" }, { label: "Plum", value: "plum" }
        ] },
        { label: "Vegetable", value: "veg", children: [
            { label: "Leaf", value: "leaf", children: [{ label: "Kale", value: "kale" }, { label: "Chard", value: "chard" }] },
            { label: "Root", value: "root", children: [{ label: "Beet", value: "beet" }, { label: "Carrot", value: "carrot" }] }
        ] },
        { label: "Grain", value: "grain" }
    ]
    property var fruitSelection: ["veg", "root", "carrot"]
    property string tabValue: "general"
    property var deviceInfo: [
        { label: "Name", key: "name", children: "Desk camera", icon: VXFwRes.image_icon_tips_tips_svg },
        { label: "Serial number", key: "serial", children: "" },
        { label: "Firmware", key: "firmware", children: "1.2.3", btnText: "Update" }
    ]

    Component.onCompleted: {
        if (!VXDialogManager.container)
            VXDialogManager.container = dialogLayer
        if (!VXMessageManager.column)
            VXMessageManager.column = toastColumn
    }

    // The cascader's panel is placed on the screen once the window shows.
    Timer {
        interval: 250
        running: root.showOverlays && root.Window.window !== null && root.Window.window.visible
        onTriggered: {
            cascader.openPanel()
            sampleDialog.open()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: DesignTokens.spacingL

        RowLayout {
            spacing: DesignTokens.spacingL
            Layout.alignment: Qt.AlignTop

            ColumnLayout {
                spacing: DesignTokens.spacingS
                Layout.alignment: Qt.AlignTop

                VXText { text: "VXDialog, VXSimpleDialog, VXMessage"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                Flow {
                    Layout.preferredWidth: 420
                    spacing: DesignTokens.spacingS

                    VXButton {
                        implicitWidth: 120; implicitHeight: 32; inputType: "default"; inputTextType: "Body"
                        inputText: "Dialog"
                        onClicked: sampleDialog.open()
                    }
                    VXButton {
                        implicitWidth: 120; implicitHeight: 32; inputType: "default"; inputTextType: "Body"
                        inputText: "Simple dialog"
                        onClicked: simpleDialog.open()
                    }
                    Repeater {
                        model: ["Info", "Success", "Warning", "Error"]

                        VXButton {
                            required property string modelData
                            implicitWidth: 96; implicitHeight: 32; inputType: "default"; inputTextType: "Body"
                            inputText: modelData
                            onClicked: {
                                toast.inputType = modelData
                                toast.intputText = modelData + " message"
                                toast.open()
                            }
                        }
                    }
                }

                VXText { text: "VXCascader"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                VXCascader {
                    id: cascader
                    objectName: "demoCascader"
                    inputOptions: root.fruitOptions
                    inputSelectedValue: root.fruitSelection
                    inputPlaceholder: "Choose"
                    inputIsClear: true
                    inputMaxPopupW: 360
                    Layout.preferredWidth: 240
                    onChanged: value => root.fruitSelection = value
                }

                Item { implicitHeight: 200 }
            }

            ColumnLayout {
                spacing: DesignTokens.spacingS
                Layout.alignment: Qt.AlignTop

                VXText { text: "VXMenu"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                Rectangle {
                    implicitWidth: menu.implicitWidth
                    implicitHeight: menu.implicitHeight
                    radius: 6
                    color: Color.ext.popupPanelBg
                    border.color: Color.neutral.border.c4

                    VXMenu {
                        id: menu
                        objectName: "demoMenu"
                        anchors.fill: parent
                        inputTitle: "Actions"
                        inputSelectedIndex: 1
                        inputOptions: [
                            { label: "Refresh", value: "refresh", icon: VXFwRes.image_icon_refresh_refresh_svg },
                            { label: "Selected", value: "selected" },
                            { label: "With tips", value: "tips", tips: "An option can carry a tip." },
                            { label: "New", value: "new", badgeConfig: { isShow: true } },
                            { label: "Coloured", value: "ai", coloredText: true }
                        ]
                    }
                }
            }

            ColumnLayout {
                spacing: DesignTokens.spacingS
                Layout.alignment: Qt.AlignTop

                VXText { text: "VXDescriptions"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

                Rectangle {
                    implicitWidth: 360
                    implicitHeight: descriptions.implicitHeight
                    radius: DesignTokens.borderRadiusS
                    color: Color.neutral.fill.c10

                    VXDescriptions {
                        id: descriptions
                        anchors.fill: parent
                        inputTitle: "Device"
                        inputOptions: root.deviceInfo
                        inputEditableKeys: ["name"]
                        inputIsReplaceEmptyStrWithOther: true
                        inputResetIconSource: VXFwRes.image_icon_refresh_refresh_svg
                        onEditValueChanged: (key, value) => {
                            const rows = root.deviceInfo.slice()
                            rows[0] = Object.assign({}, rows[0], { children: value })
                            root.deviceInfo = rows
                        }
                    }
                }
            }
        }

        VXText { text: "VXTab"; inputStyleType: "Title3"; horizontalAlignment: Text.AlignLeft }

        VXTab {
            Layout.preferredWidth: 520
            Layout.preferredHeight: 120
            inputIsShowBottomBorder: true
            inputSelectedValue: root.tabValue
            inputOptions: [
                { label: "General", value: "general", comp: tabText },
                { label: "Video", value: "video", comp: tabText },
                { label: "Audio", value: "audio", comp: tabText },
                { label: "Network", value: "network", comp: tabText },
                { label: "Advanced", value: "advanced", comp: tabText }
            ]
            onTabChanged: (index, item) => root.tabValue = item.value
        }

        Item { Layout.fillHeight: true }
    }

    Component {
        id: tabText

        VXText {
            text: "Content of " + root.tabValue
            horizontalAlignment: Text.AlignLeft
            topPadding: DesignTokens.spacingS
        }
    }

    // The hosts the main window will give.
    Item {
        id: dialogLayer
        anchors.fill: parent
        z: 500
        visible: false
    }

    Column {
        id: toastColumn
        anchors.horizontalCenter: parent.horizontalCenter
        y: 64
        z: 600
        spacing: 16
    }

    VXDialog {
        id: sampleDialog
        objectName: "demoDialog"
        anchors.centerIn: parent
        width: 480
        inputTitle: "Rename the camera"
        inputContent: "The new name shows in the camera list and on the device page."
        inputTextIcon: VXFwRes.image_icon_message_message_warning_svg
    }

    VXSimpleDialog {
        id: simpleDialog
        inputContent: "Restore the factory settings of this camera?"
        inputTextIcon: VXFwRes.image_icon_message_message_warning_svg
    }

    VXMessage {
        id: toast
    }
}
