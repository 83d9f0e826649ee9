import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Theme
import Singleton
import VXSingleton

// A modal dialog, hosted by VXDialogManager while open. The dialog is a
// mouse area, so that no click on it reaches what lies behind.
MouseArea {
    id: root

    signal open()
    signal close()
    signal outputConfirmed()
    signal outputCancelled()
    signal outputBacked()

    // A text the owner keeps with the dialog (the device it is about).
    property string inputId: ""
    property bool inputIsOpen: false
    property bool inputIsConfirmLoading: false
    // Confirming only emits; the owner closes the dialog when done.
    property bool inputIsAsyncMode: false
    property bool inputCloseOnOverlayClick: false
    property bool inputBlurOnBlankPress: false
    property bool needFocus: false
    property bool dim: false
    property int inputAutoCloseDelay: 0

    // Frame
    property real inputDlgRadius: DesignTokens.borderRadiusM
    property url inputBgImage: ""

    // Header
    property string title: ""
    property string inputTitle: title
    property string inputTitleStyle: "Title2"
    property string inputTitleAlignment: "Center"
    property color inputHeaderBgColor: "transparent"
    property real inputDlgTitlePaddingH: 16
    property real inputDlgTitlePaddingV: 20
    property real inputDlgTitlePaddingVT: inputDlgTitlePaddingV
    property real inputDlgTitlePaddingVB: inputDlgTitlePaddingV
    property bool inputIsShowBack: false
    property url inputBackIcon: VXFwRes.image_icon_arrow_left_svg
    property int inputBackIconSize: 20
    property bool inputIsShowClose: true
    property url inputCloseIcon: VXFwRes.image_icon_close_line_svg
    property int inputCloseIconSize: 20

    // Body
    property color inputDetailBgColor: "transparent"
    property real inputDlgDetailPaddingH: 52
    property real inputDlgDetailPaddingVT: 12
    property real inputDlgDetailPaddingVB: 40
    property real inputDlgDetailSpace: 0
    property real inputDlgContentMarginVB: buttonsShown_ ? 48 : 0
    // A text, or a component made once with the dialog and kept.
    property var inputContent: ""
    property url inputTextIcon: ""
    property int inputTextIconSize: 24
    property color inputContentColor: Color.neutral.text.c3

    // Buttons
    property int inputFooterBtnsAlignment: Qt.AlignHCenter
    property real inputBtnsSpace: 16
    property string inputBtnTextType: "Body"
    property real inputBtnWidth: 0
    property real inputBtnMinWidth: 0
    property real inputBtnHeight: 0
    property string inputCancelBtnType: "default"
    property color inputCancelBgColor: "transparent"
    property string inputCancelText: qsTranslate(root.tr_, "Cancel")
    property color inputCancelTextColor: Color.neutral.text.c2
    property real inputCancelBtnPaddingV: 8
    property real inputCancelBtnPaddingH: 8
    property bool inputIsShowCancel: true
    property string inputConfirmBtnType: "black"
    property color inputConfirmBgColor: Color.neutral.fill.c1
    property color inputConfirmTextColor: Color.neutral.text.c8
    property string inputConfirmText: qsTranslate(root.tr_, "Yes")
    property real inputSureBtnPaddingV: 8
    property real inputSureBtnPaddingH: 24
    property bool inputIsShowConfirm: true

    // Accepted for callers of an older layout; no effect.
    property real inputContentToBtnsSpace: 40
    property real inputDlgPadding: 0

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool headerShown_: inputTitle !== "" || inputIsShowBack || inputIsShowClose
    readonly property bool buttonsShown_: inputIsShowCancel || inputIsShowConfirm
    readonly property alias autoCloseTimer_: autoCloseTimer
    readonly property alias titleItem_: titleText

    visible: inputIsOpen
    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight
    acceptedButtons: Qt.LeftButton
    hoverEnabled: true

    Accessible.role: Accessible.Dialog
    Accessible.name: objectName

    onOpen: {
        inputIsOpen = true
        VXDialogManager.push(root)
    }
    // A busy confirm button ends with the dialog. Only a set state is
    // cleared: writing the property would end an owner's binding to its own
    // busy state, and the next round would neither spin nor block.
    onClose: {
        inputIsOpen = false
        if (inputIsConfirmLoading)
            inputIsConfirmLoading = false
        VXDialogManager.pop(root)
    }
    onClicked: {
        if (inputCloseOnOverlayClick)
            root.close()
    }
    onWheel: wheel => wheel.accepted = true
    onVisibleChanged: {
        if (visible && inputAutoCloseDelay > 0)
            autoCloseTimer.restart()
        else
            autoCloseTimer.stop()
    }

    Timer {
        id: autoCloseTimer
        interval: Math.max(1, root.inputAutoCloseDelay)
        onTriggered: root.close()
    }

    VXShadowRectangle {
        id: frame
        anchors.fill: parent
        radius: root.inputDlgRadius
    }

    // The background picture, cropped to fill and clipped to the frame's
    // rounded shape.
    Image {
        anchors.fill: parent
        visible: root.inputBgImage.toString() !== ""
        source: root.inputBgImage
        fillMode: Image.PreserveAspectCrop
        layer.enabled: visible
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: root.width
                height: root.height
                radius: root.inputDlgRadius
            }
        }
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        spacing: 0

        Item {
            id: header
            visible: root.headerShown_
            Layout.fillWidth: true
            implicitWidth: 2 * root.inputDlgTitlePaddingH + titleText.implicitWidth + header.buttonsWidth_
            implicitHeight: root.inputDlgTitlePaddingVT + Math.max(titleText.visible ? titleText.implicitHeight : 0,
                                                                  backButton.visible ? backButton.implicitHeight : 0,
                                                                  closeButton.visible ? closeButton.implicitHeight : 0)
                            + root.inputDlgTitlePaddingVB

            readonly property real backWidth_: backButton.visible ? backButton.width + 8 : 0
            readonly property real closeWidth_: closeButton.visible ? closeButton.width + 8 : 0
            readonly property real buttonsWidth_: backWidth_ + closeWidth_
            readonly property string alignment_: root.inputTitleAlignment === "" ? "Center" : root.inputTitleAlignment

            Rectangle {
                anchors.fill: parent
                color: root.inputHeaderBgColor
                radius: root.inputDlgRadius

                // Square lower corners.
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: parent.height / 2
                    color: parent.color
                }
            }

            VXButton {
                id: backButton
                objectName: root.objectName !== "" ? root.objectName + "_back" : ""
                visible: root.inputIsShowBack
                x: root.inputDlgTitlePaddingH
                y: root.inputDlgTitlePaddingVT
                inputType: "text"
                inputIconSource: root.inputBackIcon
                inputIconSize: root.inputBackIconSize
                inputIconColor: Color.neutral.fill.c3
                onClicked: root.outputBacked()
            }

            VXText {
                id: titleText
                objectName: root.objectName !== "" ? root.objectName + "_title" : ""
                visible: root.inputTitle !== ""
                text: root.inputTitle
                inputStyleType: root.inputTitleStyle
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                y: root.inputDlgTitlePaddingVT
                // Never over the buttons.
                width: Math.max(0, Math.min(implicitWidth,
                                            header.width - 2 * root.inputDlgTitlePaddingH - header.buttonsWidth_))
                horizontalAlignment: header.alignment_ === "Left" ? Text.AlignLeft
                                     : header.alignment_ === "Right" ? Text.AlignRight : Text.AlignHCenter
                x: header.alignment_ === "Left" ? root.inputDlgTitlePaddingH + header.backWidth_
                   : header.alignment_ === "Right" ? header.width - root.inputDlgTitlePaddingH - header.closeWidth_ - width
                   : (header.width - width) / 2
            }

            VXButton {
                id: closeButton
                objectName: root.objectName !== "" ? root.objectName + "_close" : ""
                visible: root.inputIsShowClose
                x: header.width - root.inputDlgTitlePaddingH - width
                y: root.inputDlgTitlePaddingVT
                inputType: "text"
                inputIconSource: root.inputCloseIcon
                inputIconSize: root.inputCloseIconSize
                inputIconColor: Color.neutral.fill.c3
                onClicked: {
                    root.outputCancelled()
                    root.close()
                }
            }
        }

        Rectangle {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitWidth: bodyLayout.implicitWidth + 2 * root.inputDlgDetailPaddingH
            implicitHeight: bodyLayout.implicitHeight + root.inputDlgDetailPaddingVT + root.inputDlgDetailPaddingVB
            color: root.inputDetailBgColor
            radius: root.inputDlgRadius

            // Square upper corners under a header.
            Rectangle {
                visible: root.headerShown_
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: parent.height / 2
                color: parent.color
            }

            ColumnLayout {
                id: bodyLayout
                anchors.fill: parent
                anchors.leftMargin: root.inputDlgDetailPaddingH
                anchors.rightMargin: root.inputDlgDetailPaddingH
                anchors.topMargin: root.inputDlgDetailPaddingVT
                anchors.bottomMargin: root.inputDlgDetailPaddingVB
                spacing: root.inputDlgDetailSpace

                RowLayout {
                    id: textContent
                    visible: typeof root.inputContent === "string"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: false
                    spacing: 8

                    VXIcon {
                        id: textIcon
                        source: root.inputTextIcon
                        inputIconSize: root.inputTextIconSize
                        Layout.alignment: Qt.AlignVCenter
                    }

                    VXText {
                        objectName: root.objectName !== "" ? root.objectName + "_text" : ""
                        text: typeof root.inputContent === "string" ? root.inputContent : ""
                        color: root.inputContentColor
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.WrapAnywhere
                        Layout.fillWidth: false
                        Layout.preferredWidth: implicitWidth
                        Layout.maximumWidth: Math.max(0, bodyLayout.width - (textIcon.visible ? textIcon.width + 8 : 0))
                    }
                }

                Loader {
                    id: contentLoader
                    active: typeof root.inputContent === "object" && root.inputContent !== null
                    visible: active
                    sourceComponent: active ? root.inputContent : null
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }

                RowLayout {
                    id: buttons
                    visible: root.buttonsShown_
                    Layout.alignment: root.inputFooterBtnsAlignment
                    Layout.fillWidth: false
                    Layout.topMargin: root.inputDlgContentMarginVB
                    spacing: root.inputBtnsSpace

                    readonly property real width_: root.inputBtnWidth > 0
                        ? root.inputBtnWidth
                        : Math.max(cancelButton.visible ? cancelButton.implicitWidth : 0,
                                   confirmButton.visible ? confirmButton.implicitWidth : 0,
                                   root.inputBtnMinWidth)

                    VXButton {
                        id: cancelButton
                        objectName: root.objectName !== "" ? root.objectName + "_cancel" : ""
                        visible: root.inputIsShowCancel
                        inputType: root.inputCancelBtnType
                        inputBgColor: root.inputCancelBgColor
                        inputText: root.inputCancelText
                        inputTextColor: root.inputCancelTextColor
                        inputTextType: root.inputBtnTextType
                        topPadding: root.inputCancelBtnPaddingV
                        bottomPadding: root.inputCancelBtnPaddingV
                        leftPadding: root.inputCancelBtnPaddingH
                        rightPadding: root.inputCancelBtnPaddingH
                        Layout.preferredWidth: buttons.width_
                        Layout.preferredHeight: root.inputBtnHeight > 0 ? root.inputBtnHeight : implicitHeight
                        onClicked: {
                            root.outputCancelled()
                            root.close()
                        }
                    }

                    VXButton {
                        id: confirmButton
                        objectName: root.objectName !== "" ? root.objectName + "_confirm" : ""
                        visible: root.inputIsShowConfirm
                        inputType: root.inputConfirmBtnType
                        inputBgColor: root.inputConfirmBgColor
                        inputText: root.inputConfirmText
                        inputTextColor: root.inputConfirmTextColor
                        inputTextType: root.inputBtnTextType
                        inputIsLoading: root.inputIsConfirmLoading
                        topPadding: root.inputSureBtnPaddingV
                        bottomPadding: root.inputSureBtnPaddingV
                        leftPadding: root.inputSureBtnPaddingH
                        rightPadding: root.inputSureBtnPaddingH
                        Layout.preferredWidth: buttons.width_
                        Layout.preferredHeight: root.inputBtnHeight > 0 ? root.inputBtnHeight : implicitHeight
                        onClicked: {
                            root.outputConfirmed()
                            if (!root.inputIsAsyncMode)
                                root.close()
                        }
                    }
                }
            }
        }
    }

    // Every left press first takes the focus to the dialog, so that an
    // edited field loses it, and then goes on to what lies below.
    MouseArea {
        anchors.fill: parent
        z: 1000
        enabled: root.inputBlurOnBlankPress
        acceptedButtons: Qt.LeftButton
        onPressed: mouse => {
            root.forceActiveFocus()
            mouse.accepted = false
        }
    }
}
