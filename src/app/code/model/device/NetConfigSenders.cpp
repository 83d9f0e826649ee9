// The setting and query commands of NetConfigManage: each resolves the
// camera, logs what it sends and posts one request on the camera's queue.

#include "NetConfigManage.h"

#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/net_device/net_cmd_class/VXNetCmdHelper.h"

#include <QDebug>

namespace {

// Minutes sent with a disabled automatic power-off.
constexpr int kPowerOffMinutesWhenNever = 15;

QDebug info()
{
    return qInfo().noquote();
}

} // namespace

// --- senders by device key -----------------------------------------------------

void NetConfigManage::sendGetDeviceAlias(const QString &deviceKey)
{
    info() << "[NetConfigManage] sendGetDeviceAlias: deviceKey=" << deviceKey;
    // A key with no camera is logged as a warning, unlike most senders here, which return
    // silently.
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net) {
        qWarning().noquote() << "[NetConfigManage] sendGetDeviceAlias: netDevice not found";
        return;
    }
    info() << "[NetConfigManage] sendGetDeviceAlias: calling VXNetCmdHelper::getDeviceAlias";
    VXNetCmdHelper::getDeviceAlias(net);
}

void NetConfigManage::sendGetMotorPowerOnDefaultPosMode(const QString &deviceKey)
{
    // A key with no camera sends nothing and logs nothing.
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "[NetConfigManage] sendGetMotorPowerOnDefaultPosMode:" << deviceKey;
    VXNetCmdHelper::getMotorPoweronDefaultPosMode(net);
}

void NetConfigManage::sendGetStaNetInfo(const QString &deviceKey) const
{
    // This camera is resolved through netDeviceByRecordIndex with true, not by key lookup; a null
    // result sends nothing.
    if (const std::shared_ptr<VXNetDevice> net = netDeviceByRecordIndex(deviceKey, true))
        VXNetCmdHelper::getStaNetInfo(net);
}

void NetConfigManage::sendGetSdcardInfo(const QString &deviceKey)
{
    // Resolved like the station query but with false; the card id is fixed, as in the query by
    // camera.
    if (const std::shared_ptr<VXNetDevice> net = netDeviceByRecordIndex(deviceKey, false))
        VXNetCmdHelper::getSdcardInfo(net, kSdCardId);
}

// The preset key is ignored; the reply stores the angle with an empty preset key.
void NetConfigManage::sendGetMotorPosition(const QString &deviceKey, const QString & /*presetPosKey*/,
                                           MotorType type)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    const int state = net->getState();
    // The query is only posted when getState() is 3 or 6; in any other state nothing is sent and
    // nothing is logged.
    if (state == 3 || state == 6)
        VXNetCmdHelper::getMotorPosition(net, int(type));
}

void NetConfigManage::sendGetRistPushSupportParam(const QString &deviceKey)
{
    if (const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey))
        VXNetCmdHelper::getRistPushSupportParam(net);
}

void NetConfigManage::sendSetAudioMode(const QString &deviceKey, const MusicMode &mode)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setAudioMode,modeId:" << int(mode);
    // The mode goes over the wire as its integer value; the reply asks the camera for the mode
    // again.
    VXNetCmdHelper::setAudioMode(net, int(mode));
}

void NetConfigManage::sendSetAutoShutdownTime(const QString &deviceKey, const TimeType &time)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    // The time is taken as seconds, where 0 means the camera never switches itself off.
    const unsigned seconds = unsigned(time);
    const bool enabled = seconds != 0;
    // Seconds are cut down to whole minutes, so 1800 sends 30 and 90 sends 1; a disabled time
    // sends 15 minutes with the flag 0.
    const int minutes = enabled ? int(seconds / 60) : kPowerOffMinutesWhenNever;
    info() << "to VXNetCmdHelper::setAutoShutdownTime,autoShutdownTime:" << seconds << "| min:" << seconds / 60
           << "| enabled:" << enabled;
    // The flag goes first and the minutes second; the reply handler then asks for the time again.
    VXNetCmdHelper::setAutoShutdownTime(net, enabled ? 1 : 0, minutes);
}

