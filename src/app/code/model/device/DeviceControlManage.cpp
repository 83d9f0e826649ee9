/*
 * Routes device-control requests, each keyed by device key, to the USB-side managers (HID, UAC,
 * UVC extension) or to the network manager, according to the connection type held in the
 * video-device registry. One macro routes on the registry's connection type alone. A second looks
 * up the full record and can skip a send when the value already matches the stored
 * DeviceCtrlConfig. Focus and metering requests go into a pending key/mode/square slot and are
 * sent later, when the throttle fires doSendSet*Mode. initialize wires the bus signals, the
 * throttles, the recording timer and the extension-change relays; installRegistryHooks lets the
 * registry call back into the facade.
 */
#include "DeviceControlManage.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/model/device/UacManage.h"
#include "app/code/model/device/UvcExtConfigManage.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "frameworks/qt/tool/Debouncer.h"
#include "frameworks/qt/tool/Throttle.h"
#include "frameworks/qt/tool/TwoPhaseInit.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// Axis numbers handed as MotorType to both the HID and the network managers; sendGetMotorPos asks
// for roll only when the device type has CAP_ROLL_AXIS.
constexpr MotorType kYawMotor = 1;
constexpr MotorType kPitchMotor = 2;
constexpr MotorType kRollMotor = 3;

// Each accessor fetches its singleton on every call, so nothing here holds a manager pointer
// between calls.
VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

HidConfigManage *hid()
{
    return HidConfigManage::getInstance();
}

NetConfigManage *lan()
{
    return NetConfigManage::getInstance();
}

UacManage *uac()
{
    return UacManage::getInstance();
}

UvcExtConfigManage *uvcExt()
{
    return UvcExtConfigManage::getInstance();
}

// Routing by type: the connection of the registered device with the key.
std::optional<ConnectedType> connectedType(const QString &deviceKey)
{
    // ROUTE_BY_TYPE compares this optional with USB_CONNECTED and WIFI_CONNECTED; an empty result
    // matches neither, so nothing is sent.
    return registry()->getConnectedType(deviceKey);
}

} // namespace

// --- life cycle ------------------------------------------------------------

DeviceControlManage *DeviceControlManage::getInstance()
{
    // The function-local static is built once, on first use. The constructor only registers
    // metatypes, while initialize, which connects to other singletons and creates the throttles,
    // is passed to twoPhaseInit as a separate step.
    static DeviceControlManage instance;
    return twoPhaseInit(instance, [] { instance.initialize(); });
}

DeviceControlManage::DeviceControlManage()
{
    // Registering under these names lets the enums travel through queued signal connections and
    // QVariant; the names must match the spelling used in signal signatures.
    qRegisterMetaType<CloudPlatformDirect>("CloudPlatformDirect");
    qRegisterMetaType<RequestSta>("RequestSta");
    qRegisterMetaType<SdRecordErrType>("SdRecordErrType");
    qRegisterMetaType<DeviceMode>("DeviceMode");
    qRegisterMetaType<DefaultPosMode>("DefaultPosMode");
}

void DeviceControlManage::initialize()
{
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    // Nothing is stopped at quit: the timer and the throttles die with the
    // facade.
    connect(bus, &VXGlobalSignalSlot::sigAppQuit, this, [] {});
    // Each connection is made with this as context, so it is dropped when the facade is destroyed.
    connect(bus, &VXGlobalSignalSlot::sigDeviceCaptureFpsChanged, this,
            &DeviceControlManage::onDeviceCaptureFpsChanged);
    connect(UvcFilterManage::getInstance(), &UvcFilterManage::sigUvcParamChanged, this,
            &DeviceControlManage::onUvcParamChangedForLinkage);
    // Signals emitted on the facade itself. A joystick update goes straight to
    // sendSetMotorRunning, so the signal's arguments must stay key, yaw, pitch, roll in that
    // order.
    connect(this, &DeviceControlManage::sigUpdateRelativePos, this,
            &DeviceControlManage::onUpdateRelativePosForPresss);
    connect(this, &DeviceControlManage::sigUpdateJoystickPos, this, &DeviceControlManage::sendSetMotorRunning);

    // Parented to the facade, so Qt deletes them with it. Focus and metering use separate
    // throttles sharing one interval, so a burst of focus requests never coalesces with a metering
    // request.
    pressDebouncer_ = new Debouncer(kPressDebounceMs, this);
    focusThrottle_ = new Throttle(kFocusThrottleMs, true, true, this);
    connect(focusThrottle_, &Throttle::throttled, this, &DeviceControlManage::doSendSetFocusMode);
    meterThrottle_ = new Throttle(kFocusThrottleMs, true, true, this);
    connect(meterThrottle_, &Throttle::throttled, this, &DeviceControlManage::doSendSetMeterMode);

    // Started here unconditionally and not stopped anywhere in this file; updateRecordingTimes
    // runs every kRecordingTickMs for the facade's whole life.
    recordingTimer_.setInterval(kRecordingTickMs);
    connect(&recordingTimer_, &QTimer::timeout, this, &DeviceControlManage::updateRecordingTimes);
    recordingTimer_.start();

    // Both transports report alias results through one facade signal, so listeners need not know
    // how the device is connected.
    connect(lan(), &NetConfigManage::sigSetDeviceAliasResult, this, &DeviceControlManage::sigSetDeviceAliasResult);
    connect(hid(), &HidConfigManage::sigSetDeviceAliasResult, this, &DeviceControlManage::sigSetDeviceAliasResult);

    // The extension manager reports by device index; each relay turns that into the key-based
    // facade signal.
    relayUvcExtChange(&UvcExtConfigManage::exposureLockChanged, &DeviceControlManage::sigUvcExtExposureLockChanged);
    relayUvcExtChange(&UvcExtConfigManage::whiteBalanceLockChanged,
                      &DeviceControlManage::sigUvcExtWhiteBalanceLockChanged);
    relayUvcExtChange(&UvcExtConfigManage::focusLockChanged, &DeviceControlManage::sigUvcExtFocusLockChanged);
    relayUvcExtChange(&UvcExtConfigManage::powerLineFrequencyChanged,
                      &DeviceControlManage::sigUvcExtPowerLineFreqChanged);
}

