import QtQuick
import VXBasicComponents

// A placeholder page; the panel does not offer its tab.
Item {
    objectName: "comp_smart_flow"

    VXText {
        anchors.centerIn: parent
        wrapMode: Text.NoWrap
        text: qsTranslate(cppGlobalViewModel.tavroStudio_, "SmartFlow")
    }
}
