import QtQuick
import Theme
import Singleton
import "qrc:/qml/Page"

// The device page in the layers the main window gives it (dialogs, toasts),
// over the main layout's background: the host of its tests and, until the
// main window shows it, of the page screenshots.
Item {
    id: root

    // For the page screenshots: "welcome" shows the welcome screen alone
    // (the screenshot tool always lists a sample camera); empty shows the
    // page as the cameras listed make it.
    property string face: ""
    // For the page screenshots: "screenshot" shows the notice of a saved
    // screenshot; empty shows none.
    property string notice: ""

    readonly property alias page: page_

    Component.onCompleted: {
        VXDialogManager.container = dialogLayer
        VXMessageManager.column = messageColumn
        if (notice === "screenshot")
            Qt.callLater(() => recordVM.sigCanvasScreenshotSaved(true, "Pictures/TAVRO STUDIO/Screenshot_0412.png"))
    }

    Rectangle {
        anchors.fill: parent
        color: VXTheme.layoutBgColor
    }

    DevicePage {
        id: page_
        anchors.fill: parent
        visible: root.face === ""
    }

    DevicePageWelcome {
        objectName: "comp_device_page_welcome_sample"
        anchors.fill: parent
        visible: root.face === "welcome"
    }

    Item {
        id: dialogLayer
        objectName: "dialogLayer"
        anchors.fill: parent
        z: 500
        visible: false
    }

    Column {
        id: messageColumn
        objectName: "column_messages"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 64
        z: 1001
        spacing: 16
    }
}