void DeviceControlManage::relayUvcExtChange(void (UvcExtConfigManage::*reported)(unsigned int, bool),
                                            void (DeviceControlManage::*changed)(QString, bool))
{
    // The index is mapped back to a record at emit time. A report for an index with no registered
    // device is dropped, so listeners only ever receive keys the registry knows.
    connect(uvcExt(), reported, this, [this, changed](unsigned int deviceIndex, bool value) {
        const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByIndex(int(deviceIndex));
        if (device)
            emit(this->*changed)(device->getDeviceKey(), value);
    });
}

void DeviceControlManage::installRegistryHooks()
{
    // The hooks capture nothing and fetch the facade through getInstance on each call. Until this
    // runs, the registry calls whatever the hooks held before.
    DeviceRegistryHooks &hooks = deviceRegistryHooks();
    hooks.initDeviceCtrl = [](const QString &deviceKey, ConnectedType type, uint index) {
        getInstance()->initDeviceCtrl(deviceKey, type, index);
    };
    hooks.controlSendGetStaNetInfo = [](const QString &deviceKey, ConnectedType type) {
        getInstance()->sendGetStaNetInfo(deviceKey, type);
    };
}

void DeviceControlManage::setThrottleIntervalForTest(int ms)
{
    // Both pointers are created in initialize, so this may only be called after getInstance has
    // run.
    focusThrottle_->setInterval(ms);
    meterThrottle_->setInterval(ms);
}

// --- connection start-up and the alias ---------------------------------------

void DeviceControlManage::initDeviceCtrl(QString deviceKey, const ConnectedType &type, uint deviceIndex)
{
    // A USB device gets HID config, UAC audio and then the extension-lock read, which may emit the
    // loaded signals. A network device is handed to the network manager by index. Any other type
    // gets no control set-up.
    switch (type) {
    case ConnectedType::USB_CONNECTED:
        hid()->initDeviceConfig(deviceKey);
        uac()->initUac(deviceKey, deviceIndex);
        initUvcExtLockConfig(deviceKey, deviceIndex);
        break;
    case ConnectedType::WIFI_CONNECTED:
        lan()->initDeviceConfig(int(deviceIndex));
        break;
    default:
        break;
    }
}

void DeviceControlManage::setDeviceAliasConfig(const QString &deviceKey, const QString &alias)
{
    // Both updates are local to the registry; nothing is sent to the device here. Rename support
    // is marked true before the name is stored.
    registry()->updateDeviceSupportRename(deviceKey, true);
    registry()->updateCustomDeviceName(deviceKey, alias);
}

// --- extension locks and power-line frequency -------------------------------

std::optional<VideoDeviceInfo> DeviceControlManage::uvcExtLockDevice(const QString &deviceKey, const char *warning)
{
    // Shared gate for every extension-lock call: an empty result for an unknown key or a device
    // type without UVC_EXT_LOCK. The warning argument names the caller in the log; nullptr keeps
    // the unsupported case silent, as the getters and initUvcExtLockConfig do.
    std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return std::nullopt;
    if (!DeviceCapabilityConfig::getInstance().hasCapability(device->getDeviceType(), UVC_EXT_LOCK)) {
        if (warning)
            qWarning().noquote() << QStringLiteral("DeviceControlManage::%1 device does not support UVC_EXT_LOCK:")
                                        .arg(QLatin1String(warning))
                                 << deviceKey;
        return std::nullopt;
    }
    return device;
}

