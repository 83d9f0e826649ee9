import QtQuick
import QtQuick.Layouts
import VXBasicComponents

// A titled drop-down row. It reports a pick only when it differs from the
// owner's selection, which may be a single value or a path of values.
RowLayout {
    id: root
    objectName: "comp_cascader_item"

    signal changed(var inputSelectedValue)

    property string inputTitle: ""
    property string inputTitleType: "Body"
    // Accepted; the drop-down keeps its own width.
    property real inputCascaderW: 94
    property real inputCascaderH: 32
    property string inputCascaderPlaceholder: ""
    property var inputCascaderOpts: []
    property var inputCascaderSelectedVal

    property alias popupItem: cascader.popupItem
    property alias cascaderItem: cascader

    function asPath_(value) {
        if (Array.isArray(value))
            return value
        if (value === undefined || value === null)
            return []
        return [value]
    }

    // Loose on purpose: the owners keep numbers and their texts alike.
    function samePath_(a, b) {
        const left = asPath_(a)
        const right = asPath_(b)
        if (left.length !== right.length)
            return false
        for (let i = 0; i < left.length; ++i) {
            if (left[i] != right[i])
                return false
        }
        return true
    }

    VXText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        inputStyleType: root.inputTitleType
        text: root.inputTitle
    }

    VXCascader {
        id: cascader
        objectName: "cascader_cascader_item_value"
        Layout.preferredHeight: root.inputCascaderH
        inputPlaceholder: root.inputCascaderPlaceholder
        inputOptions: root.inputCascaderOpts
        inputSelectedValue: root.asPath_(root.inputCascaderSelectedVal)
        onChanged: function (value) {
            if (!root.samePath_(value, root.inputCascaderSelectedVal))
                root.changed(value)
        }
    }
}
