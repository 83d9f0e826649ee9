// The settings a camera carries only over HID: each operation looks the
// device's HID control up, sends one request without waiting and leaves the
// answer to the reply dispatch, which updates the cached record.

#include "VXDeviceViewController.h"

#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "app/code/model/VXModelManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdInteraction.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>

namespace {

// Passed as the last argument of every HID send in this file, always together with false and an
// empty callback.
constexpr std::uint8_t kHidSendTimeout = 50;

// Version-1 lock reports; byte 7 carries the lock flag.
constexpr HidRawReport kV1SetEvLock{7, 6, 113, 0, 0, 1, 1, 0};
// Only sendLockSta uses these set reports, handing each to hidSendOldLockCmd together with the
// requested state on version-1 cameras.
constexpr HidRawReport kV1SetWbLock{7, 6, 111, 0, 0, 1, 1, 0};
constexpr HidRawReport kV1SetFocusLock{7, 6, 115, 0, 0, 1, 1, 0};
// Version-1 lock queries.
constexpr HidRawReport kV1GetEvLock{7, 6, 112, 0};
// Only the getEvLockSta, getWbLockSta and getFocusLockSta queries pass these to sendQuery, which
// sends them only when the product id marks the camera as version 1.
constexpr HidRawReport kV1GetWbLock{7, 6, 110, 0};
constexpr HidRawReport kV1GetFocusLock{7, 6, 114, 0};
// The gesture whose switch the controller reads back.
constexpr std::uint8_t kQueriedGesture = 2;

// The focus and metering mode byte of a focus way; None is never sent.
std::uint8_t focusModeByte(FocusWay focusWay)
{
    // Face maps to 1 and Custom to 2. Any other way, Center included, maps to 0, so
    // setMeterModeByFocusWay sends the same byte the focus mode got.
    switch (focusWay) {
    case FocusWay::Face:
        return 1;
    case FocusWay::Custom:
        return 2;
    default:
        return 0;
    }
}

// The focus mode request of a focus way; nothing for None or without a
// control.
std::optional<int> sendFocusMode(const std::shared_ptr<UsbHidCtrl> &control, FocusWay focusWay,
                                 const SquareInfo &square)
{
    // Returning nullopt rather than -1 lets callers tell "nothing was sent" apart from a send that
    // returned -1. setToogleFocusWay stays silent in the first case, but logs and stops in the
    // second.
    if (focusWay == FocusWay::None || !control)
        return std::nullopt;
    // The focus square is forwarded as given. For a Custom way, mode byte 2 goes out with the
    // caller's square.
    return VXHidCmdHelper::hidCmdSendSetFocusMode(control.get(), focusModeByte(focusWay), square, false, {},
                                                  kHidSendTimeout);
}

using HidQuery = int (*)(UsbHidCtrl *, bool, HidCmdCallback, std::uint8_t);

// A query without payload; version-1 cameras take their own report where
// they have one.
void sendQuery(const std::shared_ptr<UsbHidCtrl> &control, HidQuery v2Query, const HidRawReport *v1Report = nullptr)
{
    if (!control)
        return;
    // The version-1 report is used only when a report was given and the camera is version 1. A
    // version-1 camera asked something without a v1 report, as getFocusMode does, still gets the
    // version-2 query.
    if (v1Report && isHidV1Device(control->getPid()))
        hidSendOldCmd(control.get(), *v1Report);
    else
        v2Query(control.get(), false, {}, kHidSendTimeout);
}

} // namespace

// Returns a reference into the device's record and creates an empty HID config there on first use,
// so callers can write through it. For an unknown device it returns a function-local static that
// is reset on every such call, so callers must check has_value() and must not hold the reference
// across calls.
std::optional<VXHidConfig> &VXDeviceViewController::getHidConfig(uint deviceIndex)
{
    VXDeviceViewConfig *config = findDeviceConfig(resolveDeviceIndex(deviceIndex));
    if (!config) {
        static std::optional<VXHidConfig> none;
        none.reset();
        return none;
    }
    if (!config->hidConfig)
        config->hidConfig = VXHidConfig();
    return config->hidConfig;
}