void DeviceControlManage::initUvcExtLockConfig(const QString &deviceKey, uint deviceIndex)
{
    // Unsupported or unknown devices are skipped silently, because this runs for every USB
    // connection.
    if (!uvcExtLockDevice(deviceKey, nullptr))
        return;
    qInfo().noquote() << "DeviceControlManage::initUvcExtLockConfig for device:" << deviceKey << ", index:"
                      << deviceIndex;
    UvcExtConfigManage *ext = uvcExt();
    // Without the extension control for this index, none of the reads below happen and no loaded
    // signal is emitted.
    if (!ext->getSonixCtrl(deviceIndex)) {
        qWarning().noquote()
            << "DeviceControlManage::initUvcExtLockConfig SonixCameraCtrl 不可用，跳过 UVC 扩展配置读取, device:"
            << deviceKey << ", index:" << deviceIndex;
        return;
    }
    bool exposure = false;
    bool whiteBalance = false;
    bool focus = false;
    // Each read stands alone: a failed read skips only its own signal or registry update and never
    // stops the reads after it.
    if (ext->getAllLockStatus(deviceIndex, exposure, whiteBalance, focus))
        emit sigUvcExtLockStatusLoaded(deviceKey, exposure, whiteBalance, focus);
    bool is60Hz = false;
    if (ext->getPowerLineFrequency(deviceIndex, is60Hz))
        emit sigUvcExtPowerLineFreqLoaded(deviceKey, is60Hz);
    QString sn;
    if (ext->getDeviceSn(deviceIndex, sn)) {
        qInfo().noquote() << "DeviceControlManage::initUvcExtLockConfig got packageSn:" << sn;
        // Stored as the package serial type, kept apart from the device's own serial.
        registry()->updateDeviceSn(deviceKey, sn, SnType::PackageSn);
    }
    // Only logged: stored as the device serial it would replace the serial
    // number the device list, the upgrade checks and the pages go by.
    QString pcba;
    if (ext->getPcbaCode(deviceIndex, pcba))
        qInfo().noquote() << "DeviceControlManage::initUvcExtLockConfig got pcba:" << pcba;
    QString version;
    if (ext->getDeviceVersion(deviceIndex, version)) {
        qInfo().noquote() << "DeviceControlManage::initUvcExtLockConfig got version:" << version;
        // The version is forwarded through updateFirmwareVersion under the device key, not under
        // the index.
        updateFirmwareVersion(deviceKey, version);
    }
}

bool DeviceControlManage::sendGetUvcExtLockStatus(const QString &deviceKey, bool &exposure, bool &whiteBalance,
                                                  bool &focus)
{
    // Returns false for an unknown key, an unsupported type or a failed read; in that case the
    // out-parameters carry no confirmed state.
    const std::optional<VideoDeviceInfo> device = uvcExtLockDevice(deviceKey, nullptr);
    return device && uvcExt()->getAllLockStatus(uint(device->getDeviceIndex()), exposure, whiteBalance, focus);
}

bool DeviceControlManage::sendGetPowerLineFrequency(const QString &deviceKey, bool &is60Hz)
{
    const std::optional<VideoDeviceInfo> device = uvcExtLockDevice(deviceKey, nullptr);
    return device && uvcExt()->getPowerLineFrequency(uint(device->getDeviceIndex()), is60Hz);
}

void DeviceControlManage::sendSetUvcExt(const QString &deviceKey, bool value, const char *warning,
                                        bool (UvcExtConfigManage::*write)(unsigned int, bool),
                                        void (DeviceControlManage::*changed)(QString, bool))
{
    // The changed signal is emitted only when the write returns true, so listeners see changes the
    // device accepted. The registry record supplies the index for the write.
    const std::optional<VideoDeviceInfo> device = uvcExtLockDevice(deviceKey, warning);
    if (device && (uvcExt()->*write)(uint(device->getDeviceIndex()), value))
        emit(this->*changed)(deviceKey, value);
}

void DeviceControlManage::sendSetExposureLock(const QString &deviceKey, bool locked)
{
    // The string literal is only the caller's name for the unsupported-device warning.
    sendSetUvcExt(deviceKey, locked, "sendSetExposureLock", &UvcExtConfigManage::setExposureLock,
                  &DeviceControlManage::sigUvcExtExposureLockChanged);
}

void DeviceControlManage::sendSetWhiteBalanceLock(const QString &deviceKey, bool locked)
{
    sendSetUvcExt(deviceKey, locked, "sendSetWhiteBalanceLock", &UvcExtConfigManage::setWhiteBalanceLock,
                  &DeviceControlManage::sigUvcExtWhiteBalanceLockChanged);
}

void DeviceControlManage::sendSetFocusLock(const QString &deviceKey, bool locked)
{
    sendSetUvcExt(deviceKey, locked, "sendSetFocusLock", &UvcExtConfigManage::setFocusLock,
                  &DeviceControlManage::sigUvcExtFocusLockChanged);
}

void DeviceControlManage::sendSetPowerLineFrequency(const QString &deviceKey, bool is60Hz)
{
    sendSetUvcExt(deviceKey, is60Hz, "sendSetPowerLineFrequency", &UvcExtConfigManage::setPowerLineFrequency,
                  &DeviceControlManage::sigUvcExtPowerLineFreqChanged);
}

// --- helpers ---------------------------------------------------------------

