import QtQuick
import Qt5Compat.GraphicalEffects
import Theme
import Singleton
import VXBasicComponents

// Toggles the device microphone's mute and shows its live input level: the
// microphone's head fills from the bottom with the level, in the success
// colour, while the microphone is not muted.
VXButton {
    id: root
    objectName: "btn_mute_toggle"

    readonly property bool vmReady_: typeof deviceMicInfoVM !== "undefined" && deviceMicInfoVM !== null
    readonly property var micInfo_: vmReady_ && deviceMicInfoVM.deviceMicInfo ? deviceMicInfoVM.deviceMicInfo : ({})
    readonly property bool isMute: micInfo_.isMute === true
    readonly property int level: vmReady_ && deviceMicInfoVM.micLevel ? deviceMicInfoVM.micLevel : 0
    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    // The microphone head's box in the icons' 20 by 20 view box: x 6.25 to
    // 13.75, y 0.42 to 12.92. Outside x the stand's arc reaches above the
    // head's bottom, so the box is exactly what the highlight may colour.
    readonly property real headLeft_: 6.25 / 20
    readonly property real headWidth_: 7.5 / 20
    readonly property real headBottom_: 12.9219 / 20
    readonly property real headHeight_: 12.5 / 20

    readonly property alias levelBox_: levelBox
    readonly property alias highlight_: highlight

    inputType: "text"
    width: 20
    height: 20
    implicitWidth: 20
    implicitHeight: 20

    onClicked: deviceMicInfoVM.toggleMicIsMute("")

    Item {
        id: drawing
        anchors.centerIn: parent
        width: 20
        height: 20

        Image {
            id: base
            objectName: "btn_mute_toggle_icon"
            anchors.fill: parent
            source: root.isMute ? VXAppRes2.image_icon_mic_muted_svg : VXAppRes2.image_icon_mic_gray_svg
            sourceSize: Qt.size(width * 2, height * 2)
            smooth: true
        }

        Item {
            id: highlight
            objectName: "btn_mute_toggle_highlight"
            anchors.fill: parent
            visible: !root.isMute

            Image {
                id: tintSource
                anchors.fill: parent
                source: VXAppRes2.image_icon_mic_gray_svg
                sourceSize: base.sourceSize
                smooth: true
                visible: false
            }

            ColorOverlay {
                id: tinted
                anchors.fill: parent
                source: tintSource
                color: Color.functional.success.c2
                visible: false
            }

            Item {
                id: mask
                anchors.fill: parent
                visible: false

                Rectangle {
                    id: levelBox
                    objectName: "btn_mute_toggle_level"
                    x: mask.width * root.headLeft_
                    width: mask.width * root.headWidth_
                    height: mask.height * root.headHeight_ * root.level / 100
                    y: mask.height * root.headBottom_ - height
                    color: "white"

                    // The view model hands over raw per-frame peaks; only
                    // here are they smoothed.
                    Behavior on height {
                        NumberAnimation {
                            duration: 80
                            easing.type: Easing.OutQuad
                        }
                    }
                }
            }

            OpacityMask {
                anchors.fill: parent
                source: tinted
                maskSource: mask
            }
        }
    }

    VXTooltip {
        visible: root.hovered
        text: qsTranslate(root.trContext_, "ToggleMute")
    }
}