// Sends the mode, then records it in the cached HID config whatever the send returned. Without a
// HID control, neither the send nor the record happens.
void VXDeviceViewController::onSetActiveDeviceMode(DeviceMode mode, uint deviceIndex)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    VXHidCmdHelper::hidCmdSendSetDeviceMode(control.get(), std::uint8_t(mode), false, {}, kHidSendTimeout);
    // The cached records belong to the GUI thread; a reset task posts its
    // write there, in order.
    const quint32 index = resolveDeviceIndex(deviceIndex);
    // Under the map's lock, which background tasks copy the record under.
    auto store = [this, index, mode] { updateHidConfig(index, [mode](VXHidConfig &hid) { hid.setDeviceMode(mode); }); };
    // On the GUI thread the write happens at once. From any other thread it is queued behind
    // writes already posted, so the record ends up with the last requested mode.
    if (QThread::currentThread() == thread())
        store();
    else
        QMetaObject::invokeMethod(this, store, Qt::QueuedConnection);
}

// None is skipped before anything is sent. The UI signal is queued ahead of the request, so the UI
// learns the requested mode even when the send then returns -1.
void VXDeviceViewController::setToogleMusicMode(const MusicMode &mode, uint deviceIndex)
{
    if (mode == MusicMode::None)
        return;
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    // May run on a pool thread while a device loads: the cached mode is
    // written on the GUI thread, in order.
    QMetaObject::invokeMethod(
        this, [this, deviceIndex, mode] { emit sigSetMusicModeForUI(deviceIndex, mode); }, Qt::QueuedConnection);
    // Only a send whose result is not -1 is logged; the result is not otherwise used.
    if (VXHidCmdHelper::hidCmdSendSetMusicMode(control.get(), std::uint8_t(mode), false, {}, kHidSendTimeout) != -1)
        qInfo() << "已发送setToogleMusicMode";
}

// Stops when the resolved index has no entry in the devices map, signalled by getDevicesMapKey
// returning -1. Otherwise it passes the resolved index on to sendLockSta.
void VXDeviceViewController::setLockSta(const FilterParamKey &key, bool locked, uint deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    if (getDevicesMapKey(index) == -1)
        return;
    sendLockSta(key, locked, index);
}

// Version-1 cameras get the fixed raw report plus the lock state. Others get the version-2 set
// command with flag 0 or 1. EV and white balance log a send that did not return -1, focus ignores
// the result, and any other key sends nothing.
void VXDeviceViewController::sendLockSta(const FilterParamKey &key, bool locked, uint deviceIndex)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    const bool v1 = isHidV1Device(control->getPid());
    const std::uint8_t flag = locked ? 1 : 0;
    int result = -1;
    switch (key) {
    case FilterParamKey::EV:
        result = v1 ? hidSendOldLockCmd(control.get(), kV1SetEvLock, locked)
                    : VXHidCmdHelper::hidCmdSendSetEvLockSta(control.get(), flag, 0, false, {}, kHidSendTimeout);
        if (result != -1)
            qInfo() << "setEvLockSta" << locked;
        break;
    case FilterParamKey::WhiteBalance:
        result = v1 ? hidSendOldLockCmd(control.get(), kV1SetWbLock, locked)
                    : VXHidCmdHelper::hidCmdSendSetWbLockSta(control.get(), flag, false, {}, kHidSendTimeout);
        if (result != -1)
            qInfo() << "setWbLockSta" << locked;
        break;
    case FilterParamKey::Focus:
        if (v1)
            hidSendOldLockCmd(control.get(), kV1SetFocusLock, locked);
        else
            VXHidCmdHelper::hidCmdSendSetFocusLockSta(control.get(), flag, false, {}, kHidSendTimeout);
        break;
    default:
        break;
    }
}