template <typename Field, typename Value>
bool DeviceControlManage::storedEquals(const VideoDeviceInfo &device, Field field, const Value &value)
{
    // A device with no control config compares as different, so the caller goes on and sends.
    const std::optional<DeviceCtrlConfig> config = device.getDeviceCtrlConfig();
    if (!config)
        return false;
    const auto &stored = (*config).*field;
    // The C++20 requires-expression picks the branch at compile time. For an optional field, an
    // unset value counts as different. Example: denoiseMode holding 1 and a request of uint8 1
    // compare equal, so the send is skipped.
    if constexpr (requires { stored.has_value(); })
        return stored.has_value() && *stored == value;
    else
        return stored == value;
}

float DeviceControlManage::normalizeMicVolume(float volume)
{
    // Accepts either a 0–1 scalar or a percentage. Example: 75 gives 0.75, 0.5 stays 0.5, and
    // exactly 1.0 stays 1.0, meaning full volume rather than one percent.
    return volume > 1.0f ? volume / 100.0f : volume;
}

int DeviceControlManage::micLevelForVolume(float volume, float gainMin, float gainMax)
{
    // Clamps to 0–1, maps linearly onto the gain range and rounds half away from zero. Example
    // with -3..3: 0.75 gives 6 × 0.75 − 3 = 1.5, which rounds to 2; 0.25 gives −1.5, which rounds
    // to −2.
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    return int(std::lround((gainMax - gainMin) * clamped + gainMin));
}

// --- routing by type ---------------------------------------------------------

// Calls the USB or the network side with the caller's key; nothing for a key
// without a registered, connected device.
#define ROUTE_BY_TYPE(usbCall, lanCall)                                                                                \
    do {                                                                                                               \
        const std::optional<ConnectedType> routed = connectedType(deviceKey);                                         \
        if (routed == ConnectedType::USB_CONNECTED) {                                                                  \
            usbCall;                                                                                                   \
        } else if (routed == ConnectedType::WIFI_CONNECTED) {                                                          \
            lanCall;                                                                                                   \
        }                                                                                                              \
    } while (false)

void DeviceControlManage::sendGetDeviceAlias(const QString &deviceKey)
{
    // Both transports offer this query, so the same key goes to whichever side the registry
    // reports.
    ROUTE_BY_TYPE(hid()->sendGetDeviceAlias(deviceKey), lan()->sendGetDeviceAlias(deviceKey));
}

void DeviceControlManage::sendGetObjectTrack(const QString &deviceKey)
{
    // The network branch is a no-op, so for a Wi-Fi device this call does nothing; the same holds
    // for every route below that passes (void)0.
    ROUTE_BY_TYPE(hid()->sendGetObjectTrack(deviceKey), (void)0);
}

void DeviceControlManage::fetchSdCardState(const QString &deviceKey)
{
    ROUTE_BY_TYPE(hid()->sendGetSdInfo(deviceKey), lan()->sendGetSdcardInfo(deviceKey));
}

void DeviceControlManage::refreshSdRecordInfo(const QString &deviceKey)
{
    // The network side also needs the network manager's own record for the key; if either lookup
    // fails, no request goes out.
    ROUTE_BY_TYPE(hid()->sendGetSdRecordSupportVideoParam(deviceKey), {
        if (registry()->getVideoDeviceByKey(deviceKey)) {
            if (const auto net = lan()->getNetDeviceByDeviceKey(deviceKey))
                lan()->sendGetSdcardRecordSupportParam(net);
        }
    });
}

void DeviceControlManage::sendGetStaNetInfo(const QString &deviceKey, const ConnectedType &type)
{
    // Uses the type passed by the caller instead of the registry, since it is reached through the
    // registry hook with the type already known.
    if (type == ConnectedType::USB_CONNECTED)
        hid()->sendGetStaNetInfo(deviceKey);
    else if (type == ConnectedType::WIFI_CONNECTED)
        lan()->sendGetStaNetInfo(deviceKey);
}

void DeviceControlManage::resetUvcParams(const QString &deviceKey)
{
    // The USB reset takes two steps, resetting the filter parameters and then committing the
    // reset, in that order.
    ROUTE_BY_TYPE(
        {
            UvcFilterManage::getInstance()->resetUvcParams(deviceKey);
            UvcFilterManage::getInstance()->commitSonixReset(deviceKey);
        },
        lan()->resetUvcParams(deviceKey));
}

void DeviceControlManage::sendSetDeviceAlias(const QString &deviceKey, const QString &alias)
{
    ROUTE_BY_TYPE(hid()->sendSetDeviceAlias(deviceKey, alias), lan()->sendSetDeviceAlias(deviceKey, alias));
}

void DeviceControlManage::sendSetGimbalMode(const QString &deviceKey, int mode)
{
    ROUTE_BY_TYPE(hid()->sendSetGimbalMode(deviceKey, mode), (void)0);
}

void DeviceControlManage::sendSetImageHdrSwitch(const QString &deviceKey, bool on)
{
    ROUTE_BY_TYPE(hid()->sendSetImageHdrSwitch(deviceKey, on), lan()->sendSetImageHdrSwitch(deviceKey, on));
}