void NetConfigManage::sendSetDeviceAlias(const QString &deviceKey, const QString &alias)
{
    // The alias is sent as given; nothing here checks its length or content.
    info() << "[NetConfigManage] sendSetDeviceAlias: deviceKey=" << deviceKey << "alias=" << alias;
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net) {
        qWarning().noquote() << "[NetConfigManage] sendSetDeviceAlias: netDevice not found";
        return;
    }
    info() << "[NetConfigManage] sendSetDeviceAlias: calling VXNetCmdHelper::setDeviceAlias";
    VXNetCmdHelper::setDeviceAlias(net, alias);
}

void NetConfigManage::sendSetDeviceMode(const QString &deviceKey, const DeviceMode &mode)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setDeviceMode，deviceModeId:" << int(mode);
    // The reply to this set asks the camera for its mode again before anything is stored.
    VXNetCmdHelper::setDeviceMode(net, int(mode));
}

void NetConfigManage::sendSetGestureRecogSta(const QString &deviceKey, GestureType type, bool isOpen)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "VXNetCmdHelper::setGestureRecognition.gestureType:" << int(type) << "| isOpen:" << isOpen;
    // Whichever gesture is set, the reply only asks about the palm gesture.
    VXNetCmdHelper::setGestureRecognition(net, int(type), isOpen ? 1 : 0);
}

void NetConfigManage::sendSetImageFlipSwitch(const QString &deviceKey, const ReverseType &type, uchar value)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    // The command carries all three switches, so the two that are not changed are filled from the
    // stored config; a missing device or config sends nothing.
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    const std::optional<DeviceCtrlConfig> config = device ? device->getDeviceCtrlConfig() : std::nullopt;
    if (!config)
        return;
    ReqImageFlipSwitchDto flips;
    flips.isAutoFlipOpen = config->isAutoRotateWhenUpDown ? 1 : 0;
    flips.isHorizontalFlipOpen = config->isHorizontalFlip ? 1 : 0;
    flips.isVerticalFlipOpen = config->isVerticalFlip ? 1 : 0;
    // Only the switch named by the type is replaced with the new value.
    switch (type) {
    case ReverseType::Horizonal:
        // The value is written as given and not reduced to 0 or 1.
        flips.isHorizontalFlipOpen = value;
        break;
    case ReverseType::Vertical:
        flips.isVerticalFlipOpen = value;
        break;
    case ReverseType::Auto:
        flips.isAutoFlipOpen = value;
        break;
    default:
        // Any other reverse type has no switch in this command, so nothing is sent.
        qWarning().noquote() << "sendSetImageFlipSwitch: no flip of the network device for reverse type"
                             << int(type);
        return;
    }
    info() << "to VXNetCmdHelper::setImageFlipSwitch,isAutoFlipOpen_:" << flips.isAutoFlipOpen
           << "| isHorizontalFlipOpen_:" << flips.isHorizontalFlipOpen
           << "| isVerticalFlipOpen_:" << flips.isVerticalFlipOpen;
    VXNetCmdHelper::setImageFlipSwitch(net, flips);
}

void NetConfigManage::sendSetImageHdrSwitch(const QString &deviceKey, bool isOpen)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setImageHdrSwitch,isOpen:" << isOpen;
    // The switch is sent as 1 or 0; the reply handler asks for it again.
    VXNetCmdHelper::setImageHdrSwitch(net, isOpen ? 1 : 0);
}

void NetConfigManage::sendSetIsPowerOnWhenUsbConnect(const QString &deviceKey, bool isOpen)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setUsbAutoPowerOnEnable,isOpen:" << isOpen;
    VXNetCmdHelper::setUsbAutoPowerOnEnable(net, isOpen ? 1 : 0);
}