// These three wrappers go straight to sendLockSta, so unlike setLockSta they do not check the
// devices map first.
void VXDeviceViewController::setEvLockSta(bool locked, uint deviceIndex)
{
    sendLockSta(FilterParamKey::EV, locked, deviceIndex);
}

void VXDeviceViewController::setWbLockSta(bool locked, uint deviceIndex)
{
    sendLockSta(FilterParamKey::WhiteBalance, locked, deviceIndex);
}

void VXDeviceViewController::setFocusLockSta(bool locked, uint deviceIndex)
{
    sendLockSta(FilterParamKey::Focus, locked, deviceIndex);
}

// Uses the same mode byte as the focus mode, with an empty square. It then advances the chain at
// the MeterMode step whether or not the send worked. For None, or without a control, the chain is
// not advanced.
void VXDeviceViewController::setMeterModeByFocusWay(FocusWay focusWay, uint deviceIndex)
{
    if (focusWay == FocusWay::None)
        return;
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    VXHidCmdHelper::hidCmdSendSetMeterMode(control.get(), focusModeByte(focusWay), SquareInfo{}, false, {},
                                           kHidSendTimeout);
    // Does nothing unless this camera has pending chain entries. When it has, the MeterMode step
    // removes its entries and sends an unlocked focus lock.
    syncUpdateHid(HidStep::MeterMode, deviceIndex);
}

// Nothing sent (None or no control) returns silently. A result of -1 is logged and stops. Any
// other result also sets the meter mode, which advances the chain. For example, Face sends byte 1
// as the focus mode and then byte 1 as the meter mode.
void VXDeviceViewController::setToogleFocusWay(FocusWay focusWay, const SquareInfo &square, uint deviceIndex)
{
    const std::optional<int> result = sendFocusMode(getHidControl(deviceIndex), focusWay, square);
    if (!result)
        return;
    qInfo() << "setToogleFocusWay isSuccessful" << *result;
    if (*result == -1)
        return;
    setMeterModeByFocusWay(focusWay, deviceIndex);
    qDebug() << "设置对焦方式，已发送setToogleFocusWay" << square.x << square.y << square.w << square.h;
}

// Sends only the focus mode. No meter mode follows and the chain is not advanced from here.
void VXDeviceViewController::setToogleFocusWayForOrbi(FocusWay focusWay, const SquareInfo &square, uint deviceIndex)
{
    if (const std::optional<int> result = sendFocusMode(getHidControl(deviceIndex), focusWay, square))
        qInfo() << "setToogleFocusWayForOrbi isSuccessful" << *result;
}

void VXDeviceViewController::getDeviceReverseSta(const ReverseType &type, uint deviceIndex)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    const std::uint16_t pid = control->getPid();
    // Version-1 cameras without a roll control are asked with their own
    // reports; the others take the version-2 query.
    if (isHidV1Device(pid) && !usesRollForReverse(pid)) {
        // Horizonal selects 51. Every other type, Auto included, selects 53.
        const std::uint8_t id = type == ReverseType::Horizonal ? 51 : 53;
        hidSendOldCmd(control.get(), HidRawReport{7, 6, id, 0});
        return;
    }
    qInfo() << "to getDeviceReverseSta";
    VXHidCmdHelper::hidCmdSendGetReverseSta(control.get(), std::uint8_t(type), false, {}, kHidSendTimeout);
}

// Stores the index in presetPosIndex_, the same field pushPresetPosMode writes, and then targets
// device 0.
void VXDeviceViewController::setPresetPosMode(DefaultPosMode mode, uchar index)
{
    presetPosIndex_ = index;
    setPresetPosMode(mode, index, 0);
}

// Unlike the two-argument form, this leaves presetPosIndex_ as it is, so a later re-read may use
// an older index.
void VXDeviceViewController::setPresetPosMode(DefaultPosMode mode, uchar index, uint deviceIndex)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    VXHidCmdHelper::hidCmdSendSetMotorPresetPosMode(control.get(), index, std::uint8_t(mode), false, {},
                                                    kHidSendTimeout);
}

