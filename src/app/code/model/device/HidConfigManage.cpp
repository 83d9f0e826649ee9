/*
 * Sends HID get and set commands to USB cameras and hands their answers to the reply parser,
 * keeping some answers in the device registry. A device key resolves to a HID control, with the
 * empty key meaning the controlled camera. Each command carries a callback from getCallback that
 * returns its result, with that key, to handleHidResponse; reports the USB manager pushes arrive
 * queued in onHidDataRecv. initDeviceConfig asks for versions, serials and the alias, then
 * queryDeviceStatus asks for the capability-gated settings. Senders and timers share the version
 * watch map and the roll-motor timer.
 */
#include "HidConfigManage.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/ModelDefaultConfig.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/device/usbDevice/UsbHelperManage.h"
#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdPower.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdRtc.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdV1System.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "frameworks/qt/tool/TwoPhaseInit.h"

#include <QColor>
#include <QDebug>

#include <algorithm>

namespace {

using namespace VXHidCmdHelper;

// Every memory-card command in this file addresses card 0.
constexpr std::uint8_t kSdCardId = 0;
// Motor number used by the roll-axis reads, both in the status round and in the follow-up timer.
constexpr MotorType kRollMotor = 3;
// Protocol version that switches senders to the V1 helpers. getHidProtocolVersion reports 2 for a
// key with no USB device, so an unknown device takes the later-protocol path.
constexpr int kHidV1 = 1;

QDebug info()
{
    return qInfo().noquote();
}

// Looks the type up in the shared capability table. Every capability gate below goes through here.
bool hasCapability(DeviceType type, DeviceCapability capability)
{
    return DeviceCapabilityConfig::getInstance().hasCapability(type, capability);
}

// The USB helper derives the type from the key each time it is asked; nothing is cached in this
// object.
DeviceType usbDeviceType(const QString &deviceKey)
{
    return UsbHelperManage::getInstance()->generateDeviceType(deviceKey);
}

// Which firmware-version answers are watched for a time-out, per device type.
bool isWatchedVersionQuery(int deviceType, LibDeviceType_e chip)
{
    // Decimal codes of the same types that storedVersionChips lists in hex, with the same chip
    // sets. Any other type or chip is sent once and never retried.
    switch (deviceType) {
    case 192:
    case 258:
    case 278:
    case 280:
        return chip == 0 || chip == 2 || chip == 3;
    case 198:
    case 199:
    case 200:
        return chip == 0 || chip == 2;
    default:
        return false;
    }
}

QString hslText(ushort h, uchar s, uchar l)
{
    // Comma-joined text, e.g. h 200, s 80, l 50 gives "200,80,50". The stored palette and
    // favourite colours both use this form.
    return QStringLiteral("%1,%2,%3").arg(h).arg(s).arg(l);
}

// The roll value that sets or clears one flip bit as the caller asks; the
// other reverse types keep the table of mapReverseSta.
int rollForReverse(ReverseType type, uchar sta, int current)
{
    // Only a current roll that isRollReversed accepts is kept as flip bits; any other value starts
    // from 0. Horizontal owns bit 1 and vertical bit 2. If current is 1 and passes the test,
    // vertical on gives 3, and horizontal off from 3 gives 2.
    const int bits = isRollReversed(current) ? current : 0;
    int bit = 0;
    if (type == ReverseType::Horizonal)
        bit = 1;
    else if (type == ReverseType::Vertical)
        bit = 2;
    else
        return mapReverseSta(static_cast<std::uint8_t>(type), current);
    return sta != 0 ? (bits | bit) : (bits & ~bit);
}

} // namespace

// --- life cycle ------------------------------------------------------------

HidConfigManage *HidConfigManage::getInstance()
{
    // Built on the first call. twoPhaseInit hands it back with initialize as a step kept apart
    // from the constructor.
    static HidConfigManage instance;
    return twoPhaseInit(instance, [] { instance.initialize(); });
}

HidConfigManage::HidConfigManage()
{
    // Registered by name so these types can travel through queued signal connections.
    qRegisterMetaType<UpgradeStatus>("UpgradeStatus");
    qRegisterMetaType<ReverseType>("ReverseType");
    qRegisterMetaType<FilterParamKey>("FilterParamKey");
    qRegisterMetaType<DefaultPosMode>("DefaultPosMode");
    qRegisterMetaType<VXDeviceLocalInfo>("VXDeviceLocalInfo");
    qRegisterMetaType<QList<SupportVideoParam>>("QList<SupportVideoParam>");
    qRegisterMetaType<QList<SupportZoomParam>>("QList<SupportZoomParam>");

    // One-shot timer: a new schedule restarts the wait, so a burst of requests ends in a single
    // read. PreciseTimer keeps the follow-up delay close to kMotorPosFollowUpMs.
    motorPosTimer_.setSingleShot(true);
    motorPosTimer_.setInterval(kMotorPosFollowUpMs);
    motorPosTimer_.setTimerType(Qt::PreciseTimer);
    connect(&motorPosTimer_, &QTimer::timeout, this, &HidConfigManage::onMotorPosTimeout);
    // Each upgrade status this object emits also reaches onUpgradeStatusChanged, which re-reads
    // the versions after a success.
    connect(this, &HidConfigManage::sigUpgradeStatusChanged, this, &HidConfigManage::onUpgradeStatusChanged);
}

void HidConfigManage::initialize()
{
    // The firmware upgrade connects its news to onJsonInfoUpdated and
    // onRemoteInfoUpdated once it exists.
    connect(UsbDeviceManager::getInstance(), &UsbDeviceManager::hidDataRecvSig, this,
            &HidConfigManage::onHidDataRecv, Qt::QueuedConnection);
}

void HidConfigManage::installRegistryHooks()
{
    DeviceRegistryHooks &hooks = deviceRegistryHooks();
    // Each hook calls getInstance when it runs rather than capturing this. Hooks not set here keep
    // whatever value they already had.
    hooks.usbDeviceByDeviceKey = [](const QString &deviceKey) {
        return getInstance()->getUsbDeviceByDeviceKey(deviceKey);
    };
    hooks.getFirmwareConfigFromServers = [](DeviceType type, bool force) {
        getInstance()->queryRemoteFirmwareVer(type, force);
    };
    hooks.sendGetStaNetInfo = [](const QString &deviceKey) { getInstance()->sendGetStaNetInfo(deviceKey); };
    hooks.sendGetDeviceFuncUsageSta = [](const QString &deviceKey) {
        getInstance()->sendGetDeviceFuncSta(deviceKey);
    };
    hooks.sendSetLock = [](const QString &deviceKey, FilterParamKey key, bool isLock, long value) {
        getInstance()->sendSetLock(deviceKey, key, isLock, value);
    };
    hooks.sendGetBatteryLevel = [](const QString &deviceKey) { getInstance()->sendGetBatteryLevel(deviceKey); };
    hooks.sendGetChargeStatus = [](const QString &deviceKey) { getInstance()->sendGetChargeSta(deviceKey); };
    hooks.checkIsNeedUpdatedByDeviceKey = [](const QString &deviceKey) {
        getInstance()->checkIsNeedUpdated(deviceKey);
    };
    hooks.sendGetSsidHistory = [](const QString &deviceKey, const QString &hostWifiName) {
        getInstance()->sendGetSsidHistory(deviceKey, hostWifiName);
    };
    // Only forwards the event as this object's signal. Its listeners decide what an arrival during
    // an upgrade means.
    hooks.failedUpgradeStaDuaringUpgrade = [] { emit getInstance()->sigFailedUpgradeStaDuaringUpgrade(); };
}

// --- lookups ---------------------------------------------------------------

std::shared_ptr<VXUsbDevice> HidConfigManage::getUsbDeviceByDeviceKey(const QString &deviceKey)
{
    // Delegates to the registry's static finder. The hooks and senders all reach USB devices
    // through this member.
    return VideoDeviceManage::findUsbDeviceByDeviceKey(deviceKey);
}

std::shared_ptr<UsbHidCtrl> HidConfigManage::getUsbHidCtrlByDeviceKey(QString deviceKey)
{
    // deviceKey is taken by value so the empty key can be replaced by the controlled device's key.
    // A key with no USB device gives nullptr.
    if (deviceKey.isEmpty())
        deviceKey = VideoDeviceManage::getInstance()->getControlledDeviceKey();
    const auto device = getUsbDeviceByDeviceKey(deviceKey);
    return device ? UsbDeviceManager::getInstance()->getUsbHidCtrl(*device) : nullptr;
}