void NetConfigManage::sendSetLedLight(const QString &deviceKey, const LedIndicatorType &type, uchar val)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setLedLightBrightness,typeId:" << int(type) << "| val:" << int(val);
    // Brightness is sent as an integer; the reply asks for the brightness of the type the camera
    // gives back.
    VXNetCmdHelper::setLedLightBrightness(net, int(type), int(val));
}

void NetConfigManage::sendSetMeterMode(const QString &deviceKey, const FocusMode &mode, const SquareInfo &square)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "VXNetCmdHelper::setImageMeterMode.mode:" << int(mode);
    // The mode and square are passed as they are; the reply leads to a fresh meter mode query.
    VXNetCmdHelper::setImageMeterMode(net, mode, square);
}

void NetConfigManage::sendSetMicDecibelsLevel(const QString &deviceKey, int level)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setAudioGain,level:" << level;
    // The level is always set on the microphone gain type, the same one the gain query asks about.
    VXNetCmdHelper::setAudioGain(net, kMicGainType, level);
}

void NetConfigManage::sendSetMicIsAgc(const QString &deviceKey, bool isAgc)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setAgcEnableSta,isAgc:" << isAgc;
    VXNetCmdHelper::setAgcEnableSta(net, isAgc ? 1 : 0);
}

void NetConfigManage::sendSetMicIsMute(const QString &deviceKey, bool isMute)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    // The mute command needs the mic type the camera reported; when it is not yet known, nothing
    // is sent and nothing is logged.
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    const std::optional<DeviceMicInfo> mic = device ? device->getDeviceMicInfo() : std::nullopt;
    const std::optional<DeviceMicType> micType = mic ? mic->getDeviceMicType() : std::nullopt;
    if (!micType)
        return;
    info() << "to VXNetCmdHelper::setMicMuteSta,micType:" << int(*micType) << "| isMute:" << isMute;
    VXNetCmdHelper::setMicMuteSta(net, int(*micType), isMute ? 1 : 0);
}

void NetConfigManage::sendSetMicSwitch(const QString &deviceKey, const DeviceMicType &micType)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setMicrophoneSwitch,micTypeId:" << int(micType);
    // The reply asks which microphone is in use, and that answer asks for its mute state.
    VXNetCmdHelper::setMicrophoneSwitch(net, int(micType));
}

void NetConfigManage::sendSetMotorPosition(const QString &deviceKey, const MotorType &type, float position)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "VXNetCmdHelper::setMotorPosition.type:" << int(type) << "| toPos:" << position;
    // The position is absolute; the move command's reply is only logged.
    VXNetCmdHelper::setMotorPosition(net, int(type), position);
}

void NetConfigManage::sendSetMotorPowerOnDefaultPosMode(const QString &deviceKey, const DefaultPosMode &mode)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "[NetConfigManage] sendSetMotorPowerOnDefaultPosMode:" << int(mode);
    // The mode is passed as it is; a readable reply asks again through
    // sendGetMotorPowerOnDefaultPosMode.
    VXNetCmdHelper::setMotorPoweronDefaultPosMode(net, mode);
}

void NetConfigManage::sendSetMotorRelativePosition(const QString &deviceKey, const MotorType &type, float delta)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "VXNetCmdHelper::setMotorRelativePosition.type:" << int(type) << "| toPos:" << delta;
    // The value is an offset from the current position, passed on as it is.
    VXNetCmdHelper::setMotorRelativePosition(net, int(type), delta);
}

void NetConfigManage::sendSetMoveMotorWithOneKey(const QString &deviceKey, float yaw, float pitch, float roll)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "VXNetCmdHelper::setMoveMotorWithOneKey.yawPos:" << yaw << "| pitchPos:" << pitch
           << "| rollPos:" << roll;
    // All three axes go in one command, in yaw, pitch and roll order.
    VXNetCmdHelper::setMoveMotorWithOneKey(net, yaw, pitch, roll);
}

