// The facade's rules that link one setting to another, the re-reading of
// UVC parameters the device reports changed, the recording clock, the
// gimbal's direction keys and the toggles that act on the stored state.

#include "DeviceControlManage.h"

#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "frameworks/qt/tool/Debouncer.h"

#include <QDebug>

#include <cmath>

namespace {

// Axis ids for sendSetMotorRelativePos: the left and right keys drive 1, the up and down keys
// drive 2.
constexpr MotorType kYawMotor = 1;
constexpr MotorType kPitchMotor = 2;

// Shorthand for the video device registry that every handler below reads.
VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

// The parameter a device's change report names by its flags; none when it
// names several, none or one not listed (everything is then read again).
std::optional<FilterParamKey> changedUvcParam(quint32 bits)
{
    // Only exact values match: 0xC00 is two flags together meaning focus, while a mix such as
    // 0x1800 falls to the full reload.
    switch (bits) {
    case 0xC00:
        return FilterParamKey::Focus;
    case 0x1000:
        return FilterParamKey::Zoom;
    case 0x80000:
        return FilterParamKey::Sharpness;
    case 0x100000:
        return FilterParamKey::Saturation;
    case 0x800000:
        return FilterParamKey::Brightness;
    default:
        return std::nullopt;
    }
}

} // namespace

// --- linkage ---------------------------------------------------------------------

void DeviceControlManage::onUvcParamChangedForLinkage(QString deviceKey, FilterParamKey filterParamKey,
                                                      FilterParam filterParam)
{
    // Only white-balance reports feed this rule; every other parameter is ignored.
    if (filterParamKey != FilterParamKey::WhiteBalance)
        return;
    const bool isAuto = filterParam.getIsAuto();
    const auto entry = wbAutoStates_.constFind(deviceKey);
    const bool hadEntry = entry != wbAutoStates_.constEnd();
    const bool previous = hadEntry ? *entry : true;
    // Stored before any early return, so the next report always compares against this one.
    wbAutoStates_.insert(deviceKey, isAuto);
    // A device's first report only records the state: one that starts in
    // manual white balance keeps its colour restoration.
    if (!hadEntry || isAuto || !previous)
        return;
    // Reached only on an auto-to-manual switch: reports auto, auto, manual fire on the third, and
    // a device whose first report is manual never fires until it goes auto and back.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const std::optional<DeviceCtrlConfig> config = device->getDeviceCtrlConfig();
    if (!config || !config->isMultiSpectralOpen)
        return;
    qInfo().noquote() << "[DeviceControlManage] WB switched to manual, close TrueColor:" << deviceKey;
    // A 0 is sent only while multi-spectral colour is open, so a device that already has it off
    // gets no command.
    HidConfigManage::getInstance()->sendSetMultiSpectral(deviceKey, 0);
}

void DeviceControlManage::onDeviceCaptureFpsChanged(QString deviceKey, float fps)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const std::optional<DeviceCtrlConfig> config = device->getDeviceCtrlConfig();
    if (!config || !config->isHdrOpen)
        return;
    // Rounded so near rates count as their nominal one: 29.97 becomes 30 and keeps HDR on an
    // advanced type, while 59.94 becomes 60.
    const long rounded = std::lround(fps);
    const DeviceType type = device->getDeviceType();
    bool close = false;
    // Types with CAP_ADVANCED keep HDR only at 30; type 0x135 without it loses HDR only at 60;
    // every other type keeps it at any rate.
    if (DeviceCapabilityConfig::getInstance().hasCapability(type, CAP_ADVANCED))
        close = rounded != 30;
    else if (static_cast<unsigned>(type) == 0x135)
        close = rounded == 60;
    if (!close)
        return;
    qInfo().noquote() << "[DeviceControlManage] fps ->" << fps << ", close HDR (unsupported fps for device type"
                      << static_cast<unsigned>(type) << ")";
    sendSetImageHdrSwitch(deviceKey, false);
}

// --- UVC parameters changed on the device ---------------------------------------------