void DeviceControlManage::sendSetIsPowerOnWhenUsbConnect(const QString &deviceKey, bool on)
{
    ROUTE_BY_TYPE(hid()->sendSetIsPowerOnWhenUsbConnect(deviceKey, on),
                  lan()->sendSetIsPowerOnWhenUsbConnect(deviceKey, on));
}

void DeviceControlManage::sendSetLedLight(const QString &deviceKey, const LedIndicatorType &type, uchar value)
{
    ROUTE_BY_TYPE(hid()->sendSetLedLight(deviceKey, type, value), lan()->sendSetLedLight(deviceKey, type, value));
}

void DeviceControlManage::sendSetLowLightSwitch(const QString &deviceKey, bool on)
{
    ROUTE_BY_TYPE(hid()->sendSetLowLightSwitch(deviceKey, on), (void)0);
}

void DeviceControlManage::sendSetMicIsAgc(const QString &deviceKey, bool on)
{
    ROUTE_BY_TYPE(hid()->sendSetMicIsAgc(deviceKey, on), lan()->sendSetMicIsAgc(deviceKey, on));
}

void DeviceControlManage::sendSetObjectTrack(const QString &deviceKey, int mode, uchar objId, float x, float y,
                                             float w, float h, float conf)
{
    ROUTE_BY_TYPE(hid()->sendSetObjectTrack(deviceKey, mode, objId, x, y, w, h, conf), (void)0);
}

void DeviceControlManage::sendSetObjectTrackReport(const QString &deviceKey, bool on)
{
    ROUTE_BY_TYPE(hid()->sendSetObjectTrackReport(deviceKey, on), (void)0);
}

void DeviceControlManage::sendSetPowerLineMode(const QString &deviceKey, bool isAutoMode)
{
    ROUTE_BY_TYPE(hid()->sendSetPowerLineMode(deviceKey, isAutoMode), (void)0);
}

void DeviceControlManage::sendSetSingleClickOfPower(const QString &deviceKey, const SingleClickFunType &fun)
{
    const SingleClickKeyType powerKey{0};
    // The same key value and function are sent on both transports.
    ROUTE_BY_TYPE(hid()->sendSetSingleClickOfPower(deviceKey, powerKey, fun),
                  lan()->sendSetSingleClickOfPower(deviceKey, powerKey, fun));
}

void DeviceControlManage::sendSetWbFineTune(const QString &deviceKey, int value)
{
    ROUTE_BY_TYPE(hid()->sendSetWbFineTune(deviceKey, value), (void)0);
}

#undef ROUTE_BY_TYPE

// --- routing by record -------------------------------------------------------

// Looks the record up (`device`, `key` its own key) and calls the USB or the
// network side; nothing for an unknown key or an unconnected device, nor
// when `skip` holds.
#define ROUTE_BY_RECORD(skip, usbCall, lanCall)                                                                        \
    do {                                                                                                               \
        const std::optional<VideoDeviceInfo> found = registry()->getVideoDeviceByKey(deviceKey);                      \
        if (!found)                                                                                                    \
            return;                                                                                                    \
        [[maybe_unused]] const VideoDeviceInfo &device = *found;                                                       \
        [[maybe_unused]] const QString key = device.getDeviceKey();                                                    \
        if (skip)                                                                                                      \
            return;                                                                                                    \
        if (device.getConnectedType() == ConnectedType::USB_CONNECTED) {                                               \
            usbCall;                                                                                                   \
        } else if (device.getConnectedType() == ConnectedType::WIFI_CONNECTED) {                                       \
            lanCall;                                                                                                   \
        }                                                                                                              \
    } while (false)

void DeviceControlManage::sendGetMotorPos(const QString &deviceKey, const QString &presetPosKey)
{
    // The macro's return leaves the whole calling method, not just the macro, when the key is
    // unknown or the skip condition holds. Skip is evaluated after the lookup because the
    // conditions read device. Queries go out in the order yaw, pitch, then roll.
    ROUTE_BY_RECORD(
        false,
        {
            hid()->sendGetMotorPos(deviceKey, presetPosKey, kYawMotor);
            hid()->sendGetMotorPos(deviceKey, presetPosKey, kPitchMotor);
            if (DeviceCapabilityConfig::getInstance().hasCapability(device.getDeviceType(), CAP_ROLL_AXIS))
                hid()->sendGetMotorPos(deviceKey, presetPosKey, kRollMotor);
        },
        {
            lan()->sendGetMotorPosition(deviceKey, presetPosKey, kYawMotor);
            lan()->sendGetMotorPosition(deviceKey, presetPosKey, kPitchMotor);
            if (DeviceCapabilityConfig::getInstance().hasCapability(device.getDeviceType(), CAP_ROLL_AXIS))
                lan()->sendGetMotorPosition(deviceKey, presetPosKey, kRollMotor);
        });
}

void DeviceControlManage::sendSetAutoShutdownTime(const QString &deviceKey, const TimeType &time)
{
    // Skipped when the stored auto power-off time already equals the request.
    ROUTE_BY_RECORD(storedEquals(device, &DeviceCtrlConfig::autoPowerOffTime, time),
                    hid()->sendSetAutoShutdownTime(key, time), lan()->sendSetAutoShutdownTime(key, time));
}