void NetConfigManage::sendSetPrivacyTriggerTime(const QString &deviceKey, const TimeType &time)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setPrivacyModeTriggerTime,privacyTime:" << int(time);
    // The time is sent as its integer value; the reply asks for it again.
    VXNetCmdHelper::setPrivacyModeTriggerTime(net, int(time));
}

void NetConfigManage::sendSetSdRecordSegmentDuration(const QString &deviceKey, const TimeType &duration)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setSdcardRecordMaxDuration,duration:" << int(duration);
    // The duration is sent as its integer value; the read-back stores it as an unsigned 16-bit
    // value.
    VXNetCmdHelper::setSdcardRecordMaxDuration(net, int(duration));
}

void NetConfigManage::sendSetSdcardFormat(const QString &deviceKey)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setSdcardFormat,deviceKey:" << deviceKey;
    // The card id is the same fixed one used for card info queries, which run again after a
    // successful format.
    VXNetCmdHelper::setSdcardFormat(net, kSdCardId);
}

void NetConfigManage::sendSetSdcardRecordParam(const QString &deviceKey, int videoFormat, int videoBitrate,
                                               int videoWidth, int videoHeight, int videoFps, int audioFormat,
                                               int audioBitrate, int audioChannel)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setSdcardRecordParam,videoWidth:" << videoWidth << "| videoHeight:" << videoHeight
           << "| videoFps:" << videoFps;
    // The audio channel is sent but not logged; the reply asks for the recording parameters again.
    VXNetCmdHelper::setSdcardRecordParam(net, videoFormat, videoBitrate, videoWidth, videoHeight, videoFps,
                                         audioFormat, audioBitrate, audioChannel);
}

void NetConfigManage::sendSetSdcardRecordStart(const QString &deviceKey)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setSdcardRecordStart,deviceKey:" << deviceKey;
    // The stored record state changes only when the reply reports success.
    VXNetCmdHelper::setSdcardRecordStart(net);
}

void NetConfigManage::sendSetSdcardRecordStop(const QString &deviceKey)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setSdcardRecordStop,deviceKey:" << deviceKey;
    // As with start, a failed stop leaves the stored state unchanged.
    VXNetCmdHelper::setSdcardRecordStop(net);
}

void NetConfigManage::sendSetSingleClickOfPower(const QString &deviceKey, const SingleClickKeyType &key,
                                                const SingleClickFunType &fun)
{
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    if (!net)
        return;
    info() << "to VXNetCmdHelper::setKeyShortFunc,funTypeId:" << int(fun);
    // Key and function are each cut to one byte for the command.
    VXNetCmdHelper::setKeyShortFunc(net, static_cast<unsigned char>(key), static_cast<unsigned char>(fun));
}

void NetConfigManage::sendResetFactory(const QString &deviceKey)
{
    // The outcome arrives as a SetReset reply and is passed to the control facade.
    if (const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey))
        VXNetCmdHelper::restoreFactorySettings(net);
}

void NetConfigManage::resetUvcParams(const QString &deviceKey)
{
    // The reply comes back as SetImageRestoreDefaultParams, which reloads all UVC parameters and
    // resets the current filter.
    if (const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey))
        VXNetCmdHelper::setImageRestoreDefaultParams(net);
}

// --- senders by camera -----------------------------------------------------------

void NetConfigManage::sendSetLedLightSwitch(const std::shared_ptr<VXNetDevice> &device, const LedIndicatorType &type,
                                            bool isOpen)
{
    if (!device)
        return;
    info() << "to VXNetCmdHelper::setLedLightSwitchStatus,typeId:" << int(type) << "| isOpen:" << isOpen;
    // The switch is sent as 1 or 0; the set reply asks for the status of the LED type it gives
    // back.
    VXNetCmdHelper::setLedLightSwitchStatus(device, int(type), isOpen ? 1 : 0);
}