void DeviceControlManage::refreshUvcArgs(QString deviceKey, QByteArray data, quint64 length)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        qWarning().noquote() << "[DeviceControlManage] refreshUvcArgs: device not found, skip. deviceKey=" << deviceKey;
        return;
    }
    const auto index = static_cast<unsigned int>(device->getDeviceIndex());
    // One flag per byte, most significant first; never past what arrived.
    const quint64 end = std::min<quint64>(length, quint64(data.size()));
    quint32 bits = 0;
    // Bytes from index 8 on become bits, the last byte lowest. Example: 20 bytes with bytes 8 and
    // 9 at 1 and the rest at 0 give 0xC00, so only focus is reloaded.
    for (quint64 i = 8; i < end; ++i)
        bits = (bits << 1) | quint8(data.at(qsizetype(i)));
    UvcFilterManage *uvc = UvcFilterManage::getInstance();
    // A recognised single parameter reloads just that one; anything else reloads every UVC
    // parameter of the device.
    if (const std::optional<FilterParamKey> key = changedUvcParam(bits))
        uvc->loadSingleUvcParamByUsbDevice(deviceKey, index, *key);
    else
        uvc->loadUvcParamsByUsbDevice(deviceKey, index);
}

// --- recording clock -------------------------------------------------------------------

void DeviceControlManage::updateRecordingTimes()
{
    // Every connected device's record is written back, and an absent one is written back as empty.
    for (const VideoDeviceInfo &device : registry()->getConnectedVideoDevices()) {
        std::optional<SDCardRecordInfo> record = device.getSdCardRecordInfo();
        if (record)
            record->updateRecordTime();
        // The record is a local copy, so the advanced time reaches the registry only through this
        // write.
        registry()->updateDeviceSdCardRecordInfo(device.getDeviceKey(), record);
    }
}

// --- gimbal direction keys --------------------------------------------------------------

void DeviceControlManage::updateRelativePos(QString deviceKey, CloudPlatformDirect direction, float toPos)
{
    qDebug().noquote() << "------------------------toPos===" << toPos;
    // Down and Right send the negated amount; Center ignores toPos and sends a running command of
    // all zeros; other directions do nothing.
    switch (direction) {
    case CloudPlatformDirect::Top:
        sendSetMotorRelativePos(deviceKey, kPitchMotor, toPos);
        break;
    case CloudPlatformDirect::Down:
        sendSetMotorRelativePos(deviceKey, kPitchMotor, -toPos);
        break;
    case CloudPlatformDirect::Left:
        sendSetMotorRelativePos(deviceKey, kYawMotor, toPos);
        break;
    case CloudPlatformDirect::Right:
        sendSetMotorRelativePos(deviceKey, kYawMotor, -toPos);
        break;
    case CloudPlatformDirect::Center:
        sendSetMotorRunning(deviceKey, 0, 0, 0);
        break;
    default:
        break;
    }
}

void DeviceControlManage::onUpdateRelativePosForPresss(QString deviceKey, CloudPlatformDirect direction, float toPos,
                                                       bool isLongPress)
{
    // Every repeat of a held key moves; short presses in a row make one
    // move by the last one's amount.
    if (isLongPress) {
        updateRelativePos(deviceKey, direction, toPos);
        return;
    }
    // Without a debouncer, short presses are dropped while long presses still move.
    if (!pressDebouncer_)
        return;
    // The lambda copies key, direction and amount, so the delayed move uses this press's values.
    pressDebouncer_->call([this, deviceKey, direction, toPos] { updateRelativePos(deviceKey, direction, toPos); });
}

// --- toggles on the stored state --------------------------------------------------------

void DeviceControlManage::toggleMicIsMute(QString deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const std::optional<DeviceMicInfo> mic = device->getDeviceMicInfo();
    // With no microphone info the command mutes; otherwise it sends the opposite of the stored
    // state.
    sendSetMicIsMute(device->getDeviceKey(), mic ? !mic->getIsMute() : true);
}

void DeviceControlManage::toggleSdRecord(QString deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const std::optional<SDCardRecordInfo> record = device->getSdCardRecordInfo();
    if (!record)
        return;
    // Any state other than these two leaves recording alone.
    if (record->getSdRecordSta() == RecordSta::NotRecording)
        startSdRecord(deviceKey);
    else if (record->getSdRecordSta() == RecordSta::Recording)
        stopSdRecord(deviceKey);
}

void DeviceControlManage::sendSetUnionRemote(const QString &deviceKey)
{
    // Sent only for a device the registry knows.
    if (registry()->getVideoDeviceByKey(deviceKey))
        HidConfigManage::getInstance()->sendSetUnionRemote(deviceKey);
}
