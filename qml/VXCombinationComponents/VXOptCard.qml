import QtQuick
import QtQuick.Layouts
import Theme
import VXSingleton
import VXBasicComponents

// An information card: image, title and battery above, two link actions
// (or a tip) below.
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
    property string inputLeftBtnType: "link"
    property string inputRightBtnType: "link"
    property bool inputIsBtnTextWrap: false
    property real inputRightTagW: 44
    // Accepted; no effect.
    property real inputBottomContentH: 24
    property real inputOptTipsIconSize: 16
    property real inputRightTagH: 24
    property color inputRightTagColor: "transparent"

    signal leftBtnClicked(string id)
    signal rightBtnClicked(string id)

    readonly property bool tipsMode_: inputIsShowOptTips && inputOptTips !== ""
    readonly property bool bothButtons_: inputLeftBtnText !== "" && inputRightBtnText !== ""
    readonly property real buttonsHeight_: inputIsBtnTextWrap
        ? Math.max(24, leftWrapped.implicitHeight, rightWrapped.implicitHeight) : 24

    implicitWidth: 360
    implicitHeight: 1 + top.implicitHeight + (tipsMode_ ? tips.implicitHeight : 8 + buttonsHeight_ + 8) + 1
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
        height: implicitHeight
        verticalMargin: 12
    }

    VXInfoCardTips {
        id: tips
        card: root
        visible: root.tipsMode_
        anchors.top: top.bottom
        x: 1
        width: parent.width - 2
    }

    Item {
        id: buttons
        visible: !root.tipsMode_
        anchors.top: top.bottom
        anchors.topMargin: 8
        x: 1
        width: parent.width - 2
        height: root.buttonsHeight_

        readonly property real half_: root.bothButtons_ ? (width - 1) / 2 : width

        Item {
            id: leftHalf
            objectName: root.objectName !== "" ? root.objectName + "_left" : ""
            visible: root.inputLeftBtnText !== ""
            width: buttons.half_
            height: parent.height

            Accessible.role: Accessible.Button
            Accessible.name: objectName

            VXButton {
                visible: !root.inputIsBtnTextWrap
                anchors.fill: parent
                inputType: root.inputLeftBtnType
                inputText: root.inputLeftBtnText
                inputTextType: "Body"
                inputIconSource: root.inputLeftBtnIcon
                inputIconSize: root.inputLeftBtnIcon.toString() !== "" ? root.inputLeftBtnIconSize : 0
                onClicked: root.leftBtnClicked(root.inputId)
            }

            VXText {
                id: leftWrapped
                visible: root.inputIsBtnTextWrap
                x: 8
                width: parent.width - 16
                anchors.verticalCenter: parent.verticalCenter
                inputStyleType: "Body"
                color: Color.brand.text
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                horizontalAlignment: lineCount > 1 ? Text.AlignLeft : Text.AlignHCenter
                text: root.inputLeftBtnText

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.leftBtnClicked(root.inputId)
                }
            }
        }

        Rectangle {
            visible: root.bothButtons_
            x: buttons.half_
            width: 1
            height: parent.height
            color: Color.neutral.border.c4
        }

        Item {
            objectName: root.objectName !== "" ? root.objectName + "_right" : ""
            visible: root.inputRightBtnText !== ""
            x: root.bothButtons_ ? buttons.half_ + 1 : 0
            width: buttons.half_
            height: parent.height

            Accessible.role: Accessible.Button
            Accessible.name: objectName

            VXButton {
                visible: !root.inputIsBtnTextWrap
                anchors.fill: parent
                enabled: root.inputRightBtnIsEnabled
                inputType: root.inputRightBtnType
                inputText: root.inputRightBtnText
                inputTextType: "Body"
                inputIconSource: root.inputRightBtnIcon
                inputIconSize: root.inputRightBtnIcon.toString() !== "" ? root.inputRightBtnIconSize : 0
                onClicked: root.rightBtnClicked(root.inputId)
            }

            VXText {
                id: rightWrapped
                visible: root.inputIsBtnTextWrap
                x: 8
                width: parent.width - 16
                anchors.verticalCenter: parent.verticalCenter
                inputStyleType: "Body"
                color: Color.brand.text
                opacity: root.inputRightBtnIsEnabled ? 1 : 0.5
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                horizontalAlignment: lineCount > 1 ? Text.AlignLeft : Text.AlignHCenter
                text: root.inputRightBtnText

                MouseArea {
                    anchors.fill: parent
                    cursorShape: root.inputRightBtnIsEnabled ? Qt.PointingHandCursor : Qt.ForbiddenCursor
                    onClicked: {
                        if (root.inputRightBtnIsEnabled)
                            root.rightBtnClicked(root.inputId)
                    }
                }
            }

            VXButton {
                objectName: root.objectName !== "" ? root.objectName + "_right_tag" : ""
                visible: root.inputIsShowRightTag
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: root.inputRightTagW
                height: 20
                inputType: "primary"
                inputRadius: root.inputRightTagRadius
                inputBgColor: Color.brand.light
                inputTextType: "Helper"
                inputTextColor: Color.brand.text
                inputText: root.inputRightTagText
            }
        }
    }
}
