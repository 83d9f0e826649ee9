import QtQuick
import VXBasicComponents

// A placeholder page of the menu, reached only in debug builds.
Item {
    id: root
    objectName: "page_explore"

    readonly property string tr_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                  ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"

    VXText {
        objectName: "text_explore_title"
        anchors.centerIn: parent
        inputStyleType: "Title1"
        text: qsTranslate(root.tr_, "Explore")
    }
}