ushort HidConfigManage::getHidProtocolVersion(const QString &deviceKey)
{
    // The empty key stands for the controlled camera here as in the senders:
    // its replies must reach that camera's parser.
    const auto device = getUsbDeviceByDeviceKey(
        deviceKey.isEmpty() ? VideoDeviceManage::getInstance()->getControlledDeviceKey() : deviceKey);
    // Without a USB device the version is 2, which sends callers down the non-V1 branch.
    return device ? SupportDeviceConfig::getHidProtocolVersion(device->vendorId, device->productId) : 2;
}

std::shared_ptr<UsbHidCtrl> HidConfigManage::resolveCtrl(const QString &deviceKey,
                                                         std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    // An explicit control wins, which lets queryDeviceStatus resolve once and pass the control to
    // each sender. Otherwise the key is looked up, and the result may still be null.
    return hidCtrl ? hidCtrl : getUsbHidCtrlByDeviceKey(deviceKey);
}

// --- replies ---------------------------------------------------------------

const HidCmdCallback HidConfigManage::getCallback(const QString &deviceKey, const QString &extraParam)
{
    // The helper's callback carries only the result and the bytes. The device key and extra
    // parameter are therefore captured by value here and handed to handleHidResponse with each
    // reply. sendGetMotorPos uses extraParam for its preset key.
    return [this, deviceKey, extraParam](RetType result, const std::uint8_t *data, std::uint16_t length) {
        handleHidResponse(deviceKey, extraParam, result, data, length);
    };
}

const HidCmdByteCallback HidConfigManage::getByteCallback(const QString &deviceKey, const QString &extraParam)
{
    // Same route for helpers whose callback length is 8 bits: the adapter widens the length and
    // calls the 16-bit callback.
    return [callback = getCallback(deviceKey, extraParam)](RetType result, const std::uint8_t *data,
                                                           std::uint8_t length) { callback(result, data, length); };
}

void HidConfigManage::handleHidResponse(const QString &deviceKey, const QString &extraParam, RetType result,
                                        const std::uint8_t *data, std::uint16_t length)
{
    // Only a successful reply is parsed. Send failures and wait time-outs are logged with the key
    // and extra parameter; a read failure is dropped silently.
    switch (result) {
    case RetType::Success: {
        // The bytes are copied into a QByteArray that stays valid after the callback returns. Null
        // data becomes an empty array with length 0.
        const QByteArray reply = data ? QByteArray(reinterpret_cast<const char *>(data), length) : QByteArray();
        parseHidResponse(deviceKey, extraParam, reply, std::uint16_t(reply.size()));
        break;
    }
    case RetType::SendFail:
        info() << "HID SendFail" << "deviceKey:" << deviceKey << "extraParam:" << extraParam;
        break;
    case RetType::WaitTimeout:
        info() << "HID WaitTimeout" << "deviceKey:" << deviceKey << "extraParam:" << extraParam;
        break;
    case RetType::ReadFail:
        break;
    }
}

void HidConfigManage::onHidDataRecv(ushort vid, ushort pid, QString sn, QByteArray pData, size_t length)
{
    info() << "handleHidResponse in";
    // A length the data does not hold is never read past.
    const size_t usable = std::min<size_t>({length, size_t(pData.size()), 0xFFFF});
    // Reports with fewer than 8 usable bytes are dropped before any key is built.
    if (pData.isEmpty() || usable < 8) {
        info() << "handleHidResponse in length8";
        return;
    }
    // Pushed reports name the device by vendor id, product id and serial, so the key is rebuilt
    // from them. No extra parameter goes with them.
    const QString deviceKey = VideoDeviceManage::generateSenderDeviceKey(vid, pid, sn);
    qDebug().noquote() << "onHidDataRecv, deviceKey:" << deviceKey;
    parseHidResponse(deviceKey, QString(), pData, std::uint16_t(usable));
}

// --- sequences -------------------------------------------------------------

void HidConfigManage::initDeviceConfig(QString deviceKey)
{
    // Nothing is asked of a device without a HID control. Versions go first, then the extra device
    // version for wireless types, then the serials, the alias, and last the status round.
    if (!getUsbHidCtrlByDeviceKey(deviceKey))
        return;
    sendGetFirmwareVer(deviceKey);
    if (VideoDeviceManage::isWirelessDevice(usbDeviceType(deviceKey)))
        sendGetDeviceVer(deviceKey);
    sendGetPackageSn(deviceKey);
    // The alias is asked for when the type has the rename capability or speaks protocol 2. The
    // stored rename flag is cleared before the query goes out.
    if (hasCapability(usbDeviceType(deviceKey), CAP_RENAME) || getHidProtocolVersion(deviceKey) == 2) {
        VideoDeviceManage::getInstance()->updateDeviceSupportRename(deviceKey, false);
        sendGetDeviceAlias(deviceKey);
    }
    queryDeviceStatus(deviceKey);
}

void HidConfigManage::queryLightStatus(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    // all names the fill light; both names only shorten the calls below.
    const auto all = LedIndicatorType::FillLight;
    const auto ambient = LedIndicatorType::Ambient;
    // Chosen by the type's raw code; types not listed get no light query. The 0x125, 0x129 and
    // 0x12D groups also store a brightness limit of 100 in the fill-light config before asking,
    // without a device round trip.
    switch (static_cast<unsigned>(usbDeviceType(deviceKey))) {
    case 0xDD:
    case 0x126:
        sendGetLedLight(deviceKey, hidCtrl, LedIndicatorType::Status);
        sendGetLedLight(deviceKey, hidCtrl, LedIndicatorType::Battery);
        break;
    case 0x116:
        sendGetLedLight(deviceKey, hidCtrl, LedIndicatorType::Status);
        break;
    case 0xE1:
    case 0xFD:
    case 0x111:
    case 0x137:
        sendGetLightRgbColor(deviceKey, hidCtrl, 0);
        break;
    case 0xEF:
        sendGetLedLightSwitch(deviceKey, hidCtrl, ambient);
        sendGetLedLightSwitch(deviceKey, hidCtrl, all);
        sendGetLightMode(deviceKey, hidCtrl, 0);
        sendGetLightAdjustAllowSta(deviceKey, hidCtrl);
        break;
    case 0x125:
        setFillLightLimitBrightnessConfig(deviceKey, 100);
        sendGetLedLightSwitch(deviceKey, hidCtrl, all);
        sendGetLightMode(deviceKey, hidCtrl, 0);
        sendGetLightAdjustAllowSta(deviceKey, hidCtrl);
        break;
    case 0x129:
    case 0x12D:
        setFillLightLimitBrightnessConfig(deviceKey, 100);
        sendGetLedLightSwitch(deviceKey, hidCtrl, ambient);
        sendGetLedLightSwitch(deviceKey, hidCtrl, all);
        sendGetLightMode(deviceKey, hidCtrl, 0);
        sendGetLightColorType(deviceKey, hidCtrl);
        sendGetLightFavoriteColor(deviceKey, hidCtrl);
        sendGetLightAdjustAllowSta(deviceKey, hidCtrl);
        break;
    default:
        break;
    }
}

void HidConfigManage::queryRemoteFirmwareVer(const DeviceType &type, bool force)
{
    // Types without upgrade support are skipped. With no hook installed, nothing is asked.
    if (!SupportDeviceConfig::isSupportUpgradeDevice(type))
        return;
    if (const auto &query = deviceControlHooks().queryRemoteVer)
        query(type, force);
}

void HidConfigManage::ensureFillLightColorType(const QString &deviceKey, const LightColorType &type)
{
    const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // A record without a control config or a fill-light config counts as Unknown, so any other
    // type is sent. An equal stored type sends nothing, and so does a missing record.
    LightColorType stored = LightColorType::Unknown;
    if (const auto config = device->getDeviceCtrlConfig(); config && config->fillLightConfig)
        stored = config->fillLightConfig->colorType;
    if (stored != type)
        sendSetLightColorType(deviceKey, type);
}

void HidConfigManage::cancelUpgradeFirmware(const QString &deviceKey)
{
    // The signal goes out first, then the update flag is recomputed from the stored firmware
    // config.
    emit sigCancelUpgradeFirmware(deviceKey);
    checkIsNeedUpdated(deviceKey);
}

