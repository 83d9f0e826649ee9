import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton
import VXBasicComponents

// An information card of a device: image, title and battery above, two
// action buttons (or a tip) below.
Rectangle {
    id: root

    property string inputId: ""
    property real inputRadius: 0
    property color inputBorderColor: Color.neutral.border.c4
    property color inputTopWrapperBgColor: Color.neutral.fill.c9
    property url inputImgUrl: ""
    property real inputImgSize: 16
    property color inputSvgColor: "transparent"
    property color inputSvgBgColor: "transparent"
    property real inputSvgBgSize: inputImgSize
    property real inputSvgBgRadius: 4
    property real inputImgRightMargin: 8
    property string inputTitle: ""
    property var inputVal: 0
    property bool inputIsCharging: false
    property bool inputIsShowOptTips: false
    property string inputOptTips: ""
    property url inputOptTipsIcon: VXFwRes.image_icon_message_message_warning_blue_svg
    property string inputLeftBtnText: ""
    property url inputLeftBtnIcon: ""
    property real inputLeftBtnIconSize: 16
    property string inputRightBtnText: ""
    property url inputRightBtnIcon: ""
    property real inputRightBtnIconSize: 16
    property bool inputRightBtnIsEnabled: true
    property bool inputIsShowRightTag: false
    property string inputRightTagText: ""
    property real inputRightTagRadius: 4
    property real inputTopContentH: Math.max(inputImgSize, inputSvgBgSize)
    // Accepted; no effect.
    property real inputBottomContentH: 24
    property real inputOptTipsIconSize: 16
    property real inputRightTagH: 24
    property color inputRightTagColor: "transparent"
    property string inputLeftBtnType: "link"
    property string inputRightBtnType: "link"
    property real inputRightTagW: 44

    signal leftBtnClicked(string id)
    signal rightBtnClicked(string id)

    readonly property bool tipsMode_: inputIsShowOptTips && inputOptTips !== ""

    implicitWidth: 16 + 224 + 16 + 224 + 16
    implicitHeight: 1 + top.height + (tipsMode_ ? tips.implicitHeight : 16 + 52) + 1
    color: "transparent"
    radius: inputRadius
    border.width: 1
    border.color: inputBorderColor

    Accessible.role: Accessible.Grouping
    Accessible.name: objectName

    VXInfoCardTop {
        id: top
        card: root
        x: 1
        y: 1
        width: parent.width - 2
        height: 88
        verticalMargin: 16
    }

    VXInfoCardTips {
        id: tips
        card: root
        visible: root.tipsMode_
        anchors.top: top.bottom
        x: 1
        width: parent.width - 2
    }

    RowLayout {
        visible: !root.tipsMode_
        anchors.top: top.bottom
        anchors.topMargin: 16
        x: 16
        width: parent.width - 32
        height: 36
        spacing: 16

        Rectangle {
            objectName: root.objectName !== "" ? root.objectName + "_left" : ""
            visible: root.inputLeftBtnText !== ""
            Layout.preferredWidth: 224
            Layout.preferredHeight: 36
            color: "transparent"
            radius: 6
            border.width: 1
            border.color: Color.neutral.border.c6

            Accessible.role: Accessible.Button
            Accessible.name: objectName

            Row {
                anchors.centerIn: parent
                spacing: 4

                VXIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    inputIconSize: root.inputLeftBtnIconSize
                    source: root.inputLeftBtnIcon
                }

                VXText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: implicitWidth
                    wrapMode: Text.NoWrap
                    inputStyleType: "Body"
                    text: root.inputLeftBtnText
                }
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.leftBtnClicked(root.inputId)
            }
        }

        Rectangle {
            id: rightButton
            objectName: root.objectName !== "" ? root.objectName + "_right" : ""
            visible: root.inputRightBtnText !== ""
            Layout.preferredWidth: 224
            Layout.preferredHeight: 36
            color: "transparent"
            radius: 6
            border.width: 1
            border.color: root.inputRightBtnIsEnabled ? Color.neutral.border.c6 : Color.neutral.border.c4
            opacity: root.inputRightBtnIsEnabled ? 1 : 0.5

            Accessible.role: Accessible.Button
            Accessible.name: objectName

            Row {
                anchors.centerIn: parent
                spacing: 4

                VXIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    inputIconSize: root.inputRightBtnIconSize
                    source: root.inputRightBtnIcon
                    svgColor: root.inputRightBtnIsEnabled ? "transparent" : Color.neutral.text.c5
                }

                VXText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: implicitWidth
                    wrapMode: Text.NoWrap
                    inputStyleType: "Body"
                    text: root.inputRightBtnText
                    color: root.inputRightBtnIsEnabled ? Color.neutral.text.c2 : Color.neutral.text.c5
                }
            }

            MouseArea {
                anchors.fill: parent
                enabled: root.inputRightBtnIsEnabled
                cursorShape: Qt.PointingHandCursor
                onClicked: root.rightBtnClicked(root.inputId)
            }

            Rectangle {
                objectName: root.objectName !== "" ? root.objectName + "_right_tag" : ""
                visible: root.inputIsShowRightTag && root.inputRightTagText !== ""
                height: 16
                width: tagText.implicitWidth + 16
                x: parent.width + 5 - width
                y: -8 + 4
                radius: root.inputRightTagRadius
                color: Color.brand.light

                VXText {
                    id: tagText
                    anchors.centerIn: parent
                    width: implicitWidth
                    wrapMode: Text.NoWrap
                    inputStyleType: "Helper"
                    color: Color.brand.text
                    text: root.inputRightTagText
                }
            }
        }
    }
}
