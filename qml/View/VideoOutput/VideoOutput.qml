import QtQuick
import Qt5Compat.GraphicalEffects
import Theme
import VXSingleton
import Singleton
import VXBasicComponents
import "BeautyFilter"

// The output panel under the preview: the Live, Audio and V-Cam tabs with
// the selected tab's page, and the tool row. It keeps no output state: the
// outputs' view models hold it, and every start and stop goes through the
// output flow, whose landscape reminder this panel answers for all views.
Rectangle {
    id: root
    objectName: "comp_video_output"

    readonly property string tr_: cppGlobalViewModel.tavroStudio_
    readonly property bool compactMode: VXGlobalSignalSlot.mainWindowWidth <= 1124
    readonly property alias landscapeDialog: landscapeDialog_
    readonly property alias tabBar: tabs
    // The selected tab's page.
    readonly property alias currentPage: page.item

    readonly property url micIcon_: audioVM.masterMute ? VXAppRes2.image_icon_mic_muted_svg
                                                       : VXAppRes2.image_icon_mic_gray_svg

    // The settings dialog opens on the page chosen first, one turn of the
    // event loop later, when its menu has followed the choice.
    function openSettingsAt_(menuKey) {
        cppGlobalViewModel.changeActiveSettingMenu(menuKey)
        settingsOpener.restart()
    }

    color: Color.neutral.fill.c10
    radius: 8

    Timer {
        id: settingsOpener
        interval: 0
        onTriggered: {
            if (typeof globalSettingDlg !== "undefined" && globalSettingDlg)
                globalSettingDlg.open()
        }
    }

    VXTab {
        id: tabs
        objectName: "tab_video_output"
        x: 8
        y: 4
        width: Math.min(menuItem.implicitWidth, Math.max(0, toolRow.x - x - 8))
        height: 36
        inputItemHeight: 36
        inputItemHPadding: root.compactMode ? 10 : 16
        inputIsShowText: !root.compactMode
        inputSelectedValue: "live"
        inputOptions: [
            { label: qsTranslate(root.tr_, "Live"), value: "live",
              icon: VXAppRes2.image_icon_device_page_video_output_live_svg },
            { label: qsTranslate(root.tr_, "Audio"), value: "audio", icon: root.micIcon_ },
            { label: qsTranslate(root.tr_, "VCam"), value: "vCam",
              icon: VXAppRes2.image_icon_device_page_video_output_vcam_svg,
              badgeConfig: { isShow: vCameraVM.running, width: 6, height: 6, color: Color.functional.danger.c2 } }
        ]
    }

    // Only the selected tab's page exists, and the connections it declares
    // with it.
    Loader {
        id: page
        objectName: "loader_video_output_page"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        sourceComponent: tabs.inputSelectedValue === "audio" ? audioPage
                         : tabs.inputSelectedValue === "vCam" ? vcamPage : livePage
    }

    Component {
        id: livePage
        LiveComp {}
    }
    Component {
        id: audioPage
        AudioComp {}
    }
    Component {
        id: vcamPage
        VCamComp {}
    }

    Row {
        id: toolRow
        objectName: "row_video_output_tools"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: tabs.verticalCenter
        spacing: root.compactMode ? 4 : 8

        ToolButton {
            objectName: "btn_video_output_remote"
            visible: remoteDeviceVM.hasDevice
            icon: VXAppRes2.image_icon_remote_remote_svg
            label: qsTranslate(root.tr_, "Remote")
            onClicked: root.openSettingsAt_("RemoteControl")
        }

        // Filled with the brand gradient while an effect is on; the
        // gradient turns towards the pointer.
        ToolButton {
            id: beautyButton
            objectName: "btn_video_output_beauty"
            icon: VXAppRes2.image_icon_device_page_video_output_beauty_svg
            label: qsTranslate(root.tr_, "Beautification")
            filled: beautyFileterVM.isBeautyFilterActive
            onClicked: beautyWindow.openAt(beautyButton)

            BeautyFilterWindow {
                id: beautyWindow
            }
        }

        ToolButton {
            objectName: "btn_video_output_screenshot"
            icon: VXAppRes2.image_icon_device_page_video_output_screenshot_svg
            tip: qsTranslate(root.tr_, "Screenshot")
            onClicked: recordVM.canvasScreenshot()
        }

        Row {
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter

            Item {
                id: recordButton
                objectName: "btn_video_output_record"
                width: 32
                height: 32

                readonly property bool recording_: recordVM.recording

                Accessible.role: Accessible.Button
                Accessible.name: objectName

                Rectangle {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    radius: 10
                    color: "transparent"
                    border.width: 2
                    border.color: recordButton.recording_ ? Color.functional.danger.c2 : Color.neutral.fill.c3
                }
                Rectangle {
                    objectName: "shape_video_output_record_centre"
                    anchors.centerIn: parent
                    width: recordButton.recording_ ? 8 : 10
                    height: width
                    radius: recordButton.recording_ ? 1.5 : width / 2
                    color: Color.functional.danger.c2
                }
                MouseArea {
                    id: recordArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: outputFlowVM.toggleRecording()
                }
                VXTooltip {
                    visible: recordArea.containsMouse
                    text: qsTranslate(root.tr_, "RecordingTipText")
                }
            }

            VXText {
                objectName: "text_video_output_record_time"
                anchors.verticalCenter: parent.verticalCenter
                visible: recordVM.recording
                width: visible ? 54 : 0
                wrapMode: Text.NoWrap
                horizontalAlignment: Text.AlignLeft
                color: Color.functional.danger.text
                text: recordVM.recordingDateTime
            }
        }

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 16
            color: Color.neutral.border.c4
        }

        ToolButton {
            objectName: "btn_video_output_setting"
            label: qsTranslate(root.tr_, "SettingText")
            trailingIcon: VXFwRes.image_icon_arrow_right_svg
            onClicked: root.openSettingsAt_("Recording")
        }
    }

    LandscapeModeDialog {
        id: landscapeDialog_
    }

    // The one listener of the reminder, whichever view asked for the start.
    Connections {
        target: outputFlowVM
        function onSigLandscapeTipsRequired() {
            landscapeDialog_.openWith(function () { outputFlowVM.confirmPendingAction() })
        }
    }

    // An icon with a text; in the compact panel the icon alone, the text as
    // its tooltip.
    component ToolButton: Rectangle {
        id: tool

        property url icon: ""
        property url trailingIcon: ""
        property string label: ""
        property string tip: ""
        property bool filled: false

        signal clicked()

        readonly property bool textShown_: label !== "" && !root.compactMode
        readonly property string tipText_: tip !== "" ? tip : (root.compactMode ? label : "")

        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        height: 32
        width: content.implicitWidth + (textShown_ ? 20 : 8)
        radius: 8
        color: filled ? "transparent" : (area.containsMouse ? Color.neutral.fill.c8 : "transparent")

        Accessible.role: Accessible.Button
        Accessible.name: objectName

        LinearGradient {
            id: gradient
            objectName: tool.objectName !== "" ? tool.objectName + "_gradient" : ""
            anchors.fill: parent
            visible: tool.filled
            source: Rectangle {
                width: tool.width
                height: tool.height
                radius: tool.radius
            }
            // From the side away from the pointer towards it; across when it
            // is elsewhere.
            readonly property point towards_: area.containsMouse ? Qt.point(area.mouseX, area.mouseY)
                                                                 : Qt.point(width, height)
            start: Qt.point(width - towards_.x, height - towards_.y)
            end: towards_
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#BEB2FF" }
                GradientStop { position: 0.35; color: "#B86AFF" }
                GradientStop { position: 0.7; color: "#109FFF" }
                GradientStop { position: 1.0; color: "#01F2FF" }
            }
        }

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 4

            VXIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: tool.icon
                inputIconSize: 16
                svgColor: tool.filled ? Color.ext.gradientFillText : Color.neutral.fill.c2
            }
            VXText {
                objectName: tool.objectName !== "" ? tool.objectName + "_text" : ""
                anchors.verticalCenter: parent.verticalCenter
                visible: tool.textShown_
                wrapMode: Text.NoWrap
                color: tool.filled ? Color.ext.gradientFillText : Color.neutral.text.c2
                text: tool.label
            }
            VXIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: tool.trailingIcon
                inputIconSize: 12
                svgColor: Color.neutral.fill.c3
            }
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tool.clicked()
        }

        VXTooltip {
            objectName: tool.objectName !== "" ? tool.objectName + "_tooltip" : ""
            visible: area.containsMouse && tool.tipText_ !== ""
            text: tool.tipText_
        }
    }
}
