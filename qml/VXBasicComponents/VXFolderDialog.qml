import QtQuick
import QtQuick.Dialogs
import QtCore

// A "Select" button that opens the platform's folder chooser and reports
// the chosen folder as a local path.
Item {
    id: root

    property string inputOriginPath: ""
    property string inputTargetPath: ""

    signal targetPathChanged(string path)
    signal selectionCancelled()

    readonly property string context_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                       ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    function selectFolder() {
        if (inputOriginPath !== "")
            dialog.currentFolder = "file://" + inputOriginPath
        dialog.open()
    }

    // The local path of a folder URL: "/home/u" for "file:///home/u", "C:/x"
    // for "file:///C:/x" on Windows, "//host/share" for a host; percent
    // escapes decoded.
    function localPath_(url) {
        let text = url.toString()
        if (!text.startsWith("file:"))
            return text
        text = text.substring(5)
        let host = ""
        if (text.startsWith("//")) {
            const slash = text.indexOf("/", 2)
            host = slash < 0 ? text.substring(2) : text.substring(2, slash)
            text = slash < 0 ? "" : text.substring(slash)
        }
        try {
            text = decodeURIComponent(text)
        } catch (error) {
            // A lone "%" is taken as it stands.
        }
        if (host !== "" && host !== "localhost")
            return "//" + host + text
        if (Qt.platform.os === "windows" && /^\/[A-Za-z]:/.test(text))
            return text.substring(1)
        return text
    }

    function accept_(url) {
        inputTargetPath = localPath_(url)
        targetPathChanged(inputTargetPath)
    }

    implicitWidth: selectButton.implicitWidth
    implicitHeight: selectButton.implicitHeight

    VXButton {
        id: selectButton
        objectName: root.objectName !== "" ? root.objectName + "_select" : ""
        width: 80
        height: 32
        implicitWidth: 80
        implicitHeight: 32
        inputType: "black"
        inputRadius: 8
        inputText: qsTranslate(root.context_, "Select")
        onClicked: root.selectFolder()
    }

    FolderDialog {
        id: dialog
        title: qsTranslate(root.context_, "SelectFolder")
        currentFolder: StandardPaths.writableLocation(StandardPaths.HomeLocation)
        onAccepted: root.accept_(selectedFolder)
        onRejected: root.selectionCancelled()
    }
}
