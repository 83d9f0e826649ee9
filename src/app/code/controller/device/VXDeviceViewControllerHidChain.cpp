// The pending HID chain of the device view controller, and how a camera's
// HID settings are loaded.
//
// A camera takes its HID settings one at a time and answers each, so the
// settings a scene load or a reset brings are queued per camera and every
// answer of that camera sends the next one. The chain has no time-out: a
// camera that stops answering leaves its entries until the next clear.
//
// Loading happens once per camera set-up: the camera's HID control is
// opened on a pool thread, and the registry, the scene read and the
// requests follow on the GUI thread.

#include "VXDeviceViewController.h"

#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdInteraction.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::uint8_t kHidTimeout = 50;
// The one camera type whose presets, device mode, privacy time and
// gestures are asked for.
constexpr int kStatesQueriedType = 0x00C0;
// The camera takes one request at a time; the state queries that follow a
// change of the controlled camera are spread out by this much.
constexpr int kStateQueryGapMs = 50;
constexpr std::uint8_t kLightIndicator = 0;

} // namespace

// --- the chain

void VXDeviceViewController::syncUpdateHid(HidType hidType, uint deviceIndex)
{
    const quint32 device = resolveDeviceIndex(deviceIndex);
    std::lock_guard<std::recursive_mutex> lock(hidSyncQueueMutex_);
    const auto mine = [device](const HidSyncEntry &entry) { return entry.deviceIndex == device; };
    if (std::none_of(hidSyncQueue_.cbegin(), hidSyncQueue_.cend(), mine))
        return;
    const auto remove = [this, device](HidType type) {
        hidSyncQueue_.removeIf(
            [device, type](const HidSyncEntry &entry) { return entry.deviceIndex == device && entry.step == type; });
    };
    // The value of the device's first pending entry of the type.
    const auto pending = [this, device](HidType type) -> std::optional<uchar> {
        for (const HidSyncEntry &entry : std::as_const(hidSyncQueue_)) {
            if (entry.deviceIndex == device && entry.step == type)
                return entry.value;
        }
        return std::nullopt;
    };

    switch (hidType) {
    case HidStep::MusicMode:
        qDebug() << "获取音频模式后准备同步更新水平翻转";
        if (const std::optional<uchar> flip = pending(HidStep::HorizontalFlip)) {
            qDebug() << "获取音频模式后同步更新水平翻转";
            onSetToogleReverseSta(ReverseType::Horizonal, *flip != 0, device);
        }
        break;
    case HidStep::HorizontalFlip:
        qDebug() << "获取水平翻转后同步更新垂直翻转";
        remove(HidStep::HorizontalFlip);
        if (const std::optional<uchar> flip = pending(HidStep::VerticalFlip))
            onSetToogleReverseSta(ReverseType::Vertical, *flip != 0, device);
        break;
    case HidStep::VerticalFlip:
        qDebug() << "获取垂直翻转后同步更新水平翻转";
        remove(HidStep::VerticalFlip);
        if (const std::optional<uchar> flip = pending(HidStep::HorizontalFlip))
            onSetToogleReverseSta(ReverseType::Horizonal, *flip != 0, device);
        break;
    case HidStep::PowerOnPosMode:
        remove(HidStep::PowerOnPosMode);
        if (pending(HidStep::PresetPos1Mode))
            pushPresetPosMode(1, device);
        else
            postResetComplete(ResetAssistant);
        break;
    case HidStep::PresetPos1Mode:
        remove(HidStep::PresetPos1Mode);
        if (pending(HidStep::PresetPos2Mode))
            pushPresetPosMode(2, device);
        break;
    case HidStep::PresetPos2Mode:
        remove(HidStep::PresetPos2Mode);
        if (pending(HidStep::PresetPos3Mode))
            pushPresetPosMode(3, device);
        break;
    case HidStep::PresetPos3Mode:
        remove(HidStep::PresetPos3Mode);
        if (pending(HidStep::MusicMode))
            setToogleMusicMode(MusicMode::Live, device);
        break;
    case HidStep::PrivacyTime:
        remove(HidStep::PrivacyTime);
        if (const std::optional<uchar> on = pending(HidStep::Gesture2))
            setGestureRecogSta(GestureType::Palm, *on != 0, device);
        break;
    case HidStep::Gesture2:
        remove(HidStep::Gesture2);
        if (pending(HidStep::AutoReverse))
            onSetToogleReverseSta(ReverseType::Auto, false, device);
        break;
    case HidStep::FocusWay:
        remove(HidStep::FocusWay);
        if (pending(HidStep::MeterMode)) {
            const std::optional<VXHidConfig> hid = readHidConfig(device);
            setMeterModeByFocusWay(hid ? hid->focusWay() : FocusWay::None, device);
        }
        break;
    case HidStep::MeterMode:
        remove(HidStep::MeterMode);
        setLockSta(FilterParamKey::Focus, false, device);
        break;
    case HidStep::MusicModeRead:
        remove(HidStep::MusicModeRead);
        remove(HidStep::MusicMode);
        if (pending(HidStep::DeviceMode))
            onSetActiveDeviceMode(DeviceMode{0}, device);
        break;
    case HidStep::AutoReverse:
        remove(HidStep::AutoReverse);
        if (pending(HidStep::FocusWay))
            setToogleFocusWayForOrbi(FocusWay::Center, SquareInfo{}, device);
        else
            postResetComplete(ResetAssistant);
        break;
    case HidStep::DeviceMode:
        remove(HidStep::DeviceMode);
        if (pending(HidStep::PowerOnPosMode))
            setDefaultPosMode(DefaultPosMode::Cleared, device);
        else
            postResetComplete(ResetAssistant);
        break;
    case HidStep::FocusLock:
        remove(HidStep::FocusLock);
        if (pending(HidStep::DeviceMode)) {
            onSetActiveDeviceMode(DeviceMode{0}, device);
            remove(HidStep::DeviceMode);
        } else {
            postResetComplete(ResetAssistant);
        }
        break;
    default:
        // Steps nothing follows: gestures 1 and 3, and unknown values.
        break;
    }
}

