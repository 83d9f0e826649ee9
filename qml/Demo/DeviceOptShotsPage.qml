import QtQuick
import Theme
import Singleton

// One module of the device options in a panel-wide window for the page
// pictures, until the options panel that lists them exists; optionally with
// its tips or its dialog open.
Rectangle {
    id: root

    // The module's component in the device options' folder, by its file
    // name without ".qml".
    property string module: ""
    // "tips" (the module's tips pop-up), "dialog" (its dialog) or "".
    property string show: ""

    color: Color.neutral.fill.c10

    Component.onCompleted: VXDialogManager.container = dialogLayer

    Loader {
        id: loader
        x: DesignTokens.spacingL
        y: DesignTokens.spacingL
        width: root.width - 2 * DesignTokens.spacingL
        source: root.module !== "" ? "qrc:/qml/View/DeviceOpt/" + root.module + ".qml" : ""
    }

    // Opened once the window shows the module, so that a pop-up finds its
    // place on the screen.
    Timer {
        interval: 200
        running: loader.status === Loader.Ready && root.show !== ""
        onTriggered: {
            if (root.show === "tips")
                loader.item.tipsPopup.open()
            else if (root.show === "dialog")
                loader.item.pairingDialog.open()
        }
    }

    Item {
        id: dialogLayer
        anchors.fill: parent
        z: 500
        visible: false
    }
}