void DeviceControlManage::sendSetDeviceDenoiseSta(const QString &deviceKey, bool on)
{
    // The flag is turned into the uint8 that denoiseMode stores so the comparison matches its
    // type; for example on=true compares as 1.
    ROUTE_BY_RECORD(storedEquals(device, &DeviceCtrlConfig::denoiseMode, std::uint8_t(on ? 1 : 0)),
                    hid()->sendSetDeviceDenoiseSta(key, on), (void)0);
}

void DeviceControlManage::sendSetDeviceMode(const QString &deviceKey, DeviceMode mode)
{
    ROUTE_BY_RECORD(storedEquals(device, &DeviceCtrlConfig::deviceMode, mode), hid()->sendSetDeviceMode(key, mode),
                    lan()->sendSetDeviceMode(key, mode));
}

void DeviceControlManage::sendSetGestureRecogSta(const QString &deviceKey, GestureType type, uchar on)
{
    // Only Palm and Yes have stored state; any other gesture type is always sent. HID gets the raw
    // uchar, while the network side gets it as a bool.
    const auto skip = [&](const VideoDeviceInfo &device) {
        if (type == GestureType::Palm)
            return storedEquals(device, &DeviceCtrlConfig::isOpenPalmGesture, on != 0);
        if (type == GestureType::Yes)
            return storedEquals(device, &DeviceCtrlConfig::isOpenYesGesture, on != 0);
        return false;
    };
    ROUTE_BY_RECORD(skip(device), hid()->sendSetGestureRecogSta(key, type, on),
                    lan()->sendSetGestureRecogSta(key, type, on != 0));
}

void DeviceControlManage::sendSetMicDecibelsLevel(const QString &deviceKey, float dB)
{
    // The USB side goes through UAC with the record's index; the network side takes whole
    // decibels. Example: −3.6 becomes −4.
    ROUTE_BY_RECORD(false, uac()->sendSetMicDecibelsLevel(key, uint(device.getDeviceIndex()), dB),
                    lan()->sendSetMicDecibelsLevel(deviceKey, int(std::lround(dB))));
}

void DeviceControlManage::sendSetMicIsMute(const QString &deviceKey, bool mute)
{
    // Muting over USB also goes through UAC by device index, not through HID.
    ROUTE_BY_RECORD(false, uac()->sendSetMicIsMute(key, uint(device.getDeviceIndex()), mute),
                    lan()->sendSetMicIsMute(deviceKey, mute));
}

void DeviceControlManage::sendSetMicSwitch(const QString &deviceKey, const DeviceMicType &type)
{
    // Unlike the other mic calls, the USB side here goes through HID with the caller's key.
    ROUTE_BY_RECORD(false, hid()->sendSetMicSwitch(deviceKey, type), lan()->sendSetMicSwitch(deviceKey, type));
}

void DeviceControlManage::sendSetMicVolume(const QString &deviceKey, float volume)
{
    // Computed before routing but used only by the network branch; the USB branch hands the
    // caller's volume unchanged to UAC.
    const float scalar = normalizeMicVolume(volume);
    ROUTE_BY_RECORD(false, uac()->sendSetMicVolume(key, uint(device.getDeviceIndex()), volume), {
        const std::optional<DeviceMicInfo> mic = device.getDeviceMicInfo();
        // A device with no mic info falls back to a −3..3 gain range. Example: a volume of 50
        // becomes 0.5, which maps to 0.
        const float gainMin = mic ? mic->getDeviceMicGainMin() : -3.0f;
        const float gainMax = mic ? mic->getDeviceMicGainMax() : 3.0f;
        lan()->sendSetMicDecibelsLevel(deviceKey, micLevelForVolume(scalar, gainMin, gainMax));
    });
}

void DeviceControlManage::sendSetMotorPos(const QString &deviceKey, MotorType axis, float pos)
{
    // Absolute position per axis; sendSetMotorRelativePos below sends an offset instead.
    ROUTE_BY_RECORD(false, hid()->sendSetMotorPos(key, axis, pos), lan()->sendSetMotorPosition(key, axis, pos));
}

void DeviceControlManage::sendSetMotorRelativePos(const QString &deviceKey, MotorType axis, float delta)
{
    ROUTE_BY_RECORD(false, hid()->sendSetMotorRelativePos(key, axis, delta),
                    lan()->sendSetMotorRelativePosition(key, axis, delta));
}

void DeviceControlManage::sendSetMotorZeroPos(const QString &deviceKey)
{
    // Sends absolute 0 for pitch, yaw and roll, in that order, without the CAP_ROLL_AXIS check
    // that sendGetMotorPos applies.
    ROUTE_BY_RECORD(
        false,
        {
            for (MotorType axis : {kPitchMotor, kYawMotor, kRollMotor})
                hid()->sendSetMotorPos(key, axis, 0.0f);
        },
        {
            for (MotorType axis : {kPitchMotor, kYawMotor, kRollMotor})
                lan()->sendSetMotorPosition(key, axis, 0.0f);
        });
}

