import QtQuick
import Theme

// A toggle or a two-segment switch. It shows `checked` and never changes
// it: a click emits the requested state and the owner writes it back.
Item {
    id: root

    property string type: "toggle"
    readonly property string context_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                       ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    property string leftText: qsTranslate(context_, "ManualAbbr")
    property string rightText: qsTranslate(context_, "Auto")
    property color activeColor: Color.brand.fill
    property color inactiveColor: Color.ext.switchTrackOff
    property color textColor: Color.neutral.text.c2
    // White on the brand fill in either theme, as on a primary button.
    property color selectedTextColor: VXTheme.white
    property real switchHeight: type === "toggle" ? 16 : 32
    property real knobSize: 12
    property real segmentPadding: 4
    property real segmentMinWidth: 0
    property bool checked: false

    signal toggled(bool checked)

    readonly property real segmentWidth_: Math.max(segmentMinWidth,
                                                   Math.max(leftLabel.implicitWidth, rightLabel.implicitWidth)
                                                   + 2 * segmentPadding)

    implicitWidth: type === "toggle" ? 32 : 2 * segmentWidth_
    implicitHeight: switchHeight

    Accessible.role: Accessible.CheckBox
    Accessible.name: objectName
    Accessible.checkable: true
    Accessible.checked: checked

    // -- toggle
    Rectangle {
        id: track
        visible: root.type === "toggle"
        anchors.fill: parent
        radius: height / 2
        color: root.checked ? root.activeColor : root.inactiveColor

        Rectangle {
            id: knob
            objectName: root.objectName !== "" ? root.objectName + "_knob" : ""
            width: root.knobSize
            height: root.knobSize
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            color: "#FFFFFF"
            x: root.checked ? track.width - width - 2 : 2

            Behavior on x {
                NumberAnimation { duration: 200 }
            }
        }

        MouseArea {
            objectName: root.objectName !== "" ? root.objectName + "_toggle" : ""
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.toggled(!root.checked)
        }
    }

    // -- segmented
    Rectangle {
        visible: root.type === "segmented"
        anchors.fill: parent
        radius: height / 2
        color: Color.neutral.fill.c7

        Rectangle {
            objectName: root.objectName !== "" ? root.objectName + "_indicator" : ""
            width: root.segmentWidth_ - 4
            height: parent.height - 4
            radius: height / 2
            y: 2
            x: root.checked ? root.segmentWidth_ + 2 : 2
            color: root.activeColor

            Behavior on x {
                NumberAnimation { duration: 200 }
            }
        }

        Row {
            anchors.fill: parent

            Item {
                width: root.segmentWidth_
                height: parent.height

                VXText {
                    id: leftLabel
                    anchors.centerIn: parent
                    text: root.leftText
                    inputStyleType: "Helper"
                    wrapMode: Text.NoWrap
                    color: root.checked ? root.textColor : root.selectedTextColor
                }

                MouseArea {
                    objectName: root.objectName !== "" ? root.objectName + "_left" : ""
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (root.checked)
                            root.toggled(false)
                    }
                }
            }

            Item {
                width: root.segmentWidth_
                height: parent.height

                VXText {
                    id: rightLabel
                    anchors.centerIn: parent
                    text: root.rightText
                    inputStyleType: "Helper"
                    wrapMode: Text.NoWrap
                    color: root.checked ? root.selectedTextColor : root.textColor
                }

                MouseArea {
                    objectName: root.objectName !== "" ? root.objectName + "_right" : ""
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (!root.checked)
                            root.toggled(true)
                    }
                }
            }
        }
    }
}
