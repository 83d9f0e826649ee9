import QtQuick
import DeviceOpt
import VXBasicComponents
import Theme

// A titled drop-down row with its tip below.
Column {
    id: root

    property alias title: row_.inputTitle
    property alias options: row_.inputCascaderOpts
    property alias selectedValue: row_.inputCascaderSelectedVal
    property string tip: ""
    readonly property alias cascaderItem: row_

    signal changed(var value)

    spacing: 8

    CascaderItem {
        id: row_
        objectName: root.objectName + "_cascader"
        width: root.width
        inputTitleType: "Title3"
        inputCascaderW: 160
        onChanged: value => root.changed(Array.isArray(value) ? value[0] : value)
    }

    VXText {
        width: root.width
        horizontalAlignment: Text.AlignLeft
        inputStyleType: "Helper"
        wrapMode: Text.Wrap
        color: Color.neutral.text.c4
        text: root.tip
    }
}