void VXDeviceViewController::pushPresetPosMode(uchar index, quint32 deviceIndex)
{
    // The acknowledgement names no preset: the re-read takes the index
    // from here, whichever camera the chain belongs to.
    presetPosIndex_ = index;
    setPresetPosMode(DefaultPosMode::Cleared, index, deviceIndex);
}

// --- loading a camera's HID settings

void VXDeviceViewController::initHidConfig(QString deviceKey, uint deviceIndex, uint)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXUsbDevice device;
    if (usb->getDeviceByIndex(deviceIndex, device) != 0)
        return;
    // Opening the control may block, so it happens where this runs; what
    // the GUI thread owns is done there.
    std::shared_ptr<UsbHidCtrl> control = usb->getUsbHidCtrl(device);
    auto apply = [this, deviceKey, deviceIndex, control]() {
        if (deviceIndex != 0 && deviceIndex == controlledDeviceIndex_.load())
            controlledHidCtrl_ = control;
        if (!control) {
            qDebug() << "hidContrl_ is null, cannot connect signals.";
            return;
        }
        {
            std::lock_guard<std::mutex> lock(hidCtrlMapMutex_);
            hidCtrlMap_.emplace(deviceIndex, control);
        }
        if (activeSceneOrder_ != 0)
            loadHidConfig(deviceKey, deviceIndex);
        else
            loadHidConfigFromDevice(deviceIndex);
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void VXDeviceViewController::loadHidConfig(const QString &deviceKey, quint32 deviceIndex)
{
    std::optional<VXHidConfig> saved;
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        if (activeSceneOrder_ == 0 || !scenesMap_.contains(activeSceneOrder_))
            return;
        saved = scenesMap_[activeSceneOrder_].devicesMap[deviceKey].hidConfig;
    }
    if (!saved) {
        loadHidConfigFromDevice(deviceIndex);
        return;
    }
    qDebug() << "设置从文件读出的配置" << saved->isHorizontalFliped() << saved->isVerticalFliped();
    setToogleFocusWay(saved->focusWay(), saved->focusWaySquareInfo(), deviceIndex);
    {
        std::lock_guard<std::recursive_mutex> lock(hidSyncQueueMutex_);
        clearHidSyncSteps(deviceIndex);
        // Pushed one after the other once the music mode is answered.
        appendHidSyncSteps(deviceIndex, {{HidStep::HorizontalFlip, saved->isHorizontalFliped() ? 1 : 0},
                                         {HidStep::VerticalFlip, saved->isVerticalFliped() ? 1 : 0}});
    }
    setToogleMusicMode(saved->musicModeForUI() != MusicMode::None ? saved->musicModeForUI() : saved->musicMode(),
                       deviceIndex);
}

