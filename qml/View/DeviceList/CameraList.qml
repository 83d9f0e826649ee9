import QtQuick
import Theme
import Singleton
import VXSingleton

// The camera grid of the device page: four cards per row, folded to one row,
// the controlled camera selected. A card's context menu offers to disconnect
// an online camera and to remove any; both ask first in the page's dialogs.
DeviceReorderGrid {
    id: root
    objectName: "btngroup_camera_list"

    readonly property string trContext_: typeof cppGlobalViewModel !== "undefined" && cppGlobalViewModel
                                         ? cppGlobalViewModel.tavroStudio_ : "TAVROSTUDIO"
    readonly property var groupData_: typeof videoDeviceVM !== "undefined" && videoDeviceVM
                                      && videoDeviceVM.deviceGroupData ? videoDeviceVM.deviceGroupData : []
    readonly property string controlledKey_: typeof videoDeviceVM !== "undefined" && videoDeviceVM
                                             ? videoDeviceVM.controlledDeviceKey : ""

    // The menu of the card with the key; a card no longer listed counts as
    // offline.
    function contextMenuOptions(key) {
        let online = false
        for (let i = 0; i < groupData_.length; ++i) {
            const record = groupData_[i]
            if (record && String(record.buttonKey) === key) {
                online = record.isOffline !== true
                break
            }
        }
        const options = []
        if (online) {
            options.push({
                label: qsTranslate(trContext_, "Disconnect"),
                value: "disconnect",
                icon: VXFwRes.image_icon_offline_line2_svg,
                textColor: Color.neutral.text.c2,
                iconColor: Color.neutral.fill.c3
            })
        }
        options.push({
            label: qsTranslate(trContext_, "Remove"),
            value: "remove",
            icon: VXAppRes2.image_icon_remove_thin_svg,
            textColor: Color.functional.danger.text,
            iconColor: Color.functional.danger.c2
        })
        return options
    }

    function chooseMenuOption_(value, key) {
        const dialog = value === "disconnect" ? confirmDisconnectDeviceDlg
                                              : value === "remove" ? confirmRemoveDeviceDlg : null
        if (!dialog)
            return
        dialog.deviceKey = key
        dialog.open()
    }

    buttonsPerRow: 4
    buttonSize: Qt.size(80, 80)
    buttonData: groupData_
    inputSelectedValues: controlledKey_
    inputIsShowAdd: true
    inputAddButtonTooltip: qsTranslate(trContext_, "AddWirelessDevice")
    inputIsSupportDropdown: true
    inputContextMenuMinWidth: 140
    inputContextMenuOptionsGenerator: contextMenuOptions

    onOutputAdded: wirelessConnectTipsDlg.open()
    onOutputSelectedValueChanged: val => {
        const key = String(val)
        if (key !== controlledKey_)
            videoDeviceVM.changeControlledDeviceKey(key)
    }
    onOutputReorder: (movingKey, referenceKey) => videoDeviceVM.moveDeviceBefore(movingKey, referenceKey)
    onContextMenuItemClicked: (index, item, buttonKey) => chooseMenuOption_(item ? String(item.value) : "", buttonKey)
}
