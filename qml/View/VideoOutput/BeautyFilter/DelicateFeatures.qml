import QtQuick

// The "DelicateFeatures" tab: face slimming (in three styles) and eye size.
Item {
    id: root
    objectName: "comp_delicate_features"

    readonly property var vm_: typeof beautyFileterVM !== "undefined" ? beautyFileterVM : null
    readonly property string icons_: "qrc:/res2/data/image/icon/device_page/video_output/BeautyFilter/"
    readonly property string faces_: icons_ + "DelicateFeatures/Face/Faceslimming/"
    readonly property var model_: vm_ ? [
        { label: "None", icon: icons_ + "Beauty/none.svg", value: -1 },
        { label: "Slimming", icon: icons_ + "DelicateFeatures/slimming.svg", value: -1, tiles: [
            { label: "Natural", picture: faces_ + "Faceslimming.png", band: "#99F5E4D6",
              value: vm_.delicateFeaturesFaceFaceslimmingFaceslimming },
            { label: "Goddess", picture: faces_ + "Goddess.png", band: "#99FFFFFF",
              value: vm_.delicateFeaturesFaceFaceslimmingGoddess },
            { label: "MaleGod", picture: faces_ + "Malegod.png", band: "#99F9E6ED",
              value: vm_.delicateFeaturesFaceFaceslimmingMalegod }
        ] },
        { label: "Eyelid", icon: icons_ + "DelicateFeatures/eyelid.svg", value: vm_.delicateFeaturesEyelidSize }
    ] : []
    readonly property int select_: vm_ ? vm_.delicateFeaturesSelect : 0

    function writeStrength_(value) {
        switch (select_) {
        case 1:
            switch (vm_.delicateFeaturesFaceFaceslimmingSelect) {
            case 1: vm_.delicateFeaturesFaceFaceslimmingGoddess = value; break
            case 2: vm_.delicateFeaturesFaceFaceslimmingMalegod = value; break
            default: vm_.delicateFeaturesFaceFaceslimmingFaceslimming = value; break
            }
            break
        case 2: vm_.delicateFeaturesEyelidSize = value; break
        }
    }

    height: second.height + 32 + (third.visible ? third.height + 4 : 0)

    BeautySecondNaviView {
        id: second
        x: 20
        y: 16
        model: root.model_
        select: root.select_
        onSelectChangedByUI: (select) => root.vm_.delicateFeaturesSelect = select
    }

    BeautyThirdNaviView {
        id: third
        x: 20
        y: second.y + second.height + 4
        width: parent.width - 40
        model: root.model_
        select: root.select_
        delegateWidth: second.delegateWidth
        thirdSelect: root.vm_ ? root.vm_.delicateFeaturesFaceFaceslimmingSelect : 0
        onThirdSelectChangedByUI: (thirdSelect) => {
            if (root.select_ === 1)
                root.vm_.delicateFeaturesFaceFaceslimmingSelect = thirdSelect
        }
        onValueChanged: (newValue) => root.writeStrength_(newValue)
    }
}
