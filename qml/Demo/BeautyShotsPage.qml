import QtQuick
import VideoOutput

// The beauty window for the page pictures, with a chosen item in each group.
// The choices are given back when the page goes, so that later pages show
// the effects off.
BeautyFilterWindow {
    property int beautySelect: 0
    property int delicateSelect: 0
    property var saved_: ({})

    Component.onCompleted: {
        saved_ = { beauty: beautyFileterVM.beautySelect, delicate: beautyFileterVM.delicateFeaturesSelect }
        beautyFileterVM.beautySelect = beautySelect
        beautyFileterVM.delicateFeaturesSelect = delicateSelect
    }
    Component.onDestruction: {
        beautyFileterVM.beautySelect = saved_.beauty
        beautyFileterVM.delicateFeaturesSelect = saved_.delicate
    }
}