void DeviceControlManage::sendSetMotorRunning(const QString &deviceKey, float yaw, float pitch, float roll)
{
    // Over the network the same three values go through the one-key move command.
    ROUTE_BY_RECORD(false, hid()->sendSetMotorRunning(key, yaw, pitch, roll),
                    lan()->sendSetMoveMotorWithOneKey(key, yaw, pitch, roll));
}

void DeviceControlManage::sendSetMotorPowerOnDefaultPosMode(const QString &deviceKey, const DefaultPosMode &mode)
{
    ROUTE_BY_RECORD(false, hid()->sendSetMotorPowerOnDefaultPosMode(key, mode),
                    lan()->sendSetMotorPowerOnDefaultPosMode(key, mode));
}

void DeviceControlManage::sendSetMusicMode(const QString &deviceKey, const MusicMode &mode)
{
    // Skipped when the stored music mode matches. The network side names it audio mode.
    ROUTE_BY_RECORD(storedEquals(device, &DeviceCtrlConfig::musicMode, mode), hid()->sendSetMusicMode(key, mode),
                    lan()->sendSetAudioMode(key, mode));
}

void DeviceControlManage::sendSetPrivacyTriggerTime(const QString &deviceKey, const TimeType &time)
{
    ROUTE_BY_RECORD(storedEquals(device, &DeviceCtrlConfig::privacyTime, time),
                    hid()->sendSetPrivacyTriggerTime(key, time), lan()->sendSetPrivacyTriggerTime(key, time));
}

void DeviceControlManage::sendSetReverseSta(const QString &deviceKey, const ReverseType &type, uchar value)
{
    // Over the network the reverse type maps to the image-flip switch with the same value.
    ROUTE_BY_RECORD(false, hid()->sendSetReverseSta(key, type, value),
                    lan()->sendSetImageFlipSwitch(key, type, value));
}

void DeviceControlManage::sendSetSdRecordSegmentDuration(const QString &deviceKey, const TimeType &time)
{
    ROUTE_BY_RECORD(false, hid()->sendSetSdRecordSegmentDuration(key, time),
                    lan()->sendSetSdRecordSegmentDuration(key, time));
}

void DeviceControlManage::sendSetSdcardFormat(const QString &deviceKey)
{
    ROUTE_BY_RECORD(false, hid()->sendSetSdcardFormat(key), lan()->sendSetSdcardFormat(key));
}

void DeviceControlManage::sendSetSdcardRecordParam(const QString &deviceKey, const SDCardRecordInfo &info)
{
    // Worked out before the record lookup. No resolution gives a 0×0 size. Fps stays 0 unless both
    // resolution and fps are set. Res2K forces 30 whatever fps was asked; for example, Res2K at 60
    // sends 30. Missing formats fall back to value-initialised enums.
    const std::optional<VideoResolution> resolution = info.getSdRecordResolution();
    const QSize size =
        resolution ? registry()->getSdRecordResolutionSize(quint8(*resolution)) : QSize(0, 0);
    const int videoFormat = int(info.getSdRecordVideoFormat().value_or(VideoFormat{}));
    int fps = 0;
    if (resolution && info.getSdRecordFps())
        fps = *resolution == VideoResolution::Res2K ? 30 : int(*info.getSdRecordFps());
    const int audioFormat = int(info.getSdRecordAudioFormat().value_or(AudioFormat{}));
    const int videoBitrate = info.getSdRecordVideoBitrate();
    const int audioBitrate = info.getSdRecordAudioBitrate();
    const int audioChannel = info.getSdRecordAudioChannel();
    ROUTE_BY_RECORD(false,
                    hid()->sendSetSdcardRecordParam(key, videoFormat, videoBitrate, size.width(), size.height(), fps,
                                                    audioFormat, audioBitrate, audioChannel),
                    lan()->sendSetSdcardRecordParam(key, videoFormat, videoBitrate, size.width(), size.height(), fps,
                                                    audioFormat, audioBitrate, audioChannel));
}

bool DeviceControlManage::verifiedSdCardRecord(const VideoDeviceInfo &device)
{
    // Checks run in order and may emit several notices. A slow card only warns. A zero total size
    // is treated as no card, which also keeps the division from dividing by zero.
    const QString key = device.getDeviceKey();
    const std::optional<SDCardInfo> card = device.getSdCardInfo();
    if (!card) {
        emit sigShowSdCardRecordAbnormalInfo(key, SdRecordErrType::NoCard);
        return false;
    }
    if (card->isSpeedLow)
        emit sigShowSdCardRecordAbnormalInfo(key, SdRecordErrType::SpeedLow);
    if (card->totalSpace == 0) {
        emit sigShowSdCardRecordAbnormalInfo(key, SdRecordErrType::NoCard);
        return false;
    }
    const double ratio = double(card->usedSpace) / double(card->totalSpace);
    qInfo() << "usedSpaceRatio:" << ratio;
    // Above 98% used, recording is refused. Between 95% and 98% it warns but still records.
    // Example: 97 of 100 gives CapacityLow and returns true; 99 of 100 gives NoCapacity and
    // returns false.
    if (ratio > 0.98) {
        emit sigShowSdCardRecordAbnormalInfo(key, SdRecordErrType::NoCapacity);
        return false;
    }
    if (ratio > 0.95)
        emit sigShowSdCardRecordAbnormalInfo(key, SdRecordErrType::CapacityLow);
    return true;
}

