import QtQuick
import Theme
import VXBasicComponents

// A row of round effect buttons with their labels; a dot marks an effect in
// use (any of its strengths above 0).
ListView {
    id: root
    objectName: "comp_beauty_second_navi"

    property int select: 0
    readonly property int delegateWidth: 56
    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    signal selectChangedByUI(int select)

    function inUse_(entry) {
        if (!entry || entry.value === -1 && !(entry.tiles && entry.tiles.length))
            return false
        if (entry.tiles && entry.tiles.length)
            return entry.tiles.some(tile => tile.value !== 0)
        return entry.value !== 0
    }

    orientation: ListView.Horizontal
    spacing: 12
    interactive: false
    width: contentWidth
    height: 48 + 4 + 20 + 4 + 3

    delegate: Item {
        id: entry
        objectName: "beauty_second_navi_item_" + index

        readonly property bool selected: index === root.select

        width: root.delegateWidth
        height: root.height

        Rectangle {
            width: 48
            height: 48
            radius: 24
            anchors.horizontalCenter: parent.horizontalCenter
            color: entry.selected ? Color.brand.light : Color.neutral.fill.c8
            border.width: entry.selected ? 1 : 0
            border.color: Color.brand.nor

            VXIcon {
                anchors.centerIn: parent
                width: 24
                height: 24
                inputIconSize: 24
                source: modelData.icon
                svgColor: entry.selected ? Color.brand.nor : Color.neutral.text.c1
            }
        }

        VXText {
            objectName: "beauty_second_navi_label_" + index
            y: 52
            width: 56
            height: 20
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            inputStyleType: "Helper"
            color: entry.selected ? Color.brand.text : Color.neutral.text.c2
            text: qsTranslate(root.tr_, modelData.label)
        }

        Rectangle {
            objectName: "beauty_second_navi_dot_" + index
            y: 76
            width: 3
            height: 3
            radius: 1.5
            anchors.horizontalCenter: parent.horizontalCenter
            color: Color.brand.nor
            visible: root.inUse_(modelData)
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.selectChangedByUI(index)
        }
    }
}