// Each query posts one getter with its fixed argument; a null camera posts
// nothing (the getters themselves ignore it).
#define NET_QUERY(name, call)                                                                                          \
    void NetConfigManage::name(const std::shared_ptr<VXNetDevice> &device)                                             \
    {                                                                                                                  \
        if (device)                                                                                                    \
            VXNetCmdHelper::call;                                                                                      \
    }

// Each line defines one query member; the arguments after the camera are fixed, and
// sendGetSdcardInfo and sendGetStaNetInfo also have forms taking a device key.
NET_QUERY(sendGetAudioMode, getAudioMode(device))
NET_QUERY(sendGetAutoShutdownTime, getAutoShutdownTime(device))
NET_QUERY(sendGetDeviceMode, getDeviceMode(device))
NET_QUERY(sendGetGestureRecognition, getGestureRecognition(device, kPalmGesture))
NET_QUERY(sendGetImageFlipSwitch, getImageFlipSwitch(device))
NET_QUERY(sendGetImageHdrSwitch, getImageHdrSwitch(device))
NET_QUERY(sendGetUsbAutoPowerOnEnable, getUsbAutoPowerOnEnable(device))
NET_QUERY(sendGetImageMeterMode, getImageMeterMode(device))
NET_QUERY(sendGetAudioGain, getAudioGain(device, kMicGainType))
NET_QUERY(sendGetAgcEnableSta, getAgcEnableSta(device))
NET_QUERY(sendGetMicrophoneInUse, getMicrophoneInUse(device))
NET_QUERY(sendGetPrivacyModeTriggerTime, getPrivacyModeTriggerTime(device))
NET_QUERY(sendGetSdcardRecordMaxDuration, getSdcardRecordMaxDuration(device))
NET_QUERY(sendGetSdcardInfo, getSdcardInfo(device, kSdCardId))
NET_QUERY(sendGetSdcardRecordParam, getSdcardRecordParam(device))
NET_QUERY(sendGetSdcardRecordSupportParam, getSdcardRecordSupportParam(device))
NET_QUERY(sendGetFuncSta, getFuncSta(device))
NET_QUERY(sendGetApNetInfo, getApNetInfo(device))
NET_QUERY(sendGetBasicInfo, getBasicInfo(device))
NET_QUERY(sendGetBatteryLevel, getBatteryLevel(device))
NET_QUERY(sendGetChargeStatus, getChargeStatus(device))
NET_QUERY(sendGetDeviceVersion, getDeviceVersion(device))
NET_QUERY(sendGetSdcardRecordStatus, getSdcardRecordStatus(device))
NET_QUERY(sendGetSdcardRecordDuration, getSdcardRecordDuration(device))
NET_QUERY(sendGetStaNetInfo, getStaNetInfo(device))
NET_QUERY(sendGetUsbInsertStatus, getUsbInsertStatus(device))
NET_QUERY(sendGetVersionInfo, getVersionInfo(device))

#undef NET_QUERY

void NetConfigManage::sendGetLedLightBrightness(const std::shared_ptr<VXNetDevice> &device,
                                                const LedIndicatorType &type)
{
    // A null camera sends nothing; the reply stores brightness for the type it gives back.
    if (device)
        VXNetCmdHelper::getLedLightBrightness(device, int(type));
}

void NetConfigManage::sendGetLedLightSwitchStatus(const std::shared_ptr<VXNetDevice> &device,
                                                  const LedIndicatorType &type)
{
    // The reply to this query is only logged and stores nothing.
    if (device)
        VXNetCmdHelper::getLedLightSwitchStatus(device, int(type));
}

void NetConfigManage::sendGetKeyShortFunc(const std::shared_ptr<VXNetDevice> &device, uchar keyType)
{
    // The key type is passed through unchanged, but the reply is always stored for the power key.
    if (device)
        VXNetCmdHelper::getKeyShortFunc(device, keyType);
}
