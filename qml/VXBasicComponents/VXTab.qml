import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton

// A tab bar over a content area that shows the selected tab's component.
// Options are records {label, value, icon, tips, comp, badgeConfig}.
Rectangle {
    id: root

    signal tabChanged(int index, var item)

    property var inputOptions: []
    property string inputSelectedValue: ""
    // The tab of the selected value; the first when none has it.
    readonly property int inputSelectedIndex: {
        const options = inputOptions || []
        for (let i = 0; i < options.length; ++i) {
            if (options[i] && String(options[i].value) === inputSelectedValue)
                return i
        }
        return 0
    }
    property string inputType: "line"
    property real inputItemRadius: 0
    property real inputTabLabelHMargin: 0
    property real inputItemWidth: 0
    property real inputItemHeight: 32
    property real inputTabIndicatorWidth: 12
    property real inputItemSpace: 0
    property real inputItemHPadding: 16
    property string inputLabelTextType: "Body"
    property bool inputIsShowBottomBorder: false
    property bool inputIsShowText: true

    property alias menuItem: bar

    readonly property var list_: bar.listViewItem
    readonly property bool leftHint_: list_.contentX > 1
    readonly property bool rightHint_: list_.contentX + list_.width < list_.contentWidth - 5

    function scrollLeft_() {
        list_.contentX = Math.max(0, list_.contentX - list_.width / 2)
    }
    function scrollRight_() {
        list_.contentX = Math.max(0, Math.min(list_.contentWidth - list_.width, list_.contentX + list_.width / 2))
    }

    color: Color.neutral.fill.c10

    Accessible.role: Accessible.PageTabList
    Accessible.name: objectName

    Item {
        id: barArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: root.inputTabLabelHMargin
        anchors.rightMargin: root.inputTabLabelHMargin
        height: root.inputItemHeight

        VXMenu {
            id: bar
            objectName: root.objectName
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, barArea.width)
            height: root.inputItemHeight
            inputOptions: root.inputOptions
            inputSelectedIndex: root.inputSelectedIndex
            // Compared with the owner's value below: an unmatched value shows
            // the first tab, which must still answer a click.
            inputIsSigClickedOnlyDiff: false
            inputListOrientation: ListView.Horizontal
            inputType: root.inputType
            horizontalAlign: "center"
            inputPopupPadding: 0
            // The bar tells the selected tab apart at 3:1 on the page.
            inputIsShowTabIndicator: true
            inputTabIndicatorBg: Color.brand.text
            inputTabIndicatorWidth: root.inputTabIndicatorWidth
            inputTextColor: Color.neutral.text.c2
            inputHoverTextColor: Color.neutral.text.c2
            inputSelectedTextColor: Color.brand.text
            inputNormalTextWeight: Font.Normal
            inputHoverTextWeight: Font.Medium
            inputSelectedTextWeight: Font.Medium
            inputNormalIconColor: Color.neutral.fill.c2
            inputSelectedIconColor: Color.brand.text
            inputItemBtnsSpacing: 4
            inputHoverColor: "transparent"
            inputSelectedbgColor: root.inputType === "card" ? Color.neutral.fill.c10 : "transparent"
            inputItemWidth: root.inputItemWidth
            inputItemHeight: root.inputItemHeight
            inputItemSpace: root.inputItemSpace
            inputItemHPadding: root.inputItemHPadding
            inputItemRadius: root.inputItemRadius
            inputLabelTextType: root.inputLabelTextType
            inputIsShowText: root.inputIsShowText
            onItemClicked: function(index, item) {
                if (item && String(item.value) !== root.inputSelectedValue) {
                    root.inputSelectedValue = String(item.value)
                    root.tabChanged(index, item)
                }
            }
        }

        Rectangle {
            visible: root.leftHint_
            anchors.left: parent.left
            width: 48
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 1) }
                GradientStop { position: 0.5; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.75) }
                GradientStop { position: 0.75; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.5) }
                GradientStop { position: 1; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0) }
            }

            ScrollHint {
                objectName: root.objectName !== "" ? root.objectName + "_left" : ""
                anchors.left: parent.left
                iconRotation: 180
                onClicked: root.scrollLeft_()
            }
        }

        Rectangle {
            visible: root.rightHint_
            anchors.right: parent.right
            width: 48
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0) }
                GradientStop { position: 0.25; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.5) }
                GradientStop { position: 0.5; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.75) }
                GradientStop { position: 1; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 1) }
            }

            ScrollHint {
                objectName: root.objectName !== "" ? root.objectName + "_right" : ""
                anchors.right: parent.right
                onClicked: root.scrollRight_()
            }
        }
    }

    Rectangle {
        visible: root.inputIsShowBottomBorder
        anchors.left: parent.left
        anchors.right: parent.right
        y: barArea.height - 1
        height: 1
        color: Color.neutral.border.c5
    }

    Loader {
        objectName: root.objectName !== "" ? root.objectName + "_content" : ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: barArea.bottom
        anchors.bottom: parent.bottom
        readonly property var option_: root.inputOptions && root.inputSelectedIndex < root.inputOptions.length
                                       ? root.inputOptions[root.inputSelectedIndex] : null
        sourceComponent: option_ && option_.comp ? option_.comp : null
    }

    // A round button with an arrow, over the scroll hint's gradient.
    component ScrollHint: Rectangle {
        id: hint

        signal clicked()
        property real iconRotation: 0

        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        radius: 10
        color: hintArea.containsMouse ? Color.neutral.fill.c8 : Color.neutral.fill.c7

        VXIcon {
            anchors.centerIn: parent
            source: VXFwRes.image_icon_arrow_right_svg
            inputIconSize: 12
            svgColor: Color.neutral.text.c3
            rotation: hint.iconRotation
        }

        MouseArea {
            id: hintArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: hint.clicked()
        }
    }
}
