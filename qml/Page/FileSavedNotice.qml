import QtQuick
import Theme
import Singleton
import VXBasicComponents

// The notice of a file the program saved (a screenshot, a recording): its
// name and folder, and a link that shows it in the desktop's file manager.
// Hosted by the toast column while shown; closes itself after four seconds.
Item {
    id: root

    signal open()
    signal close()

    property string filename: ""
    property string path: ""
    property int inputAutoCloseDelay: 4000

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property alias closeTimer_: closeTimer

    // Splits the saved file's path at its last "/" into folder and name.
    function show(filePath) {
        const text = String(filePath)
        const at = text.lastIndexOf("/")
        path = at >= 0 ? text.substring(0, at) : ""
        filename = at >= 0 ? text.substring(at + 1) : text
        open()
    }

    // The saved file again, as the desktop opens it.
    function filePath_() {
        return path !== "" ? path + "/" + filename : filename
    }

    visible: false
    width: row_.implicitWidth + 24
    height: row_.implicitHeight + 24
    x: parent ? (parent.width - width) / 2 : 0

    onOpen: {
        visible = true
        VXMessageManager.push(root)
        closeTimer.restart()
    }
    onClose: {
        closeTimer.stop()
        VXMessageManager.pop(root)
        visible = false
    }

    Timer {
        id: closeTimer
        interval: Math.max(1, root.inputAutoCloseDelay)
        onTriggered: root.close()
    }

    VXShadowRectangle {
        anchors.fill: parent
        radius: 6
        color: Color.ext.toastBg
    }

    Row {
        id: row_
        x: 12
        y: 12
        spacing: 8

        VXIcon {
            source: ThemeAsset.pick("image_icon_tips_correct", "svg")
            inputIconSize: 16
            anchors.top: parent.top
            anchors.topMargin: 3
        }

        Column {
            VXText {
                objectName: root.objectName !== "" ? root.objectName + "_filename" : ""
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.NoWrap
                textFormat: Text.PlainText
                color: Color.neutral.fill.c2
                text: qsTranslate(root.trContext_, "Filename") + ":" + root.filename
            }

            VXText {
                objectName: root.objectName !== "" ? root.objectName + "_path" : ""
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.NoWrap
                textFormat: Text.PlainText
                color: Color.neutral.fill.c2
                text: qsTranslate(root.trContext_, "Path") + ":" + root.path
            }

            VXText {
                id: openFolder_
                objectName: root.objectName !== "" ? root.objectName + "_open_folder" : ""
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.NoWrap
                color: Color.brand.text
                text: qsTranslate(root.trContext_, "OpenTheFolder")

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: VXGlobalSignalSlot.openDesktopPath(root.filePath_())
                }
            }
        }
    }
}
