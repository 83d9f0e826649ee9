import QtQuick
import Theme

// One module of the device page's options for the page pictures, as wide
// as the options panel, over the program's view models and their sample
// camera.
Rectangle {
    id: root

    // The module's component, by its file name without ".qml".
    property string module: ""

    color: Color.neutral.fill.c10

    Loader {
        x: DesignTokens.spacingL
        y: DesignTokens.spacingL
        width: root.width - 2 * DesignTokens.spacingL
        source: root.module !== "" ? "qrc:/qml/View/DeviceOpt/" + root.module + ".qml" : ""
    }
}
