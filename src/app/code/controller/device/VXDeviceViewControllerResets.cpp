// Resets and restores of the device view controller, and the small
// operations the remote control, the hotkeys and the tool bar reach.
//
// The slots run on the GUI thread. A restore queues its UVC writes on
// `taskRunner_` first and its HID work behind them, so the camera sees them
// in that order; completions come back through the event loop.

#include "VXDeviceViewController.h"

#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrl.h"

#include <QDebug>

namespace {

// Cameras of this product id restore their image controls through their
// pending HID chain instead.
constexpr std::uint16_t kChainedRestoreProductId = 0x00C0;
constexpr uchar kLastPresetButton = 3;

} // namespace

// --- resets

void VXDeviceViewController::onDeviceReseted(uint deviceIndex)
{
    if (isUpgradeMode_.load()) {
        qDebug() << "onDeviceReseted do nothing";
        return;
    }
    restoreDefault(deviceIndex);
    onResetTabs(deviceIndex);
    if (usesRollForReverse(static_cast<int>(getDeviceConfig(deviceIndex).deviceType))) {
        onSetToogleReverseSta(ReverseType::Normal, false, deviceIndex);
        emit sigSetLightMode();
    }
}

void VXDeviceViewController::restoreDefault(quint32 deviceIndex)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXUsbDevice device;
    if (usb->getDeviceByIndex(resolveDeviceIndex(deviceIndex), device) != 0)
        return;
    if (const std::shared_ptr<UsbUvcCtrl> control = usb->getUsbUvcCtrl(device))
        control->resetAllToDefault();
}

void VXDeviceViewController::onResetTabs(uint deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    if (getDevicesMapKey(index) == -1)
        return;
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(index);
    if (!control || control->getPid() != kChainedRestoreProductId)
        restoreDefaultControl(index);
    restoreDefaultFocus(index, false);
    restoreDefaultFilter(index);
    // Told as soon as the work is queued; the assistants report later.
    emit sigResetComplete(ResetAll);
}

void VXDeviceViewController::onRemoteReset(uint deviceIndex)
{
    onResetTabs(deviceIndex);
    onResetPos();
    onResetSoftwareView();
    setIsMuteMonitor(false, true);
    if (!isBaseViewExtended_)
        extendBaseView(true);
}

void VXDeviceViewController::onHidReset(uint deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    if (getDevicesMapKey(index) == -1)
        return;
    // The camera named is the one reset, also when another is controlled.
    setToogleFocusWay(FocusWay::Center, SquareInfo{}, index);
    setLockSta(FilterParamKey::Focus, false, index);
    setLockSta(FilterParamKey::EV, false, index);
    setLockSta(FilterParamKey::WhiteBalance, false, index);
    setToogleMusicMode(MusicMode::Live, index);
}

// --- restores

void VXDeviceViewController::postZoomOut(quint32 deviceIndex)
{
    if (getDevicesMapKey(deviceIndex) == -1)
        return;
    setUvc(FilterParamKey::Zoom, getUVCParamsMap(deviceIndex).value(FilterParamKey::Zoom).uvcParameter.min, false,
           deviceIndex);
}

void VXDeviceViewController::restoreDefaultFocus(quint32 deviceIndex, bool clearPending)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    const FilterParam focus = getUVCParamsMap(index).value(FilterParamKey::Focus);
    updateFilterParamValue(FilterParamKey::Focus, focus.uvcParameter.val, true, index);
    postZoomOut(index);
    postFocusReset(index, clearPending);
}

void VXDeviceViewController::restorePtzControl(quint32 deviceIndex, bool clearPending)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    postZoomOut(index);
    postPtzReset(index, clearPending);
}

void VXDeviceViewController::restorePtzControlForMainPage(quint32 deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    postZoomOut(index);
    postMainPagePtzReset(index);
}

// --- the remote control's, the hotkeys' and the tool bar's operations

void VXDeviceViewController::toggleToobarBtn(bool isToolBarMode)
{
    emit sigMainWindowVisible(!isToolBarMode);
    emit sigToogleToolBarVisible(isToolBarMode);
}

void VXDeviceViewController::onSwitchPresetPos(uint)
{
    // Only the view moves on; the index changes when the view says so.
    emit sigCycleTogglePresetPos(presetBtnIndex_ < kLastPresetButton ? presetBtnIndex_ + 1 : 0);
}

void VXDeviceViewController::onSwitchPresetPos(uchar index)
{
    if (!isDeviceModeLocked())
        emit sigCycleTogglePresetPos(index);
}

std::optional<int> VXDeviceViewController::nextDeviceOrder()
{
    qsizetype count = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        count = devicesMap_.size();
    }
    if (count < 2)
        return std::nullopt;
    const int order = getDeviceConfig(controlledDeviceIndex_.load()).deviceSetting.order;
    return order < count ? order + 1 : 1;
}

void VXDeviceViewController::onToggleControlledAndPreviewedDevice()
{
    if (const std::optional<int> next = nextDeviceOrder())
        onSetControlledAndPreviewedDevice(*next);
}

void VXDeviceViewController::onToggleControlledDevice()
{
    if (const std::optional<int> next = nextDeviceOrder())
        setControledDeviceByOrder(static_cast<quint32>(*next));
}

void VXDeviceViewController::onToggleExtendBaseView()
{
    extendBaseView(!isBaseViewExtended_);
}

void VXDeviceViewController::onToggleUvcIsAuto(FilterParamKey key)
{
    if (!canHotkeyAdjust(key))
        return;
    updateFilterParamValue(key, getUvcValue(key), !isUvcAuto(key), 0);
}