void HidConfigManage::onUpgradeStatusChanged(const QString &deviceKey, UpgradeStatus status)
{
    // Only a success re-reads the chip versions, plus the device version for wireless types, so
    // the record can show the new firmware.
    if (status != UpgradeStatus::Succeeded)
        return;
    sendGetFirmwareVer(deviceKey);
    if (VideoDeviceManage::isWirelessDevice(usbDeviceType(deviceKey)))
        sendGetDeviceVer(deviceKey);
}

void HidConfigManage::scheduleRollMotorPosRead(const QString &deviceKey)
{
    // The key is overwritten each time, so calls within the interval end in one read, of the last
    // key asked.
    pendingMotorPosKey_ = deviceKey;
    motorPosTimer_.start();
}

void HidConfigManage::onMotorPosTimeout()
{
    // Nothing is read until some key has been scheduled.
    if (!pendingMotorPosKey_.isEmpty())
        sendGetMotorPos(pendingMotorPosKey_, QString(), kRollMotor);
}

// --- queries ---------------------------------------------------------------

void HidConfigManage::queryDeviceStatus(const QString &deviceKey)
{
    // The control is resolved once and passed to the senders that take one; the type is also read
    // once. Gated queries go only to types whose capability table or default config lists the
    // feature. The rest go to every device.
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    const DeviceType type = usbDeviceType(deviceKey);
    sendGetDeviceMode(deviceKey);
    if (ModelDefaultConfig::getInstance().hasMeterModes(type))
        sendGetMeterMode(deviceKey);
    if (hasCapability(type, CAP_FOCUS_MODE))
        sendGetFocusMode(deviceKey);
    if (hasCapability(type, CAP_PRESET_POS))
        sendGetMotorPowerOnDefaultPosMode(deviceKey);
    sendGetAutoShutdownTime(deviceKey, hidCtrl);
    sendGetPrivacyTriggerTime(deviceKey);
    // The palm gesture is asked of every device; the yes gesture only of types with its
    // capability.
    sendGetGestureRecogSta(deviceKey, GestureType::Palm);
    if (hasCapability(type, CAP_GESTURE_YES))
        sendGetGestureRecogSta(deviceKey, GestureType::Yes);
    sendGetReverseSta(deviceKey, ReverseType::Auto);
    sendGetHdrSta(deviceKey, hidCtrl);
    if (hasCapability(type, CAP_LOW_LIGHT))
        sendGetLowLightSwitch(deviceKey, hidCtrl);
    if (hasCapability(type, CAP_ROLL_AXIS))
        sendGetMotorPos(deviceKey, QString(), kRollMotor);
    if (hasCapability(type, CAP_STABILIZATION))
        sendGetGimbalMode(deviceKey);
    if (hasCapability(type, CAP_TRACK_EVERYTHING))
        sendGetObjectTrack(deviceKey, hidCtrl);
    if (hasCapability(type, CAP_ANTI_FLICKER_AUTO))
        sendGetPowerLineMode(deviceKey, hidCtrl);
    // HDMI direction and connection state travel together under one capability.
    if (hasCapability(type, CAP_HDMI_OUTPUT)) {
        sendGetHdmiVideoDir(deviceKey, hidCtrl);
        sendGetHdmiConnectStatus(deviceKey, hidCtrl);
    }
    if (hasCapability(type, CAP_CAMERA_DIRECTION))
        sendGetUvcVideoDir(deviceKey, hidCtrl);
    if (hasCapability(type, CAP_UVC_ZOOM_PARAM))
        sendGetUvcSupportZoomParam(deviceKey, hidCtrl);
    if (hasCapability(type, CAP_ADVANCED))
        sendGetMultiSpectral(deviceKey, hidCtrl);
    if (hasCapability(type, CAP_WB_FINE_TUNE)) {
        // Supported only once the device answers the query.
        VideoDeviceManage::getInstance()->updateDeviceSupportWbFineTune(deviceKey, false);
        sendGetWbFineTune(deviceKey, hidCtrl);
    }
    // Audio, card, battery, power-on, key, network and clock requests go to every device whatever
    // its type.
    sendGetMicCur(deviceKey, hidCtrl);
    sendGetMusicMode(deviceKey);
    sendGetAudioAgcSta(deviceKey, hidCtrl);
    sendGetSdInfo(deviceKey, hidCtrl);
    sendGetSdRecordInfo(deviceKey, hidCtrl);
    sendGetSdRecordSta(deviceKey, hidCtrl);
    sendGetSdRecordSegmentDuration(deviceKey, hidCtrl);
    sendGetSdRecordSupportVideoParam(deviceKey, hidCtrl);
    sendGetBatteryLevel(deviceKey, hidCtrl);
    sendGetChargeSta(deviceKey, hidCtrl);
    sendGetAutoPowerOn(deviceKey, hidCtrl);
    // Only key 0's short-press function is asked for.
    sendGetKeyShortFunc(deviceKey, 0, hidCtrl);
    sendGetStaNetInfo(deviceKey);
    // The clock is set, not read, as part of the status round.
    sendSetRtcTime(deviceKey);
    // Light queries come last; queryLightStatus picks them by type.
    queryLightStatus(deviceKey, hidCtrl);
}

