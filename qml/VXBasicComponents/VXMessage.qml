import QtQuick
import Theme
import Singleton
import VXSingleton

// A toast, hosted by VXMessageManager's column while shown. Invisible until
// opened; closes itself after the delay.
Item {
    id: root

    signal open()
    signal close()

    property string inputType: "Info"
    // The message text (the name is spelt so).
    property string intputText: ""
    property int inputMsgAutoCloseDelay: 4000
    // Colours the text by type; otherwise it keeps the info colour.
    property bool inputIsCustomizeTextByType: false
    property url inputIconSource: ""
    // Plain unless the caller's own texts carry markup: a message often
    // holds a recorder's or a server's error.
    property int inputTextFormat: Text.PlainText

    readonly property url iconSource_: {
        if (inputIconSource.toString() !== "")
            return inputIconSource
        if (inputType === "Warning")
            return VXFwRes.image_icon_message_message_warning_svg
        if (inputType === "Error")
            return VXFwRes.image_icon_message_message_error_svg
        return VXFwRes.image_icon_message_message_success_svg
    }
    readonly property color textColor_: {
        if (!inputIsCustomizeTextByType)
            return VXTheme.infoColor
        switch (inputType) {
        case "Success": return VXTheme.successColor
        case "Error": return VXTheme.errorColor
        case "Warning": return VXTheme.warningColor
        default: return VXTheme.infoColor
        }
    }
    readonly property alias closeTimer_: closeTimer

    visible: false
    width: row.implicitWidth + 32
    height: 48
    x: parent ? (parent.width - width) / 2 : 0

    onOpen: {
        visible = true
        VXMessageManager.push(root)
        if (inputMsgAutoCloseDelay > 0)
            closeTimer.restart()
    }
    onClose: {
        closeTimer.stop()
        VXMessageManager.pop(root)
        visible = false
    }

    Timer {
        id: closeTimer
        interval: Math.max(1, root.inputMsgAutoCloseDelay)
        onTriggered: root.close()
    }

    VXShadowRectangle {
        anchors.fill: parent
        radius: 6
        color: Color.ext.toastBg
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        VXIcon {
            objectName: root.objectName !== "" ? root.objectName + "_icon" : ""
            anchors.verticalCenter: parent.verticalCenter
            source: root.iconSource_
            inputIconSize: 16
        }

        VXText {
            objectName: root.objectName !== "" ? root.objectName + "_text" : ""
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 594)
            text: root.intputText
            textFormat: root.inputTextFormat
            color: root.textColor_
            wrapMode: Text.Wrap
        }
    }
}
