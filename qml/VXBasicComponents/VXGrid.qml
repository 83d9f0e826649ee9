import QtQuick
import QtQuick.Layouts

// A grid of cells: cell i at row floor(i / columns), column i mod columns.
// A text becomes a centred text, a component is loaded.
GridLayout {
    id: root

    // List of {comp}: a text or a component.
    property var inputOptions: []

    Repeater {
        model: root.inputOptions

        Rectangle {
            required property var modelData
            required property int index

            Layout.row: Math.floor(index / Math.max(1, root.columns))
            Layout.column: index % Math.max(1, root.columns)
            implicitWidth: cell.implicitWidth
            implicitHeight: cell.implicitHeight
            color: "red"

            Loader {
                id: cell
                anchors.centerIn: parent
                sourceComponent: typeof modelData.comp === "string" ? textCell : (modelData.comp || null)
                property string text_: typeof modelData.comp === "string" ? modelData.comp : ""
            }
        }
    }

    Component {
        id: textCell

        VXText {
            text: parent ? parent.text_ : ""
        }
    }
}
