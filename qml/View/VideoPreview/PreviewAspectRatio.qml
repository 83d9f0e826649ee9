import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents

// The canvas aspect-ratio panel: 16:9 or 9:16. While `locked` (an output is
// running) neither can be chosen.
Rectangle {
    id: root
    objectName: "comp_preview_aspect_ratio"

    property bool locked: false

    signal aspectRatioSelected()

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property bool landscape_: typeof cppGlobalViewModel !== "undefined" && !!cppGlobalViewModel
                                       && cppGlobalViewModel.isLandscape
    readonly property bool portrait_: typeof cppGlobalViewModel !== "undefined" && !!cppGlobalViewModel
                                      && cppGlobalViewModel.isPortrait

    width: 294
    implicitHeight: content_.implicitHeight + 32
    height: implicitHeight
    radius: 8
    color: Color.neutral.fill.c10

    ColumnLayout {
        id: content_
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        VXText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            inputStyleType: "Caption"
            text: qsTranslate(root.trContext_, "AspectRatioSetting")
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Repeater {
                model: [{ name: "btn_preview_aspect_16_9", label: "16:9", value: 0, w: 32, h: 18 },
                        { name: "btn_preview_aspect_9_16", label: "9:16", value: 1, w: 18, h: 32 }]
                delegate: Rectangle {
                    id: option_
                    required property var modelData
                    readonly property bool selected: modelData.value === 0 ? root.landscape_ : root.portrait_

                    objectName: modelData.name
                    Layout.fillWidth: true
                    implicitHeight: 72
                    radius: 8
                    enabled: !root.locked
                    opacity: enabled ? 1 : 0.5
                    color: selected ? Color.brand.light : Color.neutral.fill.c9
                    border.width: selected ? 1 : 0
                    border.color: Color.brand.nor
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: objectName

                    Column {
                        anchors.centerIn: parent
                        spacing: 6

                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: option_.modelData.w
                            height: option_.modelData.h
                            radius: 2
                            color: "transparent"
                            border.width: 1.5
                            border.color: option_.selected ? Color.brand.nor : Color.neutral.fill.c3
                        }
                        VXText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            inputStyleType: "Body"
                            color: option_.selected ? Color.brand.text : Color.neutral.text.c2
                            text: option_.modelData.label
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            cppGlobalViewModel.changeAspectRatio(option_.modelData.value)
                            root.aspectRatioSelected()
                        }
                    }
                }
            }
        }

        VXText {
            objectName: "text_preview_aspect_locked"
            visible: root.locked
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            inputStyleType: "Helper"
            text: qsTranslate(root.trContext_, "AspectRatioUnavailable")
        }
    }
}
