import QtQuick
import Theme
import VXBasicComponents

// A sub-panel of the more menu listing choices (resolutions, frame rates,
// transport buffers, layer actions): a hidden choice is left out, a
// disabled one greyed, the selected one highlighted.
Rectangle {
    id: root

    // Objects with `name`, `index`, `show` and `enable`.
    property var choices: []
    property int selectedIndex: -1

    signal chosen(int index)

    implicitWidth: 88
    implicitHeight: column_.implicitHeight + 8
    height: implicitHeight
    radius: 6
    color: Color.neutral.fill.c10

    Column {
        id: column_
        x: 4
        y: 4
        width: root.width - 8

        Repeater {
            model: root.choices
            delegate: Rectangle {
                id: choice_
                required property var modelData
                required property int index
                readonly property bool selected: modelData.index === root.selectedIndex

                objectName: root.objectName !== "" ? root.objectName + "_" + index : ""
                visible: modelData.show
                width: column_.width
                height: visible ? 28 : 0
                radius: 4
                enabled: modelData.enable
                opacity: enabled ? 1 : 0.5
                color: selected ? Color.brand.light : choiceMouse_.containsMouse ? Color.neutral.fill.c9
                                                                                  : "transparent"
                Accessible.role: Accessible.MenuItem
                Accessible.name: objectName

                VXText {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    inputStyleType: "Body"
                    color: choice_.selected ? Color.brand.text : Color.neutral.text.c2
                    text: choice_.modelData.name
                }
                MouseArea {
                    id: choiceMouse_
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.chosen(choice_.modelData.index)
                }
            }
        }
    }
}
