import QtQuick
import Theme
import VXBasicComponents
import DeviceList

// The controlled camera's options: one tab per group of its module tree.
// The camera's settings show only while it is connected; its status shows
// always.
Item {
    id: root
    objectName: "comp_device_opt"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var modules_: typeof deviceModuleConfigVM !== "undefined" && deviceModuleConfigVM
                                    ? deviceModuleConfigVM.controlledDeviceModules : []
    readonly property var info_: typeof deviceInfoVM !== "undefined" && deviceInfoVM && deviceInfoVM.deviceInfo
                                 ? deviceInfoVM.deviceInfo : ({})
    readonly property bool connected_: info_.connectedSta === 1
    readonly property bool privacy_: !!info_.deviceCtrlConfig && info_.deviceCtrlConfig.deviceMode === 2
    readonly property bool needsUpgrade_: info_.isNeedUpdateFireware === true
    // The value of the tab last chosen.
    property string selectedTab_: ""

    readonly property var tabOptions_: {
        const groups = modules_ || []
        const options = []
        for (let i = 0; i < groups.length; ++i) {
            const group = groups[i]
            if (!group)
                continue
            const value = group.value !== undefined ? String(group.value) : ""
            options.push({
                "label": qsTranslate(trContext_, group.label !== undefined ? String(group.label) : ""),
                "value": value,
                "icon": group.icon || "",
                "comp": value === "status" ? statusContent_ : groupContent_,
                "badgeConfig": value === "status" && needsUpgrade_
                               ? { "isShow": true, "width": 6, "height": 6, "color": Color.functional.danger.c2 }
                               : undefined
            })
        }
        return options
    }

    // A press anywhere takes the focus from an open text input, and still
    // reaches what lies under it.
    MouseArea {
        anchors.fill: parent
        z: 1000
        propagateComposedEvents: true
        onPressed: mouse => {
            root.forceActiveFocus()
            mouse.accepted = false
        }
    }

    VXTab {
        id: tab_
        objectName: "tab_device_opt_main"
        anchors.fill: parent
        inputOptions: root.tabOptions_
        inputSelectedValue: root.selectedTab_
        inputIsShowBottomBorder: true
        onTabChanged: (index, item) => root.selectedTab_ = String(item.value)
    }

    // A settings tab: its modules while connected, the notice otherwise;
    // both made once, switched by visibility.
    Component {
        id: groupContent_

        Item {
            readonly property string group_: tab_.inputOptions[tab_.inputSelectedIndex]
                                             ? tab_.inputOptions[tab_.inputSelectedIndex].value : ""

            EachOptModulesLoader {
                objectName: "loader_device_opt_" + parent.group_
                anchors.fill: parent
                anchors.topMargin: 8
                inputModuleValue: parent.group_
                visible: root.connected_
                enabled: !(root.privacy_ && ["effects", "advanced", "assistance"].indexOf(parent.group_) >= 0)
            }

            DisConnected {
                anchors.fill: parent
                visible: !root.connected_
            }
        }
    }

    Component {
        id: statusContent_

        EachOptModulesLoader {
            objectName: "loader_device_opt_status"
            inputModuleValue: "status"
        }
    }
}
