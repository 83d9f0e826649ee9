import QtQuick
import QtQuick.Controls
import Theme
import Singleton

// The Creativity page on a page stack as the main frame will hold it, for
// the page screenshots: the page itself, or the assistant opened at one of
// its stages, over the real view model.
Item {
    id: root

    // "creativity", "select", "custom", "waiting" or "result".
    property string stage: "creativity"

    Component.onCompleted: VXMessageManager.column = toasts

    Rectangle {
        anchors.fill: parent
        color: VXTheme.layoutBgColor
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: "qrc:/qml/Page/CreativityPage.qml"
        pushEnter: null
        pushExit: null

        Component.onCompleted: {
            if (root.stage === "creativity")
                return
            const shell = stack.push("qrc:/qml/Page/InspirationPage.qml")
            if (root.stage === "waiting")
                shell.goToStage(shell.stageWaiting)
            else if (root.stage === "result")
                shell.goToStage(shell.stageResult)
            else if (root.stage === "custom")
                shell.stageItem.activeTab = 1
        }
    }

    Column {
        id: toasts
        y: 64
        z: 600
        spacing: 16
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
