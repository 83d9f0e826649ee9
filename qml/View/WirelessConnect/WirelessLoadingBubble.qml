import QtQuick
import QtQuick.Layouts
import Theme
import Singleton
import VXSingleton
import VXBasicComponents

// A dark "Loading" bubble with a Cancel button. While open it is hosted by
// the dialog manager, whose overlay below it takes every click outside, so
// the page cannot be used and the bubble cannot be dismissed by a stray
// click; the bubble itself swallows clicks too.
MouseArea {
    id: root

    property bool inputIsLoading: false
    property bool inputIsOpen: false
    property string deviceKey: ""
    property string inputCancelObjectName: ""

    signal open()
    signal close()
    // Cancel was pressed; the bubble closes right after.
    signal cancelled()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    visible: inputIsOpen
    width: bubble.width
    height: bubble.height
    acceptedButtons: Qt.AllButtons
    hoverEnabled: true
    preventStealing: true

    Accessible.role: Accessible.Dialog
    Accessible.name: objectName

    onOpen: {
        inputIsOpen = true
        VXDialogManager.push(root)
    }
    onClose: {
        inputIsOpen = false
        VXDialogManager.pop(root)
    }
    onWheel: wheel => wheel.accepted = true

    VXShadowRectangle {
        id: bubble
        width: content.implicitWidth + 48
        height: content.implicitHeight + 40
        radius: 10
        color: Qt.rgba(0x22 / 255, 0x23 / 255, 0x26 / 255, 0.8)
        inputHorizontalShadowOffset: 0
        inputVerticalShadowOffset: 8
        inputShadowRadius: 10
        inputShadowColor: "#1a000000"

        ColumnLayout {
            id: content
            anchors.centerIn: parent
            spacing: 8

            AnimatedImage {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                source: VXFwRes.image_gif_loading_gif
                playing: root.inputIsLoading && root.visible
            }

            VXText {
                Layout.alignment: Qt.AlignHCenter
                color: "#FFFFFF"
                text: qsTranslate(root.trContext_, "Loading")
            }

            VXButton {
                objectName: root.inputCancelObjectName
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                Layout.preferredWidth: 128
                Layout.preferredHeight: 36
                inputTextType: "Body"
                inputTextColor: "#FFFFFF"
                inputText: qsTranslate(root.trContext_, "Cancel")
                onClicked: {
                    root.cancelled()
                    root.close()
                }
            }
        }
    }
}