void HidConfigManage::sendGetAutoShutdownTime(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    // Senders of this shape resolve the control from the key unless one is passed, and route the
    // answer through getCallback with an empty extra parameter.
    hidCmdSendGetAutoShutdownTime(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetBatteryLevel(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    // Battery and charge-state queries can also be reached through the registry hooks installed
    // above.
    hidCmdSendGetBatteryLevel(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetChargeSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetChargeSta(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetAutoPowerOn(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetAutoPowerOn(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetPackageSn(const QString &deviceKey)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // Protocol V1 has one serial query. Later protocols ask chips 0, 1 and 2 one by one, each with
    // its own callback.
    if (getHidProtocolVersion(deviceKey) == kHidV1) {
        VXHidCmdV1Helper::hidCmdSendGetSn(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
        return;
    }
    for (LibDeviceType_e chip : {0, 1, 2})
        hidCmdSendGetSn(hidCtrl.get(), chip, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetFirmwareVer(const QString &deviceKey)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    // Both a HID control and a registry record are needed, since the record's type decides which
    // chips are asked.
    if (!hidCtrl || !device)
        return;
    if (getHidProtocolVersion(deviceKey) == kHidV1) {
        info() << "VXHidCmdV1Helper::hidCmdSendGetVer:" << deviceKey;
        // V1 answers with one request, so nothing is watched for a time-out.
        VXHidCmdV1Helper::hidCmdSendGetVer(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
        return;
    }
    info() << "sendGetFirmwareVer.deviceKey:" << deviceKey;
    const int type = device->getDeviceType();
    // The device itself answers for those two through another chip.
    const bool skipDevice = type == 221 || type == 294;
    // Chip 5 is never asked, and each request starts at attempt 0. Types 221 and 294 are the 0xDD
    // and 0x126 of storedVersionChips, whose display version also leaves chip 0 out.
    for (LibDeviceType_e chip : {0, 1, 2, 3, 4, 6}) {
        if (chip == 0 && skipDevice)
            continue;
        sendGetFirmwareVerByType(deviceKey, chip, 0);
    }
}

void HidConfigManage::resetForTests()
{
    // Clears every pending set, stops the follow-up timer, and restores the watch, grace and
    // follow-up intervals to their constants, so each test starts from a fresh state.
    pendingVerQueries_.clear();
    resetPendingKeys_.clear();
    presetModeResetKeys_.clear();
    motorPosTimer_.stop();
    motorPosTimer_.setInterval(kMotorPosFollowUpMs);
    pendingMotorPosKey_.clear();
    versionWatchMs_ = kVersionWatchMs;
    resetGraceMs_ = kResetGraceMs;
}

void HidConfigManage::sendGetFirmwareVerByType(const QString &deviceKey, LibDeviceType_e chip, int attempt)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // The request goes out first. A watch is added only for watched types that have a registry
    // record.
    hidCmdSendGetVer(hidCtrl.get(), chip, false, getCallback(deviceKey, {}), kPollCount);
    const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device || !isWatchedVersionQuery(device->getDeviceType(), chip))
        return;
    // Overwriting the attempt number is what retires an older timer: that timer finds a different
    // number and returns. E.g. attempt 0 times out, attempt 1 is sent and stored, and the next
    // timer for attempt 1 matches and sends attempt 2.
    pendingVerQueries_.insert(versionQueryKey(deviceKey, chip), attempt);
    QTimer::singleShot(versionWatchMs_, this,
                       [this, deviceKey, chip, attempt] { checkFirmwareVerTimeout(deviceKey, chip, attempt); });
}

void HidConfigManage::sendGetDeviceVer(const QString &deviceKey)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "sendGetDeviceVer.deviceKey:" << deviceKey;
    // In this file it is sent only for wireless types, from initDeviceConfig and after a
    // successful upgrade.
    hidCmdSendGetDeviceVer(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetDeviceAlias(const QString &deviceKey)
{
    info() << "[HidConfigManage] sendGetDeviceAlias: deviceKey=" << deviceKey;
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl) {
        info() << "[HidConfigManage] sendGetDeviceAlias: hidCtrl not found";
        return;
    }
    hidCmdSendGetDeviceAlias(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetDeviceFuncSta(const QString &deviceKey)
{
    // These one-line senders ask only when a control resolves; without one, nothing happens.
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendGetFuncSta(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetDeviceMode(const QString &deviceKey)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendGetDeviceMode(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetPrivacyTriggerTime(const QString &deviceKey)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendGetPrivacyTriggerTime(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetLedLightSwitch(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl,
                                            const LedIndicatorType &type)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    // Unknown maps to LED 0; any other value is sent as its HID number.
    const HidLedIndicatorType hidLed = toHidLedIndicator(type);
    const std::uint8_t ledId = hidLed == HidLedIndicatorType::Unknown ? 0 : std::uint8_t(hidLed);
    info() << "[HidConfigManage] sendGetLedLightSwitch. type:" << int(type) << "| deviceKey:" << deviceKey;
    hidCmdSendGetLightRgbSwitch(hidCtrl.get(), ledId, false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetLedLight(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl,
                                      const LedIndicatorType &type)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    // Unlike the switch query, the LED number is cast straight through with no Unknown check.
    const int hidLedId = int(toHidLedIndicator(type));
    info() << "to VXHidCmdHelper::hidCmdSendGetLightRgbBrightness,hidLedId:" << hidLedId;
    hidCmdSendGetLightRgbBrightness(hidCtrl.get(), std::uint8_t(hidLedId), false, getByteCallback(deviceKey, {}),
                                    kPollCount);
}

void HidConfigManage::sendGetLightRgbBrightness(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl,
                                                const RepairLightMode &mode)
{
    // The repair-light mode value is used as the LED number.
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    info() << "to VXHidCmdHelper::hidCmdSendGetLightRgbBrightness,hidLedId:" << int(mode) << "| mode:" << int(mode);
    hidCmdSendGetLightRgbBrightness(hidCtrl.get(), std::uint8_t(mode), false, getByteCallback(deviceKey, {}),
                                    kPollCount);
}

void HidConfigManage::sendGetLightRgbColor(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl, uchar ledId)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    // queryLightStatus asks for ledId 0 on the RGB types.
    hidCmdSendGetLightRgbColor(hidCtrl.get(), ledId, false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetLightMode(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl, uchar ledId)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetLightMode(hidCtrl.get(), ledId, false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetLightAdjustAllowSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    // Asks only when a control resolves, unlike the plain light queries above.
    if ((hidCtrl = resolveCtrl(deviceKey, hidCtrl)))
        hidCmdSendGetLightAdjustAllowSta(hidCtrl.get(), false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetLightPaletteColor(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    // Not part of queryLightStatus; only an explicit call asks for the palette colour.
    hidCmdSendGetLightPaletteColor(hidCtrl.get(), false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetLightColorType(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetLightColorType(hidCtrl.get(), false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetLightFavoriteColor(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetLightFavoriteColor(hidCtrl.get(), false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetKeyShortFunc(const QString &deviceKey, uchar keyId, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetKeyShortFunc(hidCtrl.get(), keyId, false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetMotorPos(const QString &deviceKey, const QString &presetKey, MotorType motorType)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "[HidConfigManage] sendGetMotorPos. type:" << int(motorType) << "| deviceKey:" << deviceKey;
    // presetKey rides to the reply as its extra parameter. The roll reads pass an empty one.
    hidCmdSendGetMotorPos(hidCtrl.get(), motorType, true, getCallback(deviceKey, presetKey), kPollCount);
}

void HidConfigManage::sendGetMotorPowerOnDefaultPosMode(const QString &deviceKey)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendGetMotorPowerOnDefaultPosMode(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetMotorPresetPosMode(const QString &deviceKey, MotorType motorType)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendGetMotorPresetPosMode(hidCtrl.get(), motorType, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetGimbalMode(const QString &deviceKey)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "[HidConfigManage] sendGetGimbalMode. deviceKey:" << deviceKey;
    hidCmdSendGetGimbalMode(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetFocusMode(const QString &deviceKey)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "[HidConfigManage] sendGetFocusMode deviceKey:" << deviceKey;
    hidCmdSendGetFocusMode(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetMeterMode(const QString &deviceKey)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendGetMeterMode(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetReverseSta(const QString &deviceKey, ReverseType type)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // The product id comes from the control itself, not from the registry record.
    const uint productId = hidCtrl->getPid();
    // V2 reverse devices and devices outside the old command set use the typed query. Only old
    // devices fall through to the raw report.
    if (isReverseStaV2Device(productId) || !isOldHidCmdDevice(productId)) {
        hidCmdSendGetReverseSta(hidCtrl.get(), std::uint8_t(type), false, getCallback(deviceKey, {}), kPollCount);
        return;
    }
    // The older cameras answer a prebuilt report per flip direction.
    HidRawReport report{};
    // Bytes 0 and 1 are fixed. Byte 2 is one code for Horizonal and the other for every other
    // type, Auto included.
    report[0] = 7;
    report[1] = 6;
    report[2] = type == ReverseType::Horizonal ? 51 : 53;
    hidSendOldCmd(hidCtrl.get(), report);
}

void HidConfigManage::sendGetLock(const QString &deviceKey, FilterParamKey key)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "sendGetLock.deviceKey:" << deviceKey << "| key:" << int(key);
    UsbHidCtrl *ctrl = hidCtrl.get();
    const HidCmdCallback callback = getCallback(deviceKey, {});
    // V1 and later protocols have separate helpers for the same three locks. Other keys get a
    // warning and nothing is sent.
    if (getHidProtocolVersion(deviceKey) == kHidV1) {
        switch (key) {
        case FilterParamKey::EV:
            VXHidCmdV1Helper::hidCmdSendGetEvLockSta(ctrl, false, callback, kPollCount);
            break;
        case FilterParamKey::WhiteBalance:
            VXHidCmdV1Helper::hidCmdSendGetWbLockSta(ctrl, false, callback, kPollCount);
            break;
        case FilterParamKey::Focus:
            VXHidCmdV1Helper::hidCmdSendGetFocusLockSta(ctrl, false, callback, kPollCount);
            break;
        default:
            qWarning().noquote() << "sendGetLock V1 unsupported key:" << int(key);
            return;
        }
        info() << "handleHidResponse send";
        return;
    }
    switch (key) {
    case FilterParamKey::EV:
        hidCmdSendGetEvLockSta(ctrl, false, callback, kPollCount);
        break;
    case FilterParamKey::WhiteBalance:
        hidCmdSendGetWbLockSta(ctrl, false, callback, kPollCount);
        break;
    case FilterParamKey::Focus:
        hidCmdSendGetFocusLockSta(ctrl, false, callback, kPollCount);
        break;
    default:
        qWarning().noquote() << "sendGetLock V2 unsupported key:" << int(key);
        break;
    }
}

void HidConfigManage::sendGetHdrSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetHdrSta(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetMultiSpectral(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    // Senders written this way return early when resolveCtrl leaves the control null.
    if (!(hidCtrl = resolveCtrl(deviceKey, hidCtrl)))
        return;
    info() << "to VXHidCmdHelper::hidCmdSendGetMultiSpectralFunc, device:" << deviceKey;
    hidCmdSendGetMultiSpectralFunc(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetUvcVideoDir(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    if (!(hidCtrl = resolveCtrl(deviceKey, hidCtrl)))
        return;
    info() << "to VXHidCmdHelper::hidCmdSendGetUvcVideoDir, device:" << deviceKey;
    hidCmdSendGetUvcVideoDir(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetPowerLineMode(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    if ((hidCtrl = resolveCtrl(deviceKey, hidCtrl)))
        hidCmdSendGetPowerLineMode(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetLut3dMode(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    if ((hidCtrl = resolveCtrl(deviceKey, hidCtrl)))
        hidCmdSendGetLut3dMode(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetUvcSupportZoomParam(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    if ((hidCtrl = resolveCtrl(deviceKey, hidCtrl)))
        hidCmdSendGetUvcSupportZoomParam(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetHdmiVideoDir(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    if (!(hidCtrl = resolveCtrl(deviceKey, hidCtrl)))
        return;
    info() << "to VXHidCmdHelper::hidCmdSendGetHdmiVideoDir, device:" << deviceKey;
    hidCmdSendGetHdmiVideoDir(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetHdmiConnectStatus(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    // This is the only query here that warns when no control is found.
    if (!(hidCtrl = resolveCtrl(deviceKey, hidCtrl))) {
        qWarning().noquote() << "[HidConfigManage] sendGetHdmiConnectStatus: no hid ctrl for" << deviceKey;
        return;
    }
    info() << "to VXHidCmdHelper::hidCmdSendGetHdmiConnectStatus, device:" << deviceKey;
    hidCmdSendGetHdmiConnectStatus(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetWbFineTune(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    if (!(hidCtrl = resolveCtrl(deviceKey, hidCtrl)))
        return;
    info() << "to VXHidCmdHelper::hidCmdSendGetWbFineTune, device:" << deviceKey;
    hidCmdSendGetWbFineTune(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetLowLightSwitch(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    info() << "[HidConfigManage] sendGetLowLightSwitch. deviceKey:" << deviceKey;
    hidCmdSendGetLowLightSta(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetObjectTrack(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    if (!(hidCtrl = resolveCtrl(deviceKey, hidCtrl)))
        return;
    info() << "[HidConfigManage] sendGetObjectTrack. deviceKey:" << deviceKey;
    hidCmdSendGetObjectTrack(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetObjectTrackReport(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    if (!(hidCtrl = resolveCtrl(deviceKey, hidCtrl)))
        return;
    info() << "[HidConfigManage] sendGetObjectTrackReport. deviceKey:" << deviceKey;
    hidCmdSendGetObjectTrackReport(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetGestureRecogSta(const QString &deviceKey, GestureType type)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "[HidConfigManage] sendGetGestureRecogSta. type:" << int(type) << "| deviceKey:" << deviceKey;
    hidCmdSendGetGestureRecogSta(hidCtrl.get(), std::uint8_t(type), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetDenoiseSta(const QString &deviceKey)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendGetDenoiseSta(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetMusicMode(const QString &deviceKey)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendGetMusicMode(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetMicCur(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetMicCur(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetMicMuteSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetMicMuteSta(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetAudioAgcSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetAudioAgcSta(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetAudioInputGain(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetAudioInputGain(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetWifiList(const QString &deviceKey)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendGetWifiList(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetStaNetInfo(const QString &deviceKey)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendGetStaInfo(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetSdInfo(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetSdInfo(hidCtrl.get(), kSdCardId, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetSdRecordInfo(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetSdRecordInfo(hidCtrl.get(), kSdCardId, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetSdRecordSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetSdRecordSta(hidCtrl.get(), kSdCardId, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetSdRecordRunDuration(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetSdRecordRunDuration(hidCtrl.get(), kSdCardId, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetSdRecordSegmentDuration(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetSdRecordSegmentDuration(hidCtrl.get(), kSdCardId, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendGetSdRecordSupportVideoParam(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl)
{
    hidCtrl = resolveCtrl(deviceKey, hidCtrl);
    hidCmdSendGetSdRecordSupportVideoParam(hidCtrl.get(), kSdCardId, false, getCallback(deviceKey, {}),
                                           kPollCount);
}

// --- settings --------------------------------------------------------------

void HidConfigManage::sendSetAutoShutdownTime(const QString &deviceKey, const TimeType &time)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // TimeType's value is taken as seconds; e.g. 1800 gives 30 minutes with shutdown enabled.
    const int seconds = static_cast<int>(time);
    const std::uint8_t enabled = seconds != 0 ? 1 : 0;
    // "Never" still carries a quarter of an hour.
    const std::uint16_t minutes = seconds != 0 ? std::uint8_t(seconds / 60) : 15;
    info() << "to VXHidCmdHelper::hidCmdSendSetAutoShutdown,time:" << seconds << "| min:" << minutes
           << "| enabled:" << enabled;
    hidCmdSendSetAutoShutdown(hidCtrl.get(), enabled, minutes, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetDeviceAlias(const QString &deviceKey, const QString &alias)
{
    info() << "[HidConfigManage] sendSetDeviceAlias: deviceKey=" << deviceKey << "alias=" << alias;
    // Each early return below emits a false result before anything is sent.
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl) {
        qWarning().noquote() << "[HidConfigManage] sendSetDeviceAlias: hidCtrl not found";
        emit sigSetDeviceAliasResult(deviceKey, false);
        return;
    }
    // The length travels in one byte; the rename dialog waits for a result.
    if (alias.toUtf8().size() > 255) {
        // For example, 100 CJK characters take 300 UTF-8 bytes and are refused here.
        qWarning().noquote() << "[HidConfigManage] sendSetDeviceAlias: alias too long, bytes:"
                             << alias.toUtf8().size();
        emit sigSetDeviceAliasResult(deviceKey, false);
        return;
    }
    hidCmdSendSetDeviceAlias(hidCtrl.get(), alias, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetDeviceDenoiseSta(const QString &deviceKey, const bool isChecked)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetDenoiseSta,isChecked:" << isChecked;
    hidCmdSendSetDenoiseSta(hidCtrl.get(), isChecked ? 1 : 0, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetDeviceMode(const QString &deviceKey, const DeviceMode mode)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetDeviceMode,deviceMode:" << int(mode);
    hidCmdSendSetDeviceMode(hidCtrl.get(), std::uint8_t(mode), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetFocusMode(const QString &deviceKey, const FocusMode &mode, const SquareInfo &square)
{
    // Focus and metering share one sender; the flag picks the command and the log text.
    sendSetFocusArea(deviceKey, false, mode, square);
}

void HidConfigManage::sendSetMeterMode(const QString &deviceKey, const FocusMode &mode, const SquareInfo &square)
{
    sendSetFocusArea(deviceKey, true, mode, square);
}

void HidConfigManage::sendSetFocusArea(const QString &deviceKey, bool metering, const FocusMode &mode,
                                       const SquareInfo &square)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // Any mode other than UserArea sends the square as given, even an empty one.
    SquareInfo sent = square;
    // A user area without a region would leave the device without one.
    if (mode == FocusMode::UserArea && square == SquareInfo{}) {
        qWarning().noquote() << (metering ? "[HidConfigManage] sendSetMeterMode: User mode with empty square, "
                                            "fallback to full-frame:"
                                          : "[HidConfigManage] sendSetFocusMode: User mode with empty square, "
                                            "fallback to full-frame:")
                             << deviceKey;
        // The full frame is the square from 0,0 with both sides 255.
        sent = SquareInfo{0, 0, 255, 255};
    }
    if (metering) {
        info() << "to VXHidCmdHelper::hidCmdSendSetMeterMode,mode:" << int(mode) << "| square x=" << sent.x
               << "y=" << sent.y << "w=" << sent.w << "h=" << sent.h;
        hidCmdSendSetMeterMode(hidCtrl.get(), std::uint8_t(mode), sent, false, getCallback(deviceKey, {}),
                               kPollCount);
    } else {
        info() << "[HidConfigManage] sendSetFocusMode deviceKey:" << deviceKey << "mode:" << int(mode)
               << "| square: x=" << sent.x << "y=" << sent.y << "w=" << sent.w << "h=" << sent.h;
        hidCmdSendSetFocusMode(hidCtrl.get(), std::uint8_t(mode), sent, false, getCallback(deviceKey, {}),
                               kPollCount);
    }
}

void HidConfigManage::sendSetGestureRecogSta(const QString &deviceKey, const GestureType type, uchar enable)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetGestureRecogSta,gestureType" << int(type) << "| enable:" << enable;
    hidCmdSendSetGestureRecogSta(hidCtrl.get(), std::uint8_t(type), enable, false, getCallback(deviceKey, {}),
                                 kPollCount);
}

void HidConfigManage::sendSetGimbalMode(const QString &deviceKey, int mode)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetGimbalMode,mode:" << mode;
    hidCmdSendSetGimbalMode(hidCtrl.get(), std::uint8_t(mode), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetHdmiVideoDir(const QString &deviceKey, uchar dir)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetHdmiVideoDir,dir:" << dir;
    hidCmdSendSetHdmiVideoDir(hidCtrl.get(), dir, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetUvcVideoDir(const QString &deviceKey, uchar dir)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetUvcVideoDir,dir:" << dir;
    hidCmdSendSetUvcVideoDir(hidCtrl.get(), dir, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetImageHdrSwitch(const QString &deviceKey, bool isOpen)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetHdrSta,isOpen:" << isOpen;
    // Boolean switches throughout this file are sent as 1 or 0.
    hidCmdSendSetHdrSta(hidCtrl.get(), isOpen ? 1 : 0, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetIsPowerOnWhenUsbConnect(const QString &deviceKey, bool isOpen)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetAutoPowerOn,isOpen:" << isOpen;
    hidCmdSendSetAutoPowerOn(hidCtrl.get(), isOpen ? 1 : 0, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetLowLightSwitch(const QString &deviceKey, bool isOpen)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetLowLightSta,isOpen:" << isOpen;
    hidCmdSendSetLowLightSta(hidCtrl.get(), isOpen ? 1 : 0, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetLut3dMode(const QString &deviceKey, uchar mode)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetLut3dMode,mode:" << mode;
    hidCmdSendSetLut3dMode(hidCtrl.get(), mode, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetMultiSpectral(const QString &deviceKey, uchar enable)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetMultiSpectralFunc,enable:" << enable;
    hidCmdSendSetMultiSpectralFunc(hidCtrl.get(), enable, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetLedLight(const QString &deviceKey, const LedIndicatorType &type, uchar val)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    const int hidLedId = int(toHidLedIndicator(type));
    info() << "to VXHidCmdHelper::hidCmdSendSetLightRgbBrightness,hidLedId:" << hidLedId << "| val:" << val;
    hidCmdSendSetLightRgbBrightness(hidCtrl.get(), std::uint8_t(hidLedId), val, false,
                                    getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetLedLightSwitch(const QString &deviceKey, const LedIndicatorType &type, bool open)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    const HidLedIndicatorType hidLed = toHidLedIndicator(type);
    // E.g. opening the ambient LED sends 1,1,1; opening the fill light sends 1,0,0; closing either
    // sends 0,0,0.
    const std::uint8_t on = open ? 1 : 0;
    // The fill light takes only its first switch byte.
    const std::uint8_t colours = hidLed == HidLedIndicatorType::FillLight ? 0 : on;
    info() << "to VXHidCmdHelper::hidCmdSendSetLightRgbSwitch,hidLedId:" << int(hidLed) << "| open:" << on
           << "| redSwitch:" << on << "| greenSwitch:" << colours << "| blueSwitch:" << colours;
    hidCmdSendSetLightRgbSwitch(hidCtrl.get(), std::uint8_t(hidLed), on, colours, colours, false,
                                getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetLightBreathingSwitch(const QString &deviceKey, bool enabled)
{
    // Effect code 2 on the ambient LED; the power-on effect below uses 3.
    sendSetLightEffectSwitch(deviceKey, 2, enabled, "breathing");
}

void HidConfigManage::sendSetLightPowerOnEffectSwitch(const QString &deviceKey, bool enabled)
{
    sendSetLightEffectSwitch(deviceKey, 3, enabled, "powerOnEffect");
}

void HidConfigManage::sendSetLightEffectSwitch(const QString &deviceKey, std::uint8_t effect, bool enabled,
                                               const char *what)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    const auto ambient = std::uint8_t(HidLedIndicatorType::Ambient);
    // The red byte always names the effect, while green and blue carry it only when enabled:
    // breathing on sends 2,2,2 and off sends 2,0,0.
    const std::uint8_t value = enabled ? effect : 0;
    info() << QStringLiteral("to VXHidCmdHelper::hidCmdSendSetLightRgbSwitch(%1),hidLedId:").arg(QLatin1String(what))
           << ambient << "| enabled:" << enabled;
    hidCmdSendSetLightRgbSwitch(hidCtrl.get(), ambient, effect, value, value, false, getByteCallback(deviceKey, {}),
                                kPollCount);
}

void HidConfigManage::sendSetLightBrightness(const QString &deviceKey, const RepairLightMode &mode, uchar brightness)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "sendSetLightBrightness, hidLedId:" << int(mode) << "| brightness:" << brightness;
    // The mode value is used as the LED number, as in the brightness query.
    hidCmdSendSetLightRgbBrightness(hidCtrl.get(), std::uint8_t(mode), brightness, false,
                                    getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetLightColorType(const QString &deviceKey, const LightColorType &type)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "sendSetLightColorType, type:" << int(type);
    hidCmdSendSetLightColorType(hidCtrl.get(), std::uint8_t(type), false, getByteCallback(deviceKey, {}),
                                kPollCount);
}

void HidConfigManage::sendSetLightMode(const QString &deviceKey, const LightId &lightId, const RepairLightMode &mode)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetLightMode, ledId:" << int(lightId) << "| mode:" << int(mode);
    hidCmdSendSetLightMode(hidCtrl.get(), std::uint8_t(lightId), std::uint8_t(mode), false,
                           getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetLightPaletteColor(const QString &deviceKey, ushort h, uchar s, uchar l)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "sendSetLightPaletteColor, H:" << h << "| S:" << s << "| L:" << l;
    // H travels as 16 bits and S and L as one byte each, unchanged.
    hidCmdSendSetLightPaletteColor(hidCtrl.get(), h, s, l, false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSaveLightFavoriteColor(const QString &deviceKey, ushort h, uchar s, uchar l)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "sendSaveLightFavoriteColor, H:" << h << "| S:" << s << "| L:" << l;
    // Save and delete below both name the colour by the same three values.
    hidCmdSendSetLightFavoriteColorSave(hidCtrl.get(), h, s, l, false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendDeleteLightFavoriteColor(const QString &deviceKey, ushort h, uchar s, uchar l)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "sendDeleteLightFavoriteColor, H:" << h << "| S:" << s << "| L:" << l;
    hidCmdSendSetLightFavoriteColorDel(hidCtrl.get(), h, s, l, false, getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetLightRgbColor(const QString &deviceKey, const LightId &lightId, const LightColor &color)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    RgbColor rgb;
    const auto &colours = lightColorRgbMap();
    // A colour missing from the table sends a default-constructed RgbColor.
    if (const auto it = colours.find(color); it != colours.end())
        rgb = it->second;
    info() << "sendSetLightRgbColor, ledId:" << int(lightId) << "| color:" << int(color) << "| RGB:" << rgb.r
           << rgb.g << rgb.b;
    hidCmdSendSetLightRgbColor(hidCtrl.get(), std::uint8_t(lightId), rgb.r, rgb.g, rgb.b, false,
                               getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetLightRgbColorRaw(const QString &deviceKey, const LightId &lightId, uchar r, uchar g,
                                              uchar b)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "sendSetLightRgbColorRaw, ledId:" << int(lightId) << "| RGB:" << r << g << b;
    // The raw bytes bypass the preset table.
    hidCmdSendSetLightRgbColor(hidCtrl.get(), std::uint8_t(lightId), r, g, b, false, getByteCallback(deviceKey, {}),
                               kPollCount);
}

void HidConfigManage::sendSetLock(const QString &deviceKey, const FilterParamKey &key, bool isLock, long value)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "sendSetLock.deviceKey:" << deviceKey << "| key:" << int(key) << "| isLock:" << isLock;
    UsbHidCtrl *ctrl = hidCtrl.get();
    const HidCmdCallback callback = getCallback(deviceKey, {});
    const std::uint8_t lock = isLock ? 1 : 0;
    // V1 lock commands take only the lock byte, so value is ignored there. In later protocols only
    // the EV lock carries it, as a uint32.
    if (getHidProtocolVersion(deviceKey) == kHidV1) {
        switch (key) {
        case FilterParamKey::EV:
            VXHidCmdV1Helper::hidCmdSendSetEvLockSta(ctrl, lock, false, callback, kPollCount);
            break;
        case FilterParamKey::WhiteBalance:
            VXHidCmdV1Helper::hidCmdSendSetWbLockSta(ctrl, lock, false, callback, kPollCount);
            break;
        case FilterParamKey::Focus:
            VXHidCmdV1Helper::hidCmdSendSetFocusLockSta(ctrl, lock, false, callback, kPollCount);
            break;
        default:
            qWarning().noquote() << "sendSetLock V1 unsupported key:" << int(key);
            break;
        }
        return;
    }
    switch (key) {
    case FilterParamKey::EV:
        hidCmdSendSetEvLockSta(ctrl, lock, std::uint32_t(value), false, callback, kPollCount);
        break;
    case FilterParamKey::WhiteBalance:
        hidCmdSendSetWbLockSta(ctrl, lock, false, callback, kPollCount);
        break;
    case FilterParamKey::Focus:
        hidCmdSendSetFocusLockSta(ctrl, lock, false, callback, kPollCount);
        break;
    default:
        qWarning().noquote() << "sendSetLock V2 unsupported key:" << int(key);
        break;
    }
}

void HidConfigManage::sendSetMicDecibelsLevel(const QString &deviceKey, signed char level)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetAudioInputGain,level:" << int(level);
    hidCmdSendSetAudioInputGain(hidCtrl.get(), level, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetMicIsAgc(const QString &deviceKey, bool isAgc)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetAudioAgcSta,isAgc:" << isAgc;
    hidCmdSendSetAudioAgcSta(hidCtrl.get(), isAgc ? 1 : 0, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetMicIsMute(const QString &deviceKey, bool isMute)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetMicMuteSta,isMute:" << isMute;
    hidCmdSendSetMicMuteSta(hidCtrl.get(), isMute ? 1 : 0, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetMicSwitch(const QString &deviceKey, const DeviceMicType &micType)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // The switch command: the mute command would take the type for a mute
    // state.
    info() << "to VXHidCmdHelper::hidCmdSendSetMicSwitch,micType:" << int(micType);
    hidCmdSendSetMicSwitch(hidCtrl.get(), std::uint8_t(micType), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetMusicMode(const QString &deviceKey, const MusicMode &mode)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    // MusicMode::None is never sent to the device.
    if (!hidCtrl || mode == MusicMode::None)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetMusicMode,mode:" << int(mode);
    hidCmdSendSetMusicMode(hidCtrl.get(), std::uint8_t(mode), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetMotorPos(const QString &deviceKey, const MotorType motorType, float toPos)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "[HidConfigManage] sendSetMotorPos. type:" << int(motorType) << "| toPos:" << toPos
           << "| deviceKey:" << deviceKey;
    hidCmdSendSetMotorPos(hidCtrl.get(), motorType, toPos, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetMotorRelativePos(const QString &deviceKey, const MotorType motorType, float toPos)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "HidConfigManage sendSetMotorRelativePos.type:" << int(motorType) << "| toPos:" << toPos;
    hidCmdSendSetMotorRelativePos(hidCtrl.get(), motorType, toPos, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetMotorAxisValue(const QString &deviceKey, const MotorType motorType, float value)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendSetMotorAxisValue(hidCtrl.get(), motorType, value, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetMotorRunning(const QString &deviceKey, const float yaw, const float pitch,
                                          const float roll)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "VXHidCmdHelper::hidCmdSendSetMotorRunning.yawPos:" << yaw << "| pitchPos:" << pitch
           << "| rollPos:" << roll;
    hidCmdSendSetMotorRunning(hidCtrl.get(), yaw, pitch, roll, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetMotorDefaultPos(const QString &deviceKey)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetMotorDefaultPos,deviceKey:" << deviceKey;
    hidCmdSendSetMotorDefaultPos(hidCtrl.get(), false, getCallback(deviceKey, {}), kPollCount);
    // The power-on default mode is queried again right after the set, on the same control and in
    // this order.
    sendGetMotorPowerOnDefaultPosMode(deviceKey);
}

void HidConfigManage::sendSetMotorPowerOnDefaultPosMode(const QString &deviceKey, const DefaultPosMode mode)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetMotorPowerOnDefaultPosMode,DefaultPosMode:" << int(mode);
    hidCmdSendSetMotorPowerOnDefaultPosMode(hidCtrl.get(), std::uint8_t(mode), false, getCallback(deviceKey, {}),
                                            kPollCount);
}

void HidConfigManage::sendSetMotorPresetPos(const QString &deviceKey, uchar index)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    hidCmdSendSetMotorPresetPos(hidCtrl.get(), index, false, getCallback(deviceKey, {}), kPollCount);
    // Re-reads the power-on default mode, as sendSetMotorDefaultPos does.
    sendGetMotorPowerOnDefaultPosMode(deviceKey);
}

void HidConfigManage::sendSetMotorPresetPosMode(const QString &deviceKey, uchar mode, MotorType motorType)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    hidCmdSendSetMotorPresetPosMode(hidCtrl.get(), motorType, mode, false, getCallback(deviceKey, {}), kPollCount);
    // Re-reads the preset mode of the same motor after setting it.
    sendGetMotorPresetPosMode(deviceKey, motorType);
}

void HidConfigManage::sendSetObjectTrack(const QString &deviceKey, int mode, uchar b, float x, float y, float w,
                                         float h, float e)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetObjectTrack,mode:" << mode << "| x:" << x << "| y:" << y
           << "| w:" << w << "| h:" << h;
    hidCmdSendSetObjectTrack(hidCtrl.get(), std::uint8_t(mode), b, x, y, w, h, e, false, getCallback(deviceKey, {}),
                             kPollCount);
}

void HidConfigManage::sendSetObjectTrackReport(const QString &deviceKey, bool enable)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetObjectTrackReport,enable:" << enable;
    hidCmdSendSetObjectTrackReport(hidCtrl.get(), enable ? 1 : 0, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetPowerLineMode(const QString &deviceKey, bool isAutoMode)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // The device counts automatic as 0.
    const std::uint8_t mode = isAutoMode ? 0 : 1;
    info() << "to VXHidCmdHelper::hidCmdSendSetPowerLineMode, isAutoMode:" << isAutoMode << ", mode:" << mode;
    hidCmdSendSetPowerLineMode(hidCtrl.get(), mode, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetPrivacyTriggerTime(const QString &deviceKey, const TimeType &time)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetPrivacyTriggerTime,privacyTime:" << int(time);
    // The time is sent as its raw value, unlike the auto-shutdown sender, which divides by 60.
    hidCmdSendSetPrivacyTriggerTime(hidCtrl.get(), std::uint32_t(time), false, getCallback(deviceKey, {}),
                                    kPollCount);
}

void HidConfigManage::sendSetReverseSta(const QString &deviceKey, const ReverseType &reverseType, uchar sta)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // V2 reverse devices flip through the UVC roll control instead of HID. The record's device
    // index is read and written, and sigGetReverseSta is emitted at once with the requested state,
    // since no HID reply comes for it.
    if (isReverseStaV2Device(hidCtrl->getPid())) {
        const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
        if (!device)
            return;
        const std::uint32_t index = device->getDeviceIndex();
        int current = 0;
        // current starts at 0, which rollForReverse also uses for a roll that is not flip bits.
        usbGetUvcRoll(index, &current);
        usbSetUvcRoll(index, rollForReverse(reverseType, sta, current));
        emit sigGetReverseSta(reverseType, sta != 0);
        return;
    }
    info() << "VXHidCmdHelper::hidCmdSendSetReverseSta,reverseType:" << int(reverseType) << "| sta:" << sta;
    hidCmdSendSetReverseSta(hidCtrl.get(), std::uint8_t(reverseType), sta, false, getCallback(deviceKey, {}),
                            kPollCount);
}

void HidConfigManage::sendSetRtcTime(const QString &deviceKey)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // The computer's current time, formatted by currentRtcTimeString.
    const QString time = currentRtcTimeString();
    info() << "to VXHidCmdHelper::hidCmdSendSetRtcTime,time:" << time;
    hidCmdSendSetRtcTime(hidCtrl.get(), time, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetSdRecordSegmentDuration(const QString &deviceKey, const TimeType &duration)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetSdRecordMaxDuration,duration:" << int(duration);
    // The duration is cast to the command's 16-bit field.
    hidCmdSendSetSdRecordMaxDuration(hidCtrl.get(), kSdCardId, std::uint16_t(duration), false,
                                     getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetSdcardFormat(const QString &deviceKey)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetSdFormat,deviceKey:" << deviceKey;
    hidCmdSendSetSdFormat(hidCtrl.get(), kSdCardId, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetSdcardRecordParam(const QString &deviceKey, int videoFormat, int videoBitrate,
                                               int videoWidth, int videoHeight, int videoFps, int audioFormat,
                                               int audioBitrate, int audioChannel)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // Each int is narrowed to its field width; e.g. 1920x1080 fits the 16-bit size fields and 30
    // fps fits the 8-bit rate.
    SdRecordParam param;
    param.audioFormat = std::uint8_t(audioFormat);
    param.audioChannel = std::uint8_t(audioChannel);
    param.audioBitrate = std::uint32_t(audioBitrate);
    param.videoWidth = std::uint16_t(videoWidth);
    param.videoHeight = std::uint16_t(videoHeight);
    param.videoBitrate = std::uint32_t(videoBitrate);
    param.videoFps = std::uint8_t(videoFps);
    param.videoFormat = std::uint8_t(videoFormat);
    info() << "to VXHidCmdHelper::hidCmdSendSetSdRecordInfo,videoFps:" << videoFps << "| videoWidth:" << videoWidth
           << "| videoHeight:" << videoHeight;
    hidCmdSendSetSdRecordInfo(hidCtrl.get(), kSdCardId, param, false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetSdcardRecordStatus(const QString &deviceKey, const RecordSta &sta)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetSdRecordSta,sta:" << int(sta);
    // Any state other than NotRecording is sent as 1.
    hidCmdSendSetSdRecordSta(hidCtrl.get(), kSdCardId, sta != RecordSta::NotRecording ? 1 : 0, false,
                             getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetSingleClickOfPower(const QString &deviceKey, const SingleClickKeyType &keyType,
                                                const SingleClickFunType &funType)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    info() << "to VXHidCmdHelper::hidCmdSendSetKeyShortFunc,keyTypeId:" << int(keyType) << "| funType:"
           << int(funType);
    // The key and function types travel as one byte each, with the byte callback.
    hidCmdSendSetKeyShortFunc(hidCtrl.get(), std::uint8_t(keyType), std::uint8_t(funType), false,
                              getByteCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetWbFineTune(const QString &deviceKey, int uiVal)
{
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    // The UI's -50..50 becomes the device's 0..100: e.g. -20 sends 30, and 80 is clamped to 50 and
    // sends 100.
    const int protoVal = std::clamp(uiVal, -50, 50) + 50;
    info() << "to VXHidCmdHelper::hidCmdSendSetWbFineTune, uiVal:" << uiVal << "protoVal:" << protoVal;
    hidCmdSendSetWbFineTune(hidCtrl.get(), std::uint8_t(protoVal), false, getCallback(deviceKey, {}), kPollCount);
}

void HidConfigManage::sendSetUnionRemote(const QString &deviceKey)
{
    if (const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey))
        hidCmdSendSetUnionRemote(hidCtrl.get(), 1, false, {}, kPollCount);
}

// --- the fill light's stored state -----------------------------------------

template <typename Change>
void HidConfigManage::editFillLightConfig(const QString &deviceKey, Change change)
{
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    const auto device = registry->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // A missing control config or fill-light config starts from defaults. A change that returns
    // false leaves the record untouched.
    DeviceCtrlConfig config = device->getDeviceCtrlConfig().value_or(DeviceCtrlConfig{});
    FillLightConfig fillLight = config.fillLightConfig.value_or(FillLightConfig{});
    if (!change(fillLight))
        return;
    config.fillLightConfig = fillLight;
    // Stored and announced also when nothing changed, so the pages refresh
    // after every reply.
    registry->updateDeviceCtrlConfig(deviceKey, config);
}

void HidConfigManage::setFillLightSwitchConfig(const QString &deviceKey, const HidLedIndicatorType &light, bool on)
{
    editFillLightConfig(deviceKey, [&](FillLightConfig &config) {
        // Only the ambient and fill-light switches are stored; any other LED is rejected and
        // nothing is written.
        if (light == HidLedIndicatorType::Ambient)
            config.ambientEnabled = on;
        else if (light == HidLedIndicatorType::FillLight)
            config.enabled = on;
        else
            return false;
        info() << "fillLightConfig.enabled:" << on << " | ambientEnabled:" << on;
        return true;
    });
}

void HidConfigManage::setFillLightModeConfig(const QString &deviceKey, const RepairLightMode &mode)
{
    editFillLightConfig(deviceKey, [&](FillLightConfig &config) {
        config.lightMode = quint8(mode);
        // Choosing White also overwrites the stored ambient colour index.
        if (mode == RepairLightMode::White)
            config.ambientColor = 9;
        return true;
    });
}

void HidConfigManage::setFillLightBrightnessConfig(const QString &deviceKey, int brightness)
{
    editFillLightConfig(deviceKey, [&](FillLightConfig &config) {
        config.brightness = quint8(brightness);
        return true;
    });
}

void HidConfigManage::setFillLightLimitBrightnessConfig(const QString &deviceKey, int limitBrightness)
{
    editFillLightConfig(deviceKey, [&](FillLightConfig &config) {
        // queryLightStatus also sets this to 100 before querying some lights.
        config.limitBrightness = quint8(limitBrightness);
        return true;
    });
}

void HidConfigManage::setFillLightColorTypeConfig(const QString &deviceKey, const LightColorType &type)
{
    editFillLightConfig(deviceKey, [&](FillLightConfig &config) {
        config.colorType = type;
        info() << "setFillLightColorTypeConfig - colorType:" << int(type);
        return true;
    });
}

void HidConfigManage::setFillLightBreathingConfig(const QString &deviceKey, bool enabled)
{
    editFillLightConfig(deviceKey, [&](FillLightConfig &config) {
        config.breathingEnabled = enabled;
        info() << "setFillLightBreathingConfig - breathingEnabled:" << enabled;
        return true;
    });
}

void HidConfigManage::setFillLightPowerOnEffectConfig(const QString &deviceKey, bool enabled)
{
    editFillLightConfig(deviceKey, [&](FillLightConfig &config) {
        config.powerOnEffectEnabled = enabled;
        info() << "setFillLightPowerOnEffectConfig - powerOnEffectEnabled:" << enabled;
        return true;
    });
}

void HidConfigManage::setFillLightPaletteColorConfig(const QString &deviceKey, ushort h, uchar s, uchar l)
{
    editFillLightConfig(deviceKey, [&](FillLightConfig &config) {
        config.paletteHsl = hslText(h, s, l);
        // The HSL parts are clamped to 360, 100 and 100 and scaled to fractions. For example, 120,
        // 100, 50 becomes fromHslF(0.333, 1, 0.5), stored as "#00ff00".
        const QColor colour = QColor::fromHslF(std::min<int>(h, 360) / 360.0f, std::min<int>(s, 100) / 100.0f,
                                               std::min<int>(l, 100) / 100.0f);
        config.rgbColor = colour.name();
        // A palette colour is never one of the presets.
        config.ambientColor = quint8(LightColor::Unknown);
        info() << "setFillLightPaletteColorConfig - HSL:" << h << s << l << "| rgb:" << config.rgbColor;
        return true;
    });
}

void HidConfigManage::setFillLightRgbColorConfig(const QString &deviceKey, uchar r, uchar g, uchar b)
{
    editFillLightConfig(deviceKey, [&](FillLightConfig &config) {
        info() << "setFillLightRgbColorConfig - Input RGB:" << r << g << b;
        config.ambientColor = quint8(LightColor::Unknown);
        // The first table entry with exactly these bytes gives the preset index; no match leaves
        // Unknown.
        for (const auto &[color, rgb] : lightColorRgbMap()) {
            if (rgb == RgbColor{r, g, b}) {
                config.ambientColor = quint8(color);
                info() << "setFillLightRgbColorConfig - Matched! ambientColor=" << int(color);
                break;
            }
        }
        config.rgbColor = QColor(r, g, b).name();
        // The palette text is cleared so the record holds no HSL value beside an RGB colour.
        config.paletteHsl.clear();
        return true;
    });
}

void HidConfigManage::setFillLightFavoriteColorsConfig(const QString &deviceKey, const QList<HidHslColor> &colors)
{
    editFillLightConfig(deviceKey, [&](FillLightConfig &config) {
        QStringList texts;
        for (const HidHslColor &colour : colors)
            texts.append(hslText(colour.hue, colour.saturation, colour.lightness));
        // The whole list is replaced; an empty list clears the favourites.
        config.favoriteHslColors = texts;
        info() << "setFillLightFavoriteColorsConfig - colors:" << texts;
        return true;
    });
}
