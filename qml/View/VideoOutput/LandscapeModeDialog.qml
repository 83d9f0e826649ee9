import QtQuick
import Theme
import VXBasicComponents

// The reminder that the canvas starts in 16:9, shown before an output
// starts. Confirming stores the "do not remind me again" choice, ticked or
// not, then runs the start that waited; cancelling runs nothing.
VXDialog {
    id: root
    objectName: "dialog_landscape_mode"

    readonly property string trContext_: cppGlobalViewModel.tavroStudio_
    // The start to run on confirmation; null when none waits.
    property var pendingAction: null
    // The check box: 0 unticked, 2 ticked.
    property int remindSelect: 0

    function openWith(action) {
        pendingAction = action
        remindSelect = 0
        open()
    }

    width: 480
    anchors.centerIn: parent
    inputTitle: qsTranslate(trContext_, "NoticeText")
    inputDlgDetailPaddingH: 32
    inputDlgDetailPaddingVB: 24
    inputDlgContentMarginVB: 24
    inputBtnMinWidth: 80

    onOutputConfirmed: {
        cppGlobalViewModel.changeLandscapeModeTips(remindSelect === 2)
        const action = pendingAction
        pendingAction = null
        if (action)
            action()
    }

    inputContent: Component {
        Column {
            width: 416
            spacing: 20

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 24

                AspectFrame {
                    frameWidth: 96
                    frameHeight: 54
                    caption: "16:9"
                    highlighted: true
                }
                AspectFrame {
                    frameWidth: 36
                    frameHeight: 64
                    caption: "9:16"
                }
            }

            VXText {
                objectName: "text_landscape_mode"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                color: Color.neutral.text.c2
                text: qsTranslate(root.trContext_, "LandscapeModeText")
            }

            Row {
                spacing: 8

                VXCheckBox {
                    objectName: "chk_landscape_no_remind"
                    anchors.verticalCenter: parent.verticalCenter
                    select: root.remindSelect
                    onClicked: root.remindSelect = root.remindSelect === 2 ? 0 : 2
                }
                VXText {
                    objectName: "text_landscape_no_remind"
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.NoWrap
                    color: Color.neutral.text.c3
                    text: qsTranslate(root.trContext_, "RemindText")

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.remindSelect = root.remindSelect === 2 ? 0 : 2
                    }
                }
            }
        }
    }

    // A frame of the aspect ratio, with its name under it.
    component AspectFrame: Column {
        property real frameWidth: 0
        property real frameHeight: 0
        property string caption: ""
        property bool highlighted: false

        anchors.bottom: parent ? parent.bottom : undefined
        spacing: 6

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.frameWidth
            height: parent.frameHeight
            radius: 4
            color: parent.highlighted ? Color.brand.light : Color.neutral.fill.c8
            border.width: parent.highlighted ? 2 : 1
            border.color: parent.highlighted ? Color.brand.nor : Color.neutral.border.c4
        }
        VXText {
            anchors.horizontalCenter: parent.horizontalCenter
            wrapMode: Text.NoWrap
            inputStyleType: "Helper"
            color: parent.highlighted ? Color.brand.text : Color.neutral.text.c4
            text: parent.caption
        }
    }
}
