import QtQuick
import "DeviceOptModules.js" as DeviceOptModules

// The modules of one group of the controlled camera's module tree, one row
// each, in the tree's order. A module without a view here takes no room.
ListView {
    id: root
    objectName: "comp_each_opt_modules_loader"

    property string inputModuleValue: "status"

    readonly property var modules_: typeof deviceModuleConfigVM !== "undefined" && deviceModuleConfigVM
                                    ? deviceModuleConfigVM.controlledDeviceModules : []
    readonly property var group_: DeviceOptModules.groupOf(modules_, inputModuleValue)
    // The tree is republished whole, also unchanged: the rows are rebuilt
    // only when the list of module values changes.
    readonly property string moduleValues_: {
        const children = group_ && group_.children ? group_.children : []
        const values = []
        for (let i = 0; i < children.length; ++i)
            values.push(children[i] && children[i].value !== undefined ? String(children[i].value) : "")
        return values.join("\n")
    }
    readonly property var info_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                 ? deviceInfoVM.deviceInfo : ({})
    readonly property bool privacy_: !!info_.deviceCtrlConfig && info_.deviceCtrlConfig.deviceMode === 2
    readonly property bool exposureOpen_: typeof uvcConfigVM !== "undefined" && uvcConfigVM
                                          ? uvcConfigVM.exposureSectionOpen : true
    readonly property real rowGap_: 16

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    spacing: 0
    model: moduleValues_ === "" ? [] : moduleValues_.split("\n")

    delegate: Item {
        id: row

        required property string modelData

        readonly property string file_: DeviceOptModules.componentFile(modelData)
        readonly property bool shown_: file_ !== "" && DeviceOptModules.moduleShown(modelData, root.exposureOpen_)
        readonly property bool fillsList_: modelData === "wiredDeviceStatus"
        readonly property real ownHeight_: loader.item ? loader.item.implicitHeight : 0

        objectName: "row_each_opt_modules_" + modelData
        x: 16
        width: root.width - 32
        // The status card of a wired camera stands alone: it takes the
        // list's height, or more, so that its end can still be scrolled to.
        height: !shown_ || !loader.item ? 0
                : fillsList_ ? Math.max(root.height, ownHeight_ + root.rowGap_)
                             : ownHeight_ + root.rowGap_
        enabled: !(root.privacy_ && DeviceOptModules.disabledInPrivacy(modelData))

        Loader {
            id: loader
            y: 0
            width: parent.width
            height: row.fillsList_ ? row.height : row.ownHeight_
            active: row.shown_
            source: row.shown_ ? row.file_ : ""
        }
    }
}