// Single-camera shorthand aimed at device 0; setDefaultPosMode and setActiveDeviceMode below
// follow the same pattern.
void VXDeviceViewController::setGestureRecogSta(GestureType type, bool on)
{
    setGestureRecogSta(type, on, 0);
}

void VXDeviceViewController::setGestureRecogSta(GestureType type, bool on, uint deviceIndex)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    VXHidCmdHelper::hidCmdSendSetGestureRecogSta(control.get(), std::uint8_t(type), on ? 1 : 0, false, {},
                                                 kHidSendTimeout);
}

void VXDeviceViewController::setDefaultPosMode(DefaultPosMode mode)
{
    setDefaultPosMode(mode, 0);
}

void VXDeviceViewController::setDefaultPosMode(DefaultPosMode mode, uint deviceIndex)
{
    if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
        VXHidCmdHelper::hidCmdSendSetMotorPowerOnDefaultPosMode(control.get(), std::uint8_t(mode), false, {},
                                                                kHidSendTimeout);
}

void VXDeviceViewController::setPrivacyTime(uint time, uint deviceIndex)
{
    qDebug() << "设置隐私时间";
    if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
        VXHidCmdHelper::hidCmdSendSetPrivacyTriggerTime(control.get(), time, false, {}, kHidSendTimeout);
}

void VXDeviceViewController::setDenoiseSta(bool on, uint deviceIndex)
{
    if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
        VXHidCmdHelper::hidCmdSendSetDenoiseSta(control.get(), on ? 1 : 0, false, {}, kHidSendTimeout);
}

void VXDeviceViewController::setActiveDeviceMode(DeviceMode mode)
{
    onSetActiveDeviceMode(mode, 0);
}

// Reads the controlled camera's cached mode under the map lock and releases the lock before
// sending. Only mode 1 is resent; any other mode, or a missing record, sends nothing. The resend
// also stores mode 1 again through onSetActiveDeviceMode.
void VXDeviceViewController::restoreDeviceMode()
{
    const quint32 controlled = controlledDeviceIndex_.load();
    bool privacy = false;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(controlled);
        privacy = config && config->deviceMode == DeviceMode{1};
    }
    if (privacy)
        onSetActiveDeviceMode(DeviceMode{1}, controlled);
}

// The lambda leaves the record untouched for None. The bool from updateHidConfig reports whether
// the device is listed, and unlisted devices stop there. A real mode is stored in both fields; the
// UI is told only for the controlled camera; the config is saved, and the chain advances.
void VXDeviceViewController::setMusicModeConfig(const MusicMode &mode, uint deviceIndex)
{
    const bool listed = updateHidConfig(deviceIndex, [mode](VXHidConfig &hid) {
        if (mode == MusicMode::None)
            return;
        hid.setMusicMode(mode);
        hid.setMusicModeForUI(mode);
    });
    if (!listed)
        return;
    if (mode == MusicMode::None) {
        // The camera has no mode of its own yet: it gets the default one.
        setToogleMusicMode(MusicMode::Live, deviceIndex);
        return;
    }
    qDebug() << "设备返回的音频模式" << int(mode);
    const quint32 index = resolveDeviceIndex(deviceIndex);
    // Both arguments carry the same mode here, because the record was just set to it in both
    // fields.
    if (index == controlledDeviceIndex_.load())
        emit sigToogleMusicMode(mode, mode);
    emit sigSaveDeviceConfig(index, HidConfig);
    // The MusicMode step pushes a pending horizontal flip if there is one, but removes no entry
    // itself.
    syncUpdateHid(HidStep::MusicMode, index);
}

// Replaces controlledHidCtrl_ with the given device's control. When the lookup returns nonzero,
// the previous control stays.
void VXDeviceViewController::refreshHidContrl(uint deviceIndex)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXUsbDevice device;
    if (usb->getDeviceByIndex(resolveDeviceIndex(deviceIndex), device) != 0)
        return;
    controlledHidCtrl_ = usb->getUsbHidCtrl(device);
}

