import QtQuick
import Theme
import VXSingleton
import Singleton
import VXBasicComponents

// The V-Cam tab: the virtual camera's state and its switch, with the
// explanation, the close confirmation, the restart dialog and the
// camera-extension guide. The switch goes through the output flow, which
// decides what to ask first.
Item {
    id: root
    objectName: "comp_vcam"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_
    readonly property bool running_: vCameraVM.running
    readonly property alias explanationDialog: explanation
    readonly property alias closeDialog: closeConfirm
    readonly property alias restartDialog: restart
    readonly property alias guideDialog: guide

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        spacing: 12

        // The camera's picture; while it runs, a red disc with three rings
        // that grow and fade behind it.
        Item {
            id: status
            objectName: "image_vcam_status"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48

            Repeater {
                model: [1, 1.5, 2]

                Rectangle {
                    id: ring
                    required property real modelData
                    objectName: "shape_vcam_ripple_" + modelData
                    anchors.centerIn: parent
                    width: 48
                    height: 48
                    radius: 24
                    color: "transparent"
                    border.width: 1
                    border.color: Color.functional.danger.c2
                    visible: root.running_
                    scale: modelData
                    opacity: 0

                    // Each ring first grows to 2.5 from where it starts, at
                    // the common speed, then loops from 1.
                    SequentialAnimation {
                        running: root.running_
                        onStopped: {
                            ring.scale = ring.modelData
                            ring.opacity = 0
                        }

                        ParallelAnimation {
                            NumberAnimation {
                                target: ring
                                property: "scale"
                                from: ring.modelData
                                to: 2.5
                                duration: (2.5 - ring.modelData) / 1.5 * 3000
                            }
                            NumberAnimation {
                                target: ring
                                property: "opacity"
                                from: (3.5 - ring.modelData) / 2.5
                                to: 0
                                duration: (2.5 - ring.modelData) / 1.5 * 3000
                            }
                        }
                        ParallelAnimation {
                            loops: Animation.Infinite
                            NumberAnimation { target: ring; property: "scale"; from: 1; to: 2.5; duration: 3000 }
                            NumberAnimation { target: ring; property: "opacity"; from: 1; to: 0; duration: 3000 }
                        }
                    }
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                visible: root.running_
                color: Color.functional.danger.c2
            }

            Image {
                anchors.fill: parent
                sourceSize: Qt.size(96, 96)
                source: root.running_ ? VXAppRes2.image_picture_vcam_vcam_started_png
                                      : VXAppRes2.image_picture_vcam_vcam_stopped_png
            }
        }

        VXText {
            objectName: "text_vcam_enabled"
            width: parent.width
            visible: root.running_
            text: qsTranslate(root.tr_, "VirtualCameraEnabled")
        }

        VXButton {
            objectName: "btn_vcam_toggle"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 32
            leftPadding: 24
            rightPadding: 24
            inputType: root.running_ ? "default" : "primary"
            inputTextType: "Body"
            inputTextColor: root.running_ ? Color.functional.danger.text : ""
            inputBorderColor: root.running_ ? Color.functional.danger.c2 : ""
            inputText: root.running_ ? qsTranslate(root.tr_, "DisableVirtualCamera")
                                     : qsTranslate(root.tr_, "EnableVirtualCamera")
            onClicked: outputFlowVM.toggleVcam()
        }

        VXButton {
            objectName: "btn_vcam_what_is"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !root.running_
            inputType: "link"
            inputTextType: "Helper"
            inputText: qsTranslate(root.tr_, "WhatIsVirtualCamera")
            onClicked: explanation.open()
        }
    }

    VXDialog {
        id: explanation
        objectName: "dialog_vcam_what_is"
        width: 600
        anchors.centerIn: parent
        inputTitle: qsTranslate(root.tr_, "VirtualCameraDes")
        inputIsShowConfirm: false
        inputIsShowCancel: false
        inputDlgDetailPaddingH: 32
        inputDlgDetailPaddingVB: 32
        inputContent: Component {
            Column {
                width: 536
                spacing: 24

                VXText {
                    width: parent.width
                    color: Color.neutral.text.c2
                    text: qsTranslate(root.tr_, "VirtualCameraContext")
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 16

                    Repeater {
                        model: [
                            { picture: VXAppRes2.image_picture_vcam_vcam_what_is_1_png, key: "TavroStudio" },
                            { picture: VXAppRes2.image_picture_vcam_vcam_what_is_2_png, key: "Virtualizing" },
                            { picture: VXAppRes2.image_picture_vcam_vcam_what_is_3_png, key: "VirtualContext" }
                        ]

                        Column {
                            required property var modelData
                            width: 160
                            spacing: 8

                            Image {
                                width: 160
                                height: 100
                                source: parent.modelData.picture
                            }
                            VXText {
                                width: parent.width
                                inputStyleType: "Helper"
                                text: qsTranslate(root.tr_, parent.modelData.key)
                            }
                        }
                    }
                }
            }
        }
    }

    VXSimpleDialog {
        id: closeConfirm
        objectName: "dialog_vcam_close_confirm"
        inputTextIcon: VXFwRes.image_icon_warning_warning_svg
        inputContent: qsTranslate(root.tr_, "StopVirCameraText")
        onOutputConfirmed: outputFlowVM.confirmVcamClose()
    }

    MacVirtualCameraNotOpenDlg {
        id: guide
    }

    VXSimpleDialog {
        id: restart
        objectName: "dialog_vcam_restart"
        inputTitle: qsTranslate(root.tr_, "RestartPC")
        inputContent: qsTranslate(root.tr_, "RestartPCContext")
        inputIsShowCancel: false
        onOutputConfirmed: vCameraVM.restartApp()
    }

    function openRestart_() {
        guide.close()
        restart.open()
    }

    Connections {
        target: outputFlowVM
        function onSigVcamCloseConfirmRequired() { closeConfirm.open() }
        function onSigVcamExtensionGuideRequired() { guide.open() }
        function onSigVcamRestartRequired() { root.openRestart_() }
    }

    Connections {
        target: vCameraVM
        function onOpenRestartAppChanged() { root.openRestart_() }
    }
}
