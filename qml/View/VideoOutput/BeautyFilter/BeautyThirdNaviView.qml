import QtQuick
import Theme
import VXBasicComponents
import VXCombinationComponents

// The panel under the selected effect: its name, for a toned effect the
// picture tiles of its tones or styles, and the strength slider. Hidden for
// "None".
Item {
    id: root
    objectName: "comp_beauty_third_navi"

    property var model: []
    property int select: 0
    // The chosen tile of an effect with tiles.
    property int thirdSelect: 0
    property real delegateWidth: 56
    property alias bubble: bubble
    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    readonly property var entry_: model && select >= 0 && select < model.length ? model[select] : null
    readonly property bool hasTiles_: !!(entry_ && entry_.tiles && entry_.tiles.length)
    readonly property real shownValue_: {
        const entry = entry_
        if (!entry)
            return 0
        const tiles = entry.tiles
        if (tiles && tiles.length)
            return thirdSelect >= 0 && thirdSelect < tiles.length ? tiles[thirdSelect].value : 0
        return entry.value
    }

    signal thirdSelectChangedByUI(int thirdSelect)
    signal valueChanged(int newValue)

    visible: !!entry_ && (hasTiles_ || entry_.value !== -1)
    height: 4 + bubble.height

    Canvas {
        id: pointer
        objectName: "beauty_third_navi_pointer"
        x: root.delegateWidth * (root.select + 1) + 12 * root.select - root.delegateWidth / 2 - 4 - 0.5
        width: 8
        height: 4
        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.fillStyle = bubble.color
            context.beginPath()
            context.moveTo(0, 4)
            context.lineTo(4, 0)
            context.lineTo(8, 4)
            context.closePath()
            context.fill()
        }
        Connections {
            target: bubble
            function onColorChanged() { pointer.requestPaint() }
        }
    }

    Rectangle {
        id: bubble
        y: 4
        width: parent.width
        height: 12 + panel.height + 12
        radius: 8
        color: Color.neutral.fill.c8

        Column {
            id: panel
            x: 12
            y: 12
            width: parent.width - 24

            VXText {
                width: parent.width
                height: 20
                inputStyleType: "Caption"
                text: root.entry_ ? qsTranslate(root.tr_, root.entry_.label) : ""
            }

            Item {
                width: 1
                height: 12
            }

            // 56 px tiles and 16 px below them.
            Item {
                width: parent.width
                height: 72
                visible: root.hasTiles_

                // Placed by index, not by a Row: when the tiles and their row
                // turned visible in one change, the Row at times left every
                // tile on top of the first, and a click chose the last tone.
                Item {
                    Repeater {
                        model: root.hasTiles_ ? root.entry_.tiles : []

                        Item {
                            objectName: "beauty_third_navi_tile_" + index
                            x: index * (width + 12)
                            width: 68
                            height: 56

                            Image {
                                anchors.fill: parent
                                source: modelData.picture
                                fillMode: Image.PreserveAspectCrop
                            }

                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 20
                                color: modelData.band

                                VXText {
                                    anchors.fill: parent
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                    inputStyleType: "Helper"
                                    color: "#1F2329"
                                    text: qsTranslate(root.tr_, modelData.label)
                                }
                            }

                            Rectangle {
                                anchors.fill: parent
                                color: "transparent"
                                radius: 2
                                border.width: 2
                                border.color: Color.brand.nor
                                visible: index === root.thirdSelect
                            }

                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.thirdSelectChangedByUI(index)
                            }
                        }
                    }
                }
            }

            VXSlider {
                objectName: "slider_beauty_third_navi"
                width: parent.width
                unit: "%"
                showSizeLabels: false
                currentValue: root.shownValue_
                onValueChanged: function (newValue) {
                    root.valueChanged(Math.round(newValue))
                }
            }
        }
    }
}