// Roll-based cameras change the UVC roll and report at once. All others get the version-2 set
// command, and their state comes back through the reply.
void VXDeviceViewController::onSetToogleReverseSta(const ReverseType &type, bool checked, uint deviceIndex)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    if (usesRollForReverse(control->getPid())) {
        // These cameras keep their flips in the roll control and send no
        // reply, so the requested state is reported here.
        const quint32 index = resolveDeviceIndex(deviceIndex);
        // Starts at 0, so a read that fills nothing maps from a roll of 0.
        int roll = 0;
        usbGetUvcRoll(index, &roll);
        // The new roll is derived from the type and the roll just read. checked only feeds the
        // signal below.
        usbSetUvcRoll(index, mapReverseSta(std::uint8_t(type), roll));
        emit sigGetReverseSta(type, checked);
        return;
    }
    qInfo() << "setToogleReverseSta" << int(type) << checked;
    VXHidCmdHelper::hidCmdSendSetReverseSta(control.get(), std::uint8_t(type), checked ? 1 : 0, false, {},
                                            kHidSendTimeout);
}

// --- queries

void VXDeviceViewController::getFocusMode(uint deviceIndex)
{
    sendQuery(getHidControl(deviceIndex), &VXHidCmdHelper::hidCmdSendGetFocusMode);
}

void VXDeviceViewController::getMeterMode(uint deviceIndex)
{
    sendQuery(getHidControl(deviceIndex), &VXHidCmdHelper::hidCmdSendGetMeterMode);
}

void VXDeviceViewController::getDeviceMode(uint deviceIndex)
{
    sendQuery(getHidControl(deviceIndex), &VXHidCmdHelper::hidCmdSendGetDeviceMode);
}

void VXDeviceViewController::getPrivacyTime(uint deviceIndex)
{
    sendQuery(getHidControl(deviceIndex), &VXHidCmdHelper::hidCmdSendGetPrivacyTriggerTime);
}

void VXDeviceViewController::getDefaultPosMode(uint deviceIndex)
{
    sendQuery(getHidControl(deviceIndex), &VXHidCmdHelper::hidCmdSendGetMotorPowerOnDefaultPosMode);
}

void VXDeviceViewController::getPresetPosMode(uchar index, uint deviceIndex)
{
    if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
        VXHidCmdHelper::hidCmdSendGetMotorPresetPosMode(control.get(), index, false, {}, kHidSendTimeout);
}

// Presets 1, 2 and 3 are asked back to back as three separate requests, with no gap between them.
void VXDeviceViewController::getAllPresetPosModes(uint deviceIndex)
{
    for (uchar index = 1; index <= 3; ++index)
        getPresetPosMode(index, deviceIndex);
}

void VXDeviceViewController::getGestureRecogSta(uint deviceIndex)
{
    if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
        VXHidCmdHelper::hidCmdSendGetGestureRecogSta(control.get(), kQueriedGesture, false, {}, kHidSendTimeout);
}

void VXDeviceViewController::getMusicMode(uint deviceIndex)
{
    sendQuery(getHidControl(deviceIndex), &VXHidCmdHelper::hidCmdSendGetMusicMode);
}

void VXDeviceViewController::getDenoiseSta(uint deviceIndex)
{
    qDebug() << "获取降噪状态";
    sendQuery(getHidControl(deviceIndex), &VXHidCmdHelper::hidCmdSendGetDenoiseSta);
}

// The lock queries are the only ones in this file with version-1 reports.
void VXDeviceViewController::getEvLockSta(uint deviceIndex)
{
    sendQuery(getHidControl(deviceIndex), &VXHidCmdHelper::hidCmdSendGetEvLockSta, &kV1GetEvLock);
}

