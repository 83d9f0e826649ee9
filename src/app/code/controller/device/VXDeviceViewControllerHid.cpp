// The settings a camera carries only over HID: each operation looks the
// device's HID control up, sends one request without waiting and leaves the
// answer to the reply dispatch, which updates the cached record.

#include "VXDeviceViewController.h"

#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>

namespace {

constexpr std::uint8_t kHidSendTimeout = 50;
constexpr HidType kMeterModeStep = 13;

// Version-1 lock reports; byte 7 carries the lock flag.
constexpr HidRawReport kV1SetEvLock{7, 6, 113, 0, 0, 1, 1, 0};
constexpr HidRawReport kV1SetWbLock{7, 6, 111, 0, 0, 1, 1, 0};
constexpr HidRawReport kV1SetFocusLock{7, 6, 115, 0, 0, 1, 1, 0};

// The focus and metering mode byte of a focus way; None is never sent.
std::uint8_t focusModeByte(FocusWay focusWay)
{
    switch (focusWay) {
    case FocusWay::Face:
        return 1;
    case FocusWay::Custom:
        return 2;
    default:
        return 0;
    }
}

} // namespace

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

void VXDeviceViewController::onSetActiveDeviceMode(DeviceMode mode, uint deviceIndex)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    VXHidCmdHelper::hidCmdSendSetDeviceMode(control.get(), std::uint8_t(mode), false, {}, kHidSendTimeout);
    // The cached records belong to the GUI thread; a reset task posts its
    // write there, in order.
    const quint32 index = resolveDeviceIndex(deviceIndex);
    auto store = [this, index, mode] {
        std::optional<VXHidConfig> &hidConfig = getHidConfig(index);
        if (hidConfig)
            hidConfig->setDeviceMode(mode);
    };
    if (QThread::currentThread() == thread())
        store();
    else
        QMetaObject::invokeMethod(this, store, Qt::QueuedConnection);
}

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
    if (VXHidCmdHelper::hidCmdSendSetMusicMode(control.get(), std::uint8_t(mode), false, {}, kHidSendTimeout) != -1)
        qInfo() << "已发送setToogleMusicMode";
}

void VXDeviceViewController::setLockSta(const FilterParamKey &key, bool locked, uint deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    if (getDevicesMapKey(index) == -1)
        return;
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(index);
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

void VXDeviceViewController::setMeterModeByFocusWay(FocusWay focusWay, uint deviceIndex)
{
    if (focusWay == FocusWay::None)
        return;
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    VXHidCmdHelper::hidCmdSendSetMeterMode(control.get(), focusModeByte(focusWay), SquareInfo{}, false, {},
                                           kHidSendTimeout);
    syncUpdateHid(kMeterModeStep, deviceIndex);
}

void VXDeviceViewController::setToogleFocusWay(FocusWay focusWay, const SquareInfo &square, uint deviceIndex)
{
    if (focusWay == FocusWay::None)
        return;
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    const int result = VXHidCmdHelper::hidCmdSendSetFocusMode(control.get(), focusModeByte(focusWay), square, false,
                                                              {}, kHidSendTimeout);
    qInfo() << "setToogleFocusWay isSuccessful" << result;
    if (result == -1)
        return;
    setMeterModeByFocusWay(focusWay, deviceIndex);
    qDebug() << "设置对焦方式，已发送setToogleFocusWay" << square.x << square.y << square.w << square.h;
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
        const std::uint8_t id = type == ReverseType::Horizonal ? 51 : 53;
        hidSendOldCmd(control.get(), HidRawReport{7, 6, id, 0});
        return;
    }
    qInfo() << "to getDeviceReverseSta";
    VXHidCmdHelper::hidCmdSendGetReverseSta(control.get(), std::uint8_t(type), false, {}, kHidSendTimeout);
}

void VXDeviceViewController::setPresetPosMode(DefaultPosMode mode, uchar index)
{
    presetPosIndex_ = index;
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(0);
    if (!control)
        return;
    VXHidCmdHelper::hidCmdSendSetMotorPresetPosMode(control.get(), index, std::uint8_t(mode), false, {},
                                                    kHidSendTimeout);
}

void VXDeviceViewController::setGestureRecogSta(GestureType type, bool on)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(0);
    if (!control)
        return;
    VXHidCmdHelper::hidCmdSendSetGestureRecogSta(control.get(), std::uint8_t(type), on ? 1 : 0, false, {},
                                                 kHidSendTimeout);
}

void VXDeviceViewController::onSetToogleReverseSta(const ReverseType &type, bool checked, uint deviceIndex)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    if (usesRollForReverse(control->getPid())) {
        // These cameras keep their flips in the roll control and send no
        // reply, so the requested state is reported here.
        const quint32 index = resolveDeviceIndex(deviceIndex);
        int roll = 0;
        usbGetUvcRoll(index, &roll);
        usbSetUvcRoll(index, mapReverseSta(std::uint8_t(type), roll));
        emit sigGetReverseSta(type, checked);
        return;
    }
    qInfo() << "setToogleReverseSta" << int(type) << checked;
    VXHidCmdHelper::hidCmdSendSetReverseSta(control.get(), std::uint8_t(type), checked ? 1 : 0, false, {},
                                            kHidSendTimeout);
}