void DeviceControlManage::startSdRecord(const QString &deviceKey)
{
    // Skip is the negated check, so the notices from verifiedSdCardRecord are emitted even when
    // recording then starts.
    ROUTE_BY_RECORD(!verifiedSdCardRecord(device), hid()->sendSetSdcardRecordStatus(key, RecordSta::Recording),
                    lan()->sendSetSdcardRecordStart(key));
}

void DeviceControlManage::stopSdRecord(const QString &deviceKey)
{
    // Stopping does no card check; the USB side sets the status to not recording.
    ROUTE_BY_RECORD(false, hid()->sendSetSdcardRecordStatus(key, RecordSta::NotRecording),
                    lan()->sendSetSdcardRecordStop(key));
}

// --- focus and metering --------------------------------------------------------

void DeviceControlManage::sendSetFocusMode(const QString &deviceKey, FocusMode mode, const SquareInfo &square)
{
    // An unknown key is dropped before it reaches the throttle.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // A user area is always queued, since its square may differ even when the mode matches; any
    // other mode equal to the stored focus mode is dropped.
    if (mode != FocusMode::UserArea && storedEquals(*device, &DeviceCtrlConfig::focusMode, mode))
        return;
    queueAreaRequest(focusThrottle_, pendingFocusKey_, pendingFocusMode_, pendingFocusSquare_, deviceKey, mode,
                     square);
}

void DeviceControlManage::sendSetMeterMode(const QString &deviceKey, FocusMode mode, const SquareInfo &square)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // Spot is exempt from the stored-value check as well as UserArea, so both are always queued.
    if (mode != FocusMode::UserArea && mode != FocusMode::Spot
        && storedEquals(*device, &DeviceCtrlConfig::meterMode, mode))
        return;
    queueAreaRequest(meterThrottle_, pendingMeterKey_, pendingMeterMode_, pendingMeterSquare_, deviceKey, mode,
                     square);
}

void DeviceControlManage::queueAreaRequest(Throttle *throttle, QString &pendingKey, FocusMode &pendingMode,
                                           SquareInfo &pendingSquare, const QString &deviceKey, FocusMode mode,
                                           const SquareInfo &square)
{
    // Another device: what the previous one still waits for goes out now,
    // and the new device starts a window of its own.
    if (!pendingKey.isEmpty() && pendingKey != deviceKey) {
        // Flush runs before the pending fields are overwritten, so the previous device's own
        // request goes out first. Without it, that request would be lost or sent with the new
        // device's values.
        throttle->flush();
        throttle->reset();
    }
    // One pending slot per throttle: within a window only the latest request survives, and earlier
    // ones are replaced.
    pendingKey = deviceKey;
    pendingMode = mode;
    pendingSquare = square;
    // When the throttle fires, doSendSet*Mode reads the pending fields as they are at that moment,
    // not as they were here.
    throttle->trigger();
}

std::optional<VideoDeviceInfo> DeviceControlManage::pendingAreaDevice(const char *what, const QString &pendingKey,
                                                                      FocusMode mode, const SquareInfo &square)
{
    // The key is looked up again at fire time, so a device removed from the registry after
    // queueing is skipped and its request is not logged.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(pendingKey);
    if (device) {
        qInfo().noquote() << "[DeviceControlManage]" << what << "(throttled):"
                          << "deviceKey:" << pendingKey << "mode:" << int(mode) << "square:" << int(square.x)
                          << int(square.y) << int(square.w) << int(square.h);
    }
    return device;
}

void DeviceControlManage::doSendSetFocusMode()
{
    const std::optional<VideoDeviceInfo> device =
        pendingAreaDevice("doSendSetFocusMode", pendingFocusKey_, pendingFocusMode_, pendingFocusSquare_);
    // Focus goes out only over USB; a queued focus request for a network device is dropped here.
    if (device && device->getConnectedType() == ConnectedType::USB_CONNECTED)
        hid()->sendSetFocusMode(device->getDeviceKey(), pendingFocusMode_, pendingFocusSquare_);
}

void DeviceControlManage::doSendSetMeterMode()
{
    const std::optional<VideoDeviceInfo> device =
        pendingAreaDevice("doSendSetMeterMode", pendingMeterKey_, pendingMeterMode_, pendingMeterSquare_);
    if (!device)
        return;
    // Metering goes to both transports, under the registry record's own key.
    if (device->getConnectedType() == ConnectedType::USB_CONNECTED)
        hid()->sendSetMeterMode(device->getDeviceKey(), pendingMeterMode_, pendingMeterSquare_);
    else if (device->getConnectedType() == ConnectedType::WIFI_CONNECTED)
        lan()->sendSetMeterMode(device->getDeviceKey(), pendingMeterMode_, pendingMeterSquare_);
}