void VXDeviceViewController::getWbLockSta(uint deviceIndex)
{
    sendQuery(getHidControl(deviceIndex), &VXHidCmdHelper::hidCmdSendGetWbLockSta, &kV1GetWbLock);
}

void VXDeviceViewController::getFocusLockSta(uint deviceIndex)
{
    sendQuery(getHidControl(deviceIndex), &VXHidCmdHelper::hidCmdSendGetFocusLockSta, &kV1GetFocusLock);
}

// --- cached values

DeviceType VXDeviceViewController::getDeviceType(uint deviceIndex)
{
    return getDeviceConfig(deviceIndex).deviceType;
}

// Returns a copy taken under the map lock: nullopt for an unknown device, or a default config for
// a listed device without one. Unlike getHidConfig, it never creates a record.
std::optional<VXHidConfig> VXDeviceViewController::listedHidConfig(uint deviceIndex)
{
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    const VXDeviceViewConfig *config = findDeviceConfig(resolveDeviceIndex(deviceIndex));
    if (!config)
        return std::nullopt;
    return config->hidConfig ? *config->hidConfig : VXHidConfig();
}

// nullopt means the device is unknown. A listed device without a HID record reads as the default
// config's flips.
std::optional<std::pair<bool, bool>> VXDeviceViewController::getHidFlips(uint deviceIndex)
{
    const std::optional<VXHidConfig> hid = listedHidConfig(deviceIndex);
    if (!hid)
        return std::nullopt;
    return std::make_pair(hid->isHorizontalFliped(), hid->isVerticalFliped());
}

// Types other than horizontal and vertical, Auto among them, return nullopt just as an unknown
// device does.
std::optional<bool> VXDeviceViewController::getHidFlip(const ReverseType &type, uint deviceIndex)
{
    const std::optional<VXHidConfig> hid = listedHidConfig(deviceIndex);
    if (!hid)
        return std::nullopt;
    switch (type) {
    case ReverseType::Horizonal:
        return hid->isHorizontalFliped();
    case ReverseType::Vertical:
        return hid->isVerticalFliped();
    default:
        return std::nullopt;
    }
}

std::optional<std::pair<FocusWay, SquareInfo>> VXDeviceViewController::getFocusWayConfig(uint deviceIndex)
{
    const std::optional<VXHidConfig> hid = listedHidConfig(deviceIndex);
    if (!hid)
        return std::nullopt;
    return std::make_pair(hid->focusWay(), hid->focusWaySquareInfo());
}

// Looks only at device 0. None covers both a missing device and a record with no focus way.
FocusWay VXDeviceViewController::getFocusWay()
{
    const std::optional<VXHidConfig> hid = listedHidConfig(0);
    return hid ? hid->focusWay() : FocusWay::None;
}

// Takes device 0's key under the map lock. In a scene it reads the flip from that scene's entry
// for the key; otherwise it asks the model. A missing device, scene or scene entry all return
// false, the same as "not flipped".
bool VXDeviceViewController::viewFlip(bool horizontal)
{
    QString key;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(0);
        if (!config)
            return false;
        key = config->deviceKey;
    }
    // The map lock is released before the scene lock is taken, so the two are never held together
    // here.
    if (isSceneActive()) {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        const auto scene = scenesMap_.constFind(activeSceneOrder_);
        if (scene == scenesMap_.cend())
            return false;
        const auto device = scene->devicesMap.constFind(key);
        if (device == scene->devicesMap.cend())
            return false;
        return horizontal ? device->getHorizontalFlip() : device->getVerticalFlip();
    }
    const VXModelManager *model = VXModelManager::getInstance();
    return horizontal ? model->getHorizontalFlip(key) : model->getVerticalFlip(key);
}

// Both flip getters share viewFlip's fallbacks, so false may also mean that no device 0 exists.
bool VXDeviceViewController::getIsHorizontalFlip()
{
    return viewFlip(true);
}

bool VXDeviceViewController::getIsVerticalFlip()
{
    return viewFlip(false);
}
