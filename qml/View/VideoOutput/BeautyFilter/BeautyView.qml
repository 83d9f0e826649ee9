import QtQuick

// The "Beautification" tab: smooth, whiten (in four tones), sharpen, clarity.
Item {
    id: root
    objectName: "comp_beauty_view"

    readonly property var vm_: typeof beautyFileterVM !== "undefined" ? beautyFileterVM : null
    readonly property string icons_: "qrc:/res2/data/image/icon/device_page/video_output/BeautyFilter/Beauty/"
    readonly property var model_: vm_ ? [
        { label: "None", icon: icons_ + "none.svg", value: -1 },
        { label: "Smooth", icon: icons_ + "smooth.svg", value: vm_.beautySmooth },
        { label: "Whiten", icon: icons_ + "whiten.svg", value: -1, tiles: [
            { label: "Natural", picture: icons_ + "Whiten/natural.png", band: "#99FCCCC5", value: vm_.beautyWhitenNatural },
            { label: "Fair", picture: icons_ + "Whiten/fair.png", band: "#99FFFFFF", value: vm_.beautyWhitenFair },
            { label: "Rosy", picture: icons_ + "Whiten/rosy.png", band: "#99F9E6ED", value: vm_.beautyWhitenRosy },
            { label: "Ruddy", picture: icons_ + "Whiten/ruddy.png", band: "#99FCCCC5", value: vm_.beautyWhitenRuddy }
        ] },
        { label: "Sharpen", icon: icons_ + "sharpen.svg", value: vm_.beautySharpen },
        { label: "Clarity", icon: icons_ + "clarity.svg", value: vm_.beautyClarity }
    ] : []
    readonly property int select_: vm_ ? vm_.beautySelect : 0

    // The strength of the current selection, tone included.
    function writeStrength_(value) {
        switch (select_) {
        case 1: vm_.beautySmooth = value; break
        case 2:
            switch (vm_.beautyWhitenSelect) {
            case 1: vm_.beautyWhitenFair = value; break
            case 2: vm_.beautyWhitenRosy = value; break
            case 3: vm_.beautyWhitenRuddy = value; break
            default: vm_.beautyWhitenNatural = value; break
            }
            break
        case 3: vm_.beautySharpen = value; break
        case 4: vm_.beautyClarity = value; break
        }
    }

    height: second.height + 32 + (third.visible ? third.height + 4 : 0)

    BeautySecondNaviView {
        id: second
        x: 20
        y: 16
        model: root.model_
        select: root.select_
        onSelectChangedByUI: (select) => root.vm_.beautySelect = select
    }

    BeautyThirdNaviView {
        id: third
        x: 20
        y: second.y + second.height + 4
        width: parent.width - 40
        model: root.model_
        select: root.select_
        delegateWidth: second.delegateWidth
        thirdSelect: root.vm_ ? root.vm_.beautyWhitenSelect : 0
        onThirdSelectChangedByUI: (thirdSelect) => {
            if (root.select_ === 2)
                root.vm_.beautyWhitenSelect = thirdSelect
        }
        onValueChanged: (newValue) => root.writeStrength_(newValue)
    }
}