void VXDeviceViewController::loadHidConfigFromDevice(quint32 deviceIndex)
{
    getFocusMode(deviceIndex);
    getDeviceReverseSta(ReverseType::Horizonal, deviceIndex);
    getDeviceReverseSta(ReverseType::Vertical, deviceIndex);
    getFocusLockSta(deviceIndex);
    getMusicMode(deviceIndex);
    getWbLockSta(deviceIndex);
    getEvLockSta(deviceIndex);
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    VXHidCmdHelper::hidCmdSendGetLightRgbColor(control.get(), kLightIndicator, false, {}, kHidTimeout);
    if (control->getPid() != kStatesQueriedType)
        return;
    // Asked of the camera being loaded, which need not be the controlled
    // one yet.
    getPresetPosMode(1, deviceIndex);
    getDeviceMode(deviceIndex);
    getPrivacyTime(deviceIndex);
    getPresetPosMode(2, deviceIndex);
    getGestureRecogSta(deviceIndex);
    getPresetPosMode(3, deviceIndex);
    getDefaultPosMode(deviceIndex);
}

void VXDeviceViewController::loadHidConfigByDevicesMap()
{
    qDebug() << "loadHidConfigByDevicesMap";
    controlledHidCtrl_ = getHidControl(0);
    if (!controlledHidCtrl_)
        return;
    std::optional<VXHidConfig> hid;
    DeviceType type;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(0);
        if (!config || !config->hidConfig)
            return;
        hid = config->hidConfig;
        type = config->deviceType;
    }
    if (hid->focusWay() != FocusWay::None)
        emit sigToogleFocusWay(hid->focusWay(), hid->focusWaySquareInfo());
    if (!isHidV1Device(static_cast<int>(type))) {
        emit sigGetReverseSta(ReverseType::Horizonal, hid->isHorizontalFliped());
        emit sigGetReverseSta(ReverseType::Vertical, hid->isVerticalFliped());
    }
    emit sigGetReverseSta(ReverseType::Auto, hid->isAutoFliped());
    emit sigGetLockSta(FilterParamKey::WhiteBalance, hid->isWbLocked());
    emit sigGetLockSta(FilterParamKey::EV, hid->isEvLocked());
    emit sigGetLockSta(FilterParamKey::Focus, hid->isFocusLocked());
    if (hid->musicMode() != MusicMode::None)
        emit sigToogleMusicMode(hid->musicMode(), hid->musicModeForUI());
}

void VXDeviceViewController::queryControlledHidStates()
{
    const quint32 device = controlledDeviceIndex_.load();
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(device);
        if (!config || (static_cast<int>(config->deviceType) != kStatesQueriedType &&
                        config->deviceSetting.productId != kStatesQueriedType))
            return;
    }
    const std::vector<std::function<void()>> queries = {
        [this, device] { getPresetPosMode(1, device); },
        [this, device] { getDeviceMode(device); },
        [this, device] { getPrivacyTime(device); },
        [this, device] { getPresetPosMode(2, device); },
        [this, device] { getGestureRecogSta(device); },
        [this, device] { getPresetPosMode(3, device); },
        [this, device] { getDefaultPosMode(device); },
        [this, device] { getDeviceReverseSta(ReverseType::Auto, device); },
    };
    // Timers of the GUI thread: the requests go out one by one without
    // holding it, and stop with the controller.
    for (std::size_t i = 0; i < queries.size(); ++i)
        QTimer::singleShot(int(i) * kStateQueryGapMs, this, queries[i]);
}
