import QtQuick
import QtQuick.Layouts
import Theme
import VXBasicComponents

// One choice of a list of options, as radio items in a column or a row. The
// group keeps the selection itself: a click on another option selects it
// before `changed` is emitted.
Item {
    id: root

    // Records {value, label, color, icon, selIcon}.
    property var inputOptions: []
    property var inputSelectedValue
    property real spacing: 16
    property color selectedColor: Color.neutral.border.c1
    property color unselectedColor: Color.neutral.text.c5
    property color textColor: Color.neutral.text.c2
    property int fontSize: 16
    property string orientation: "vertical"
    property string mode: "text"
    property real dotSize: 24
    property real itemSize: 32
    property bool showLabel: true
    property real labelSpacing: 12

    signal changed(var value)

    readonly property bool horizontal_: orientation === "horizontal"

    function select_(value) {
        if (value === inputSelectedValue)
            return
        inputSelectedValue = value
        changed(value)
    }

    // The natural size: the items' own sizes and the spacing between them.
    property real naturalWidth_: 0
    property real naturalHeight_: 0
    function measure_() {
        let w = 0
        let h = 0
        let n = 0
        for (let i = 0; i < grid.children.length; ++i) {
            const child = grid.children[i]
            if (!child.isRadioItem_)
                continue
            if (horizontal_) {
                w += child.implicitWidth
                h = Math.max(h, child.implicitHeight)
            } else {
                w = Math.max(w, child.implicitWidth)
                h += child.implicitHeight
            }
            ++n
        }
        const gaps = Math.max(0, n - 1) * spacing
        naturalWidth_ = horizontal_ ? w + gaps : w
        naturalHeight_ = horizontal_ ? h : h + gaps
    }
    onHorizontal_Changed: Qt.callLater(measure_)
    onSpacingChanged: Qt.callLater(measure_)

    implicitWidth: naturalWidth_
    implicitHeight: naturalHeight_

    GridLayout {
        id: grid
        width: root.horizontal_ ? root.width : implicitWidth
        columns: root.horizontal_ ? Math.max(1, repeater.count) : 1
        columnSpacing: root.spacing
        rowSpacing: root.spacing

        Repeater {
            id: repeater
            model: root.inputOptions

            VXRadioItem {
                required property var modelData
                required property int index
                readonly property bool isRadioItem_: true
                objectName: root.objectName !== "" ? root.objectName + "_" + index : ""
                Layout.fillWidth: root.horizontal_
                Layout.preferredWidth: root.horizontal_ ? 1 : implicitWidth
                Layout.minimumWidth: 0
                value: modelData.value
                label: modelData.label !== undefined ? modelData.label : ""
                isSelected: modelData.value === root.inputSelectedValue
                selectedColor: root.selectedColor
                unselectedColor: root.unselectedColor
                textColor: root.textColor
                fontSize: root.fontSize
                mode: root.mode
                dotColor: modelData.color !== undefined ? modelData.color : "transparent"
                dotImage: modelData.icon !== undefined ? modelData.icon : ""
                dotSelImage: modelData.selIcon !== undefined ? modelData.selIcon : ""
                dotSize: root.dotSize
                itemSize: root.itemSize
                showLabel: root.showLabel
                labelSpacing: root.labelSpacing
                onClicked: root.select_(modelData.value)
                onImplicitWidthChanged: Qt.callLater(root.measure_)
                onImplicitHeightChanged: Qt.callLater(root.measure_)
                Component.onCompleted: Qt.callLater(root.measure_)
                Component.onDestruction: Qt.callLater(root.measure_)
            }
        }
    }
}
