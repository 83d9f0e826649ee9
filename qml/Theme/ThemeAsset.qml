pragma Singleton
import QtQuick

// Theme variants of pictures: a dark variant is stored beside the light
// picture with "_dark" before the extension.
QtObject {
    id: root

    readonly property int mode: Color.mode

    // The application's index is looked up when first needed: importing its
    // module here would make the two modules import each other (its dialog
    // host takes its colours from this one), which the engine refuses.
    readonly property var appIndexHolder_: ({})
    function appIndex_() {
        if (!appIndexHolder_.holder) {
            appIndexHolder_.holder = Qt.createQmlObject(
                "import QtQml\nimport Singleton\nQtObject { readonly property QtObject index: VXAppRes2 }",
                root, "qrc:/qml/Theme/ThemeAssetAppIndex.qml")
        }
        return appIndexHolder_.holder.index
    }

    // baseKey: the index property name without theme suffix and extension;
    // ext: the extension without dot; res: the index to search, the
    // application's (VXAppRes2) by default. A picture without a (non-empty)
    // dark variant falls back to the light one.
    function pick(baseKey, ext, res) {
        const index = res === undefined ? appIndex_() : res
        const suffix = root.mode === 1 ? "_dark" : ""
        if (suffix !== "") {
            const themed = index[baseKey + suffix + "_" + ext]
            if (themed !== undefined && themed !== "")
                return themed
        }
        return index[baseKey + "_" + ext]
    }
}
