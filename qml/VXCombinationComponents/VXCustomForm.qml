import QtQuick
import Theme
import VXBasicComponents

// A form: field components one under another, the buttons below.
Item {
    id: root

    // Components, loaded in order.
    property var contentData: []
    // Records {text, action, width, height, inputType,
    // inputIsConfirmLoading, inputBgColor, inputTextColor, inputTextType}.
    property var buttonModel: []
    property string buttonLayout: "horizontal"
    property real spacing: 16
    property real middleSpacing: 40
    // Accepted; no effect.
    property real topMargin: 16
    property real bottomMargin: 24

    signal buttonClicked(string action)

    readonly property string layout_: buttonLayout === "vertical" || buttonLayout === "grid" ? buttonLayout : "horizontal"

    implicitWidth: form.implicitWidth
    implicitHeight: form.implicitHeight

    Component {
        id: formButton

        VXButton {
            property var record: ({})
            property int index: 0
            readonly property string action_: record.action !== undefined ? String(record.action) : String(index)
            objectName: root.objectName !== "" ? root.objectName + "_btn_" + action_ : ""
            width: record.width !== undefined ? record.width : implicitWidth
            height: record.height !== undefined ? record.height : implicitHeight
            inputType: record.inputType !== undefined ? record.inputType : "default"
            inputIsLoading: record.inputIsConfirmLoading === true
            inputBgColor: record.inputBgColor !== undefined ? record.inputBgColor
                                                            : (root.layout_ === "vertical" ? "transparent" : "")
            inputTextColor: record.inputTextColor !== undefined ? record.inputTextColor : ""
            inputTextType: record.inputTextType !== undefined ? record.inputTextType : "Title3"
            inputText: record.text !== undefined ? record.text : ""
            onClicked: root.buttonClicked(record.action !== undefined ? String(record.action) : "")
        }
    }

    Column {
        id: form
        width: parent.width
        spacing: 0

        Column {
            width: root.width
            spacing: root.spacing

            Repeater {
                model: root.contentData

                Loader {
                    required property var modelData
                    width: parent.width
                    sourceComponent: modelData
                }
            }
        }

        Item {
            width: 1
            height: root.middleSpacing
        }

        Item {
            width: root.width
            height: buttons.height

            Grid {
                id: buttons
                anchors.horizontalCenter: parent.horizontalCenter
                columns: root.layout_ === "horizontal" ? Math.max(1, root.buttonModel ? root.buttonModel.length : 1)
                                                       : (root.layout_ === "vertical" ? 1 : 3)
                spacing: 16
                horizontalItemAlignment: Grid.AlignHCenter

                Repeater {
                    model: root.buttonModel

                    Loader {
                        required property var modelData
                        required property int index
                        sourceComponent: formButton
                        onLoaded: {
                            item.record = Qt.binding(() => modelData)
                            item.index = Qt.binding(() => index)
                        }
                    }
                }
            }
        }
    }
}
