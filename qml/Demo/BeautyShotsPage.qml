import QtQuick
import VideoOutput

// The beauty window for the page pictures, with a chosen item in each group.
BeautyFilterWindow {
    property int beautySelect: 0
    property int delicateSelect: 0

    Component.onCompleted: {
        beautyFileterVM.beautySelect = beautySelect
        beautyFileterVM.delicateFeaturesSelect = delicateSelect
    }
}
