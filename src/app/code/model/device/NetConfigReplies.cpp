// The replies of network cameras becoming device state: each reply is read
// into its record, logged, and stored through the device-control facade or
// the registry; a set command's reply asks the camera again for the value,
// so what the program keeps is what the camera reports.

#include "NetConfigManage.h"

#include "app/code/controller/device/Filter.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/PresetPosManage.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/tool/utils/VersionUtils.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/NetDeviceResp.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/net_device/net_cmd_class/VXNetCmdHelper.h"
#include "frameworks/qt/device/net_device/state/NetDeviceDto.h"
#include "frameworks/qt/device/net_device/state/NetDeviceHelper.h"

#include <QDebug>
#include <QMetaProperty>

#include <algorithm>

namespace {

using NetDevicePtr = std::shared_ptr<VXNetDevice>;

QDebug info()
{
    return qInfo().noquote();
}

VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

DeviceControlManage *dcm()
{
    return DeviceControlManage::getInstance();
}

void logReadError()
{
    qCritical().noquote() << "jsonByteArrayToObj err";
}

// "| name:value" for every field of a reply record.
template <typename T>
QString fieldsText(const T &record)
{
    QString text;
    // Reads the fields through the record's static meta-object, so T must be a gadget and only
    // members declared as properties appear in the text; a member without a property is never
    // logged.
    const QMetaObject &meta = T::staticMetaObject;
    for (int i = 0; i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QVariant value = property.readOnGadget(&record);
        // String lists are joined with commas, so a list of "1" and "2" shows as "1,2"; any other
        // value goes through QVariant::toString, which gives an empty text for types it cannot
        // convert.
        const QString shown = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                        : value.toString();
        // Each property adds one "| name:value " piece, for example "| code:0 ", in the order the
        // meta-object lists the properties.
        text += QStringLiteral("| %1:%2 ").arg(QString::fromLatin1(property.name()), shown);
    }
    return text;
}

// Reads the reply into its record and logs it; false, after the critical
// line, when the reply is unusable.
template <typename T>
bool readReply(const char *name, const QByteArray &json, T &record)
{
    // The record is logged before the result is checked, so a reply that cannot be read still
    // shows whatever fields were filled in, together with the nonzero ret.
    const int ret = NetDeviceHelper::jsonByteArrayToObj(json, record);
    info() << QStringLiteral("NetDeviceResp::%1 success").arg(QLatin1String(name)) << fieldsText(record)
           << "| ret:" << ret;
    // Zero from jsonByteArrayToObj means the reply was read; every other value is treated as
    // unusable, and callers then store nothing.
    if (ret != 0) {
        logReadError();
        return false;
    }
    return true;
}

// The entries of a list of decimal texts; an unreadable one counts as 0.
int entryAt(const QStringList &list, qsizetype i)
{
    // QString::toInt without an ok flag gives 0 for text such as "12a"; at() needs i below the
    // list size, which the callers check on every list before they loop.
    return list.at(i).toInt();
}

} // namespace

// One reply on its way through the handlers.
struct NetReply
{
    // A copy of the registry record taken when the reply arrived; later changes in the registry do
    // not reach it.
    VideoDeviceInfo device;
    QString deviceKey;
    // Looked up by the same index as the device, and it may be null, so each handler that posts a
    // follow-up command checks it first.
    NetDevicePtr net;
    // The camera index the reply came with, kept so that later lookups and UVC reloads can use it.
    uint index = 0;
    // The raw reply body; some handlers read it more than once, into different record types.
    QByteArray json;
};

namespace {

// A set command's reply: whatever its status, the camera is asked again for
// the value so that the stored one follows the camera.
template <typename T, typename Query>
void requery(const char *name, const NetReply &r, Query query)
{
    // The record is read only to log it and to hand it to the query; its status or code is not
    // looked at.
    T record;
    // An unreadable reply, or a reply from a camera the manager no longer has, sends no query, so
    // the stored value stays as it was.
    if (readReply(name, r.json, record) && r.net)
        query(r.net, record);
}

} // namespace

void NetConfigManage::onRespRecv(uint index, int cmd, QByteArray json)
{
    // A reply from an index the registry does not know is dropped before anything is logged.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByIndex(int(index));
    if (!device)
        return;
    // The net device is fetched by the raw index and may be null even when the registry knows the
    // device.
    NetReply r{*device, device->getDeviceKey(), NetDeviceManager::getInstance()->getNetDevice(index), index, json};
    const QString &key = r.deviceKey;
    using namespace VXNetCmdHelper;

    switch (NetDeviceResp(cmd)) {
    case NetDeviceResp::SetReset: {
        // The reply status is passed as both result flags; an unreadable reply reports false for
        // both.
        ResStatusDto rec;
        // A reset that did not succeed restarts nothing.
        if (readReply("SetReset", json, rec))
            dcm()->onResetFactoryResult(key, rec.status, rec.status);
        else
            dcm()->onResetFactoryResult(key, false, false);
        break;
    }
    case NetDeviceResp::GetBatteryLevel: {
        ResCodeWithValDto rec;
        if (readReply("GetBatteryLevel", json, rec))
            dcm()->setBatteryLevelConfig(key, uint(rec.val));
        break;
    }
    case NetDeviceResp::GetChargeStatus: {
        ResCodeWithValDto rec;
        if (readReply("GetChargeStatus", json, rec))
            dcm()->setIsChargingConfig(key, rec.val == 1 || rec.val == 2);
        break;
    }
    case NetDeviceResp::GetUsbInsertStatus: {
        ResCodeDto rec;
        if (readReply("GetUsbInsertStatus", json, rec))
            dcm()->setIsUsbInsertedConfig(key, rec.code != 0);
        break;
    }
    case NetDeviceResp::SetAutoShutdownTime:
        requery<ResCodeDto>("SetAutoShutdownTime", r, [](const NetDevicePtr &n, auto &) { getAutoShutdownTime(n); });
        break;
    case NetDeviceResp::GetAutoShutdownTime: {
        ResCodeWithValDto rec;
        // Minutes on the wire, seconds in the store.
        if (readReply("GetAutoShutdownTime", json, rec))
            dcm()->setAutoShutdownTimeConfig(key, rec.val * 60, rec.code != 0);
        break;
    }
    case NetDeviceResp::SetUsbAutoPowerOnEnable:
        requery<ResCodeDto>("SetUsbAutoPowerOnEnable", r,
                            [](const NetDevicePtr &n, auto &) { getUsbAutoPowerOnEnable(n); });
        break;
    case NetDeviceResp::GetUsbAutoPowerOnEnable: {
        ResCodeDto rec;
        if (readReply("GetUsbAutoPowerOnEnable", json, rec))
            dcm()->setIsPowerOnWhenUsbConnectConfig(key, rec.code != 0);
        break;
    }
    case NetDeviceResp::GetVersionInfo: {
        ResVersionInfoDto rec;
        if (readReply("GetVersionInfo", json, rec))
            setFirmwareConfig(r.device, rec.versionList);
        break;
    }
    case NetDeviceResp::GetFuncSta: {
        ResFuncStaDto rec;
        if (!readReply("GetFuncSta", json, rec))
            break;
        // The device counts as in use when either UVC output or RIST stream pushing is active; the
        // two flags are then also stored on their own.
        const bool inUse = rec.uvc != 0 || rec.ristStreamPush != 0;
        info() << "uvc used: " << inUse << "| rist used:" << rec.ristStreamPush;
        registry()->updateDeviceIsUsed(key, inUse);
        registry()->updateDeviceIsUvcUsed(key, rec.uvc != 0);
        registry()->updateDeviceIsRistUsed(key, rec.ristStreamPush != 0);
        break;
    }
    case NetDeviceResp::GetBasicInfo: {
        ResBasicInfoDto rec;
        if (readReply("GetBasicInfo", json, rec))
            dcm()->setDeviceSnConfig(key, rec.sn, SnType::PackageSn);
        break;
    }
    case NetDeviceResp::GetDeviceVersion: {
        ResCodeWithStrDto rec;
        if (readReply("GetDeviceVersion", json, rec))
            dcm()->updateFirmwareVersion(key, rec.val);
        break;
    }
    case NetDeviceResp::SetDeviceMode:
        requery<ResStatusDto>("SetDeviceMode", r, [](const NetDevicePtr &n, auto &) { getDeviceMode(n); });
        break;
    case NetDeviceResp::GetDeviceMode: {
        ResCodeDto rec;
        if (readReply("GetDeviceMode", json, rec))
            dcm()->setDeviceModeConfig(key, DeviceMode(quint8(rec.code)));
        break;
    }
    case NetDeviceResp::SetLedLightSwitchSta:
        requery<ResCodeDto>("SetLedLightSwitchSta", r,
                            [](const NetDevicePtr &n, const ResCodeDto &rec) { getLedLightSwitchStatus(n, rec.code); });
        break;
    case NetDeviceResp::GetLedLightSwitchSta: {
        ResCodeWithValDto rec;
        // The switch status is read and logged only; nothing is stored from this reply.
        readReply("GetLedLightSwitchSta", json, rec);
        break;
    }
    case NetDeviceResp::SetLedLightBrightness:
        requery<ResCodeWithValDto>(
            "SetLedLightBrightness", r,
            [](const NetDevicePtr &n, const ResCodeWithValDto &rec) { getLedLightBrightness(n, rec.val); });
        break;
    case NetDeviceResp::GetLedLightBrightness: {
        ResCodeWithValDto rec;
        if (readReply("GetLedLightBrightness", json, rec))
            dcm()->setLedLightConfig(key, LedIndicatorType(quint16(rec.code)), uchar(rec.val));
        break;
    }
    case NetDeviceResp::SetKeyShortFunc:
        requery<ResCodeDto>("SetKeyShortFunc", r,
                            [](const NetDevicePtr &n, auto &) { getKeyShortFunc(n, uchar(kPowerKey)); });
        break;
    case NetDeviceResp::GetKeyShortFunc: {
        ResCodeDto rec;
        if (readReply("GetKeyShortFunc", json, rec))
            dcm()->setSingleClickOfPowerConfig(key, kPowerKey, rec.code);
        break;
    }
    case NetDeviceResp::SetPrivacyModeTriggerTime:
        requery<ResCodeDto>("SetPrivacyModeTriggerTime", r,
                            [](const NetDevicePtr &n, auto &) { getPrivacyModeTriggerTime(n); });
        break;
    case NetDeviceResp::GetPrivacyModeTriggerTime: {
        ResCodeDto rec;
        if (readReply("GetPrivacyModeTriggerTime", json, rec))
            dcm()->setPrivacyTimeConfig(key, rec.code);
        break;
    }
    case NetDeviceResp::SetMotorPosition: {
        ResStatusDto rec;
        // A motor move is only logged; the position is fetched by separate position queries.
        readReply("SetMotorPosition", json, rec);
        break;
    }
    case NetDeviceResp::GetMotorPosition: {
        ResMotorPositionDto rec;
        // The reply names no preset: the angle goes to the one stored last.
        if (readReply("GetMotorPosition", json, rec))
            PresetPosManage::getInstance()->updateMotorPosOfPresetPos(key, QString(), MotorType(quint8(rec.motorType)),
                                                                      rec.currentPosition);
        break;
    }
    case NetDeviceResp::SetMotorPoweronDefaultPosMode: {
        ResStatusDto rec;
        if (readReply("SetMotorPoweronDefaultPosMode", json, rec))
            sendGetMotorPowerOnDefaultPosMode(key);
        break;
    }
    case NetDeviceResp::GetMotorPoweronDefaultPosMode: {
        ResDefaultPosModeDto rec;
        if (readReply("GetMotorPoweronDefaultPosMode", json, rec))
            dcm()->setPowerOnDefaultPosModeConfig(key, DefaultPosMode(quint8(rec.mode)));
        break;
    }
    case NetDeviceResp::SetImageFlipSwitch:
        requery<ResStatusDto>("SetImageFlipSwitch", r, [](const NetDevicePtr &n, auto &) { getImageFlipSwitch(n); });
        break;
    case NetDeviceResp::GetImageFlipSwitch: {
        ResImageFlipSwitchDto rec;
        if (!readReply("GetImageFlipSwitch", json, rec))
            break;
        // Each of the three flip switches is stored as its own setting, with any nonzero flag
        // meaning on.
        dcm()->setReverseStaConfig(key, ReverseType::Auto, rec.isAutoFlipOpen != 0);
        dcm()->setReverseStaConfig(key, ReverseType::Horizonal, rec.isHorizontalFlipOpen != 0);
        dcm()->setReverseStaConfig(key, ReverseType::Vertical, rec.isVerticalFlipOpen != 0);
        break;
    }
    case NetDeviceResp::SetImageMeterMode:
        requery<ResStatusDto>("SetImageMeterMode", r, [](const NetDevicePtr &n, auto &) { getImageMeterMode(n); });
        break;
    case NetDeviceResp::GetImageMeterMode: {
        ResImageMeterModeDto rec;
        if (readReply("GetImageMeterMode", json, rec))
            dcm()->setMeterModeConfig(key, FocusMode(quint8(rec.mode)),
                                      SquareInfo{uchar(rec.x), uchar(rec.y), uchar(rec.w), uchar(rec.h)});
        break;
    }
    case NetDeviceResp::SetImageParam:
        // The handler decides from the reply code whether one parameter or all of them are read
        // back.
        onImageParamSet(r);
        break;
    case NetDeviceResp::GetImageParam: {
        // Image parameter values arrive through the camera's UVC control.
        ResImageParamDto rec;
        readReply("GetImageParam", json, rec);
        break;
    }
    case NetDeviceResp::SetImageRestoreDefaultParams:
        // Takes the same path as a parameter set whose code is 0: all UVC parameters are reloaded.
        onImageDefaultsRestored(r);
        break;
    case NetDeviceResp::SetImageHdrSwitch:
        requery<ResStatusDto>("SetImageHdrSwitch", r, [](const NetDevicePtr &n, auto &) { getImageHdrSwitch(n); });
        break;
    case NetDeviceResp::GetImageHdrSwitch: {
        ResCodeDto rec;
        if (readReply("GetImageHdrSwitch", json, rec))
            dcm()->setIsHdrOpenConfig(key, rec.code != 0);
        break;
    }
    case NetDeviceResp::SetGestureRecognition:
        // The palm gesture is asked for, whichever gesture was set.
        requery<ResStatusDto>("SetGestureRecognition", r,
                              [](const NetDevicePtr &n, auto &) { getGestureRecognition(n, kPalmGesture); });
        break;
    case NetDeviceResp::GetGestureRecognition: {
        ResCodeWithValDto rec;
        if (readReply("GetGestureRecognition", json, rec))
            dcm()->setGestureRecogConfig(key, GestureType(quint8(rec.code)), quint8(rec.val) != 0);
        break;
    }
    case NetDeviceResp::SetAudioGain:
        requery<ResStatusDto>("SetAudioGain", r,
                              [](const NetDevicePtr &n, auto &) { getAudioGain(n, kMicGainType); });
        break;
    case NetDeviceResp::GetAudioGain: {
        ResAudioGainInfoDto rec;
        if (!readReply("GetAudioGain", json, rec))
            break;
        dcm()->setDeviceMicGainRangeConfig(key, float(rec.minValue), float(rec.maxValue));
        // The current gain is stored with a second value of 0.0f, after the range has been stored.
        dcm()->setDeviceMicGainConfig(key, float(rec.curValue), 0.0f);
        break;
    }
    case NetDeviceResp::SetMicrophoneSwitch:
        requery<ResStatusDto>("SetMicrophoneSwitch", r,
                              [](const NetDevicePtr &n, auto &) { getMicrophoneInUse(n); });
        break;
    case NetDeviceResp::GetMicrophoneInUse: {
        ResCodeDto rec;
        if (!readReply("GetMicrophoneInUse", json, rec))
            break;
        // The mute state of the microphone now in use.
        if (r.net)
            getMicMuteSta(r.net, rec.code);
        // The mute query is posted before the mic type is stored; the mic type code is stored
        // whether or not a camera was found for the query.
        dcm()->setDeviceMicTypeConfig(key, DeviceMicType(quint8(rec.code)));
        break;
    }
    case NetDeviceResp::SetMicMuteSta:
        // Only the index is captured; the device is looked up again when the query runs, and no
        // query goes out when the device, its mic info or its mic type is missing.
        requery<ResStatusDto>("SetMicMuteSta", r, [index](const NetDevicePtr &n, auto &) {
            const std::optional<VideoDeviceInfo> now = registry()->getVideoDeviceByIndex(int(index));
            if (!now)
                return;
            const std::optional<DeviceMicInfo> mic = now->getDeviceMicInfo();
            if (mic && mic->getDeviceMicType())
                getMicMuteSta(n, int(*mic->getDeviceMicType()));
        });
        break;
    case NetDeviceResp::GetMicMuteSta: {
        ResCodeWithValDto rec;
        if (readReply("GetMicMuteSta", json, rec))
            dcm()->setDeviceMicIsMuteConfig(key, rec.val != 0);
        break;
    }
    case NetDeviceResp::SetAudioMode:
        requery<ResStatusDto>("SetAudioMode", r, [](const NetDevicePtr &n, auto &) { getAudioMode(n); });
        break;
    case NetDeviceResp::GetAudioMode: {
        ResCodeDto rec;
        if (readReply("GetAudioMode", json, rec))
            dcm()->setMusicModeConfig(key, MusicMode(quint8(rec.code)));
        break;
    }
    case NetDeviceResp::SetAgcEnableSta:
        requery<ResStatusDto>("SetAgcEnableSta", r, [](const NetDevicePtr &n, auto &) { getAgcEnableSta(n); });
        break;
    case NetDeviceResp::GetAgcEnableSta: {
        ResCodeDto rec;
        if (readReply("GetAgcEnableSta", json, rec))
            dcm()->setDeviceMicIsAutoGainConfig(key, rec.code != 0);
        break;
    }
    case NetDeviceResp::GetStaNetInfo: {
        ResNetStaInfoDto rec;
        if (readReply("GetStaNetInfo", json, rec))
            dcm()->updateDeviceNetworkInfo(key, rec.macAddress, rec.ssid, rec.rssi);
        break;
    }
    case NetDeviceResp::GetRistPushSupportParam:
        // Six lists in the reply must agree in length before anything is stored.
        onStreamQualities(r);
        break;
    case NetDeviceResp::GetSdcardInfo: {
        ResSdcardInfoDto rec;
        if (!readReply("GetSdcardInfo", json, rec))
            break;
        SDCardInfo card;
        card.totalSpace = rec.totalSpace;
        card.usedSpace = rec.usedSpace;
        // Any nonzero mount flag means the card is mounted; both sizes are copied as received.
        card.isMounted = rec.isMount != 0;
        dcm()->setSdCardInfoConfig(key, card);
        break;
    }
    case NetDeviceResp::SetSdcardFormat: {
        ResStatusDto rec;
        const bool read = readReply("SetSdcardFormat", json, rec);
        // Success is signalled before the card info is asked for again, so the sizes shown after
        // formatting come from the camera.
        if (read && rec.status) {
            emit dcm()->sigSdFormatted(key, RequestSta::Succeeded);
            if (r.net)
                getSdcardInfo(r.net, kSdCardId);
        } else {
            // The critical line is logged here only for a readable reply with a false status; an
            // unreadable one was already logged inside readReply.
            if (read)
                logReadError();
            emit dcm()->sigSdFormatted(key, RequestSta::Failed);
        }
        break;
    }
    case NetDeviceResp::SetSdcardRecordParam:
        requery<ResStatusDto>("SetSdcardRecordParam", r,
                              [](const NetDevicePtr &n, auto &) { getSdcardRecordParam(n); });
        break;
    case NetDeviceResp::GetSdcardRecordParam: {
        ResSdcardRecordParamDto rec;
        if (readReply("GetSdcardRecordParam", json, rec))
            setSdCardRecordInfoConfig(key, rec);
        break;
    }
    case NetDeviceResp::SetSdcardRecordStart:
    case NetDeviceResp::SetSdcardRecordStop: {
        // Both commands share this handler; which one arrived decides the record state to store.
        const bool start = NetDeviceResp(cmd) == NetDeviceResp::SetSdcardRecordStart;
        ResStatusDto rec;
        const bool read = readReply(start ? "SetSdcardRecordStart" : "SetSdcardRecordStop", json, rec);
        // The record state changes only on a successful status; a failed start or stop leaves the
        // stored state as it was.
        if (read && rec.status)
            dcm()->updateSdRecordSta(key, start ? RecordSta::Recording : RecordSta::NotRecording);
        else if (read)
            logReadError();
        break;
    }
    case NetDeviceResp::GetSdcardRecordStatus: {
        ResCodeDto rec;
        if (!readReply("GetSdcardRecordStatus", json, rec))
            break;
        // A nonzero status also asks for the recorded time so far, before the status itself is
        // stored.
        if (rec.code != 0 && r.net)
            getSdcardRecordDuration(r.net);
        // The code is cut to a byte and taken as the record state, so 0 is stored as well as
        // nonzero values.
        dcm()->updateSdRecordSta(key, RecordSta(quint8(rec.code)));
        break;
    }
    case NetDeviceResp::GetSdcardErrorStatus:
        // The error type decides whether the abnormal-info signal is sent at once or only while
        // recording.
        onSdCardError(r);
        break;
    case NetDeviceResp::GetSdcardRecordDuration: {
        ResCodeDto rec;
        if (!readReply("GetSdcardRecordDuration", json, rec))
            break;
        // A failed query reports a negative time: nothing to store.
        if (rec.code < 0)
            info() << "NetDeviceResp::GetSdcardRecordDuration failed";
        else
            dcm()->setTotalRecordTimeConfig(key, rec.code);
        break;
    }
    case NetDeviceResp::GetSdcardRecordSupportParam:
        // The supported recording modes are emitted as a signal, not stored in the registry.
        onSdRecordSupportParams(r);
        break;
    case NetDeviceResp::SetSdcardRecordMaxDuration:
        requery<ResStatusDto>("SetSdcardRecordMaxDuration", r,
                              [](const NetDevicePtr &n, auto &) { getSdcardRecordMaxDuration(n); });
        break;
    case NetDeviceResp::GetSdcardRecordMaxDuration: {
        ResCodeDto rec;
        if (!readReply("GetSdcardRecordMaxDuration", json, rec))
            break;
        // A negative code means the query failed; otherwise it is stored as an unsigned 16-bit
        // value, so only 0 to 65535 keep their value.
        if (rec.code < 0)
            info() << "NetDeviceResp::GetSdcardRecordMaxDuration failed";
        else
            dcm()->setSdRecordSegDurationConfig(key, ushort(rec.code));
        break;
    }
    case NetDeviceResp::GetDeviceAlias: {
        ResCodeWithStrDto rec;
        if (!readReply("GetDeviceAlias", json, rec))
            break;
        // The alias is stored before the change signal is sent, so listeners that read the
        // registry see the new alias.
        dcm()->setDeviceAliasConfig(key, rec.val);
        emit sigDeviceAliasChanged(key, rec.val);
        break;
    }
    case NetDeviceResp::SetDeviceAlias:
        // The set result is signalled, and a successful set leads to a fresh alias query.
        onDeviceAliasSet(r);
        break;
    default:
        // Replies this program does not follow.
        break;
    }
}

// --- replies with more to them -------------------------------------------------

void NetConfigManage::onImageParamSet(const NetReply &r)
{
    ResCodeWithStatusDto rec;
    // The reply is read with a code and a status; an unreadable one stops here with nothing
    // reloaded.
    if (!readReply("SetImageParam", r.json, rec))
        return;
    // Code 0 is handled as a restore of all parameters; onImageDefaultsRestored reads the same
    // JSON again, and its status decides.
    if (rec.code == 0) {
        onImageDefaultsRestored(r);
        return;
    }
    // The parameter the code names is read back; a code without a
    // parameter reads nothing.
    const FilterParamKey key = UvcFilterManage::netImageParamToFilterParamKey(rec.code);
    if (key != FilterParamKey::Invalid)
        UvcFilterManage::getInstance()->loadSingleUvcParamByNetAsyncCtrl(r.deviceKey, r.index, key);
}

void NetConfigManage::onImageDefaultsRestored(const NetReply &r)
{
    ResStatusDto rec;
    // Reads the body as a status reply; the log line uses the SetImageParam label for both
    // callers.
    const int ret = NetDeviceHelper::jsonByteArrayToObj(r.json, rec);
    info() << "NetDeviceResp::SetImageParam success.status_:" << rec.status;
    // An unreadable reply and a readable one with a false status both log the critical line and
    // reload nothing.
    if (ret != 0 || !rec.status) {
        logReadError();
        return;
    }
    // All UVC parameters are reloaded over the USB path using the device's connected type, then
    // the current filter is set back to Default and the reset is signalled, in that order.
    UvcFilterManage::getInstance()->loadUvcParamsByUsbAsyncCtrl(r.deviceKey, r.device.getConnectedType(), r.index);
    registry()->updateDeviceCurrentFilter(r.deviceKey, FilterKey::Default);
    emit dcm()->sigUvcResetted(r.deviceKey);
}

void NetConfigManage::onStreamQualities(const NetReply &r)
{
    ResStreamPushSupportParamDto rec;
    // This reply is not logged field by field; only a failed read writes the critical line.
    if (NetDeviceHelper::jsonByteArrayToObj(r.json, rec) != 0) {
        logReadError();
        return;
    }
    const qsizetype count = rec.count;
    // Each index i takes one entry from all six lists, so every list must hold exactly count
    // entries.
    const QList<const QStringList *> lists{&rec.widthList,      &rec.heightList,         &rec.fpsList,
                                           &rec.maxBitrateList, &rec.defaultBitrateList, &rec.minBitrateList};
    // Any mismatch logs all seven sizes and stores nothing; for example count 3 with two frame
    // rates keeps the old list, and a negative count never matches and is rejected.
    if (std::any_of(lists.cbegin(), lists.cend(), [count](const QStringList *l) { return l->size() != count; })) {
        qWarning().noquote() << "count_ = " << rec.count;
        qWarning().noquote() << "widthList_.size() = " << rec.widthList.size();
        qWarning().noquote() << "heightList_.size() = " << rec.heightList.size();
        qWarning().noquote() << "fpsList_.size() = " << rec.fpsList.size();
        qWarning().noquote() << "maxBitrateList_.size() = " << rec.maxBitrateList.size();
        qWarning().noquote() << "defaultBitrateList_.size() = " << rec.defaultBitrateList.size();
        qWarning().noquote() << "minBitrateList_.size() = " << rec.minBitrateList.size();
        return;
    }
    QList<PushPullParam> qualities;
    // Count 0 with six empty lists stores an empty list; each entry is built as width, height,
    // fps, max, default and min bitrate, in that order.
    for (qsizetype i = 0; i < count; ++i)
        qualities.append(PushPullParam(entryAt(rec.widthList, i), entryAt(rec.heightList, i),
                                       entryAt(rec.fpsList, i), entryAt(rec.maxBitrateList, i),
                                       entryAt(rec.defaultBitrateList, i), entryAt(rec.minBitrateList, i)));
    // The new list replaces the stored one for this device.
    registry()->updateDevicePullParam(r.deviceKey, qualities);
}

void NetConfigManage::onSdRecordSupportParams(const NetReply &r)
{
    ResSdcardRecordSupportParamDto rec;
    if (!readReply("GetSdcardRecordSupportParam", r.json, rec))
        return;
    const qsizetype count = rec.count;
    // A camera may leave out default bitrates, never a size or frame rate.
    if (rec.widthList.size() != count || rec.heightList.size() != count || rec.fpsList.size() != count) {
        qWarning().noquote() << "GetSdcardRecordSupportParam size mismatch, count:" << rec.count;
        return;
    }
    QList<SupportVideoParam> params;
    for (qsizetype i = 0; i < count; ++i) {
        SupportVideoParam param;
        // Width and height are cut to 16 bits and the frame rate to 8 bits, so a width of 70000
        // would become 4464.
        param.width = quint16(entryAt(rec.widthList, i));
        param.height = quint16(entryAt(rec.heightList, i));
        param.fps = quint8(entryAt(rec.fpsList, i));
        // A missing default bitrate becomes 0; with count 3 and one bitrate, entries 1 and 2 get
        // 0.
        param.bitrate = i < rec.defaultBitrateList.size() ? quint32(entryAt(rec.defaultBitrateList, i)) : 0;
        params.append(param);
    }
    // The list is emitted for listeners only and is not kept in the registry.
    emit sigSdRecordSupportVideoParamChanged(r.deviceKey, params);
}

void NetConfigManage::onSdCardError(const NetReply &r)
{
    ResCodeDto rec;
    if (!readReply("GetSdcardErrorStatus", r.json, rec))
        return;
    // The code is cut to a byte before it becomes the error type.
    const auto type = SdRecordErrType(quint8(rec.code));
    // Every error type other than a slow card is shown at once, whatever the record state.
    if (type != SdRecordErrType::SpeedLow) {
        emit dcm()->sigShowSdCardRecordAbnormalInfo(r.deviceKey, type);
        return;
    }
    // A slow card is only worth a warning while it records.
    dcm()->setSdCardSpeedLowConfig(r.deviceKey, true);
    const std::optional<SDCardRecordInfo> recording = r.device.getSdCardRecordInfo();
    if (recording && recording->getSdRecordSta() == RecordSta::Recording)
        emit dcm()->sigShowSdCardRecordAbnormalInfo(r.deviceKey, type);
}

void NetConfigManage::onDeviceAliasSet(const NetReply &r)
{
    info() << "[NetConfigManage] SetDeviceAlias response received, deviceKey=" << r.deviceKey;
    ResStatusDto rec;
    // An unreadable reply is reported as a failure and asks nothing again.
    if (!readReply("SetDeviceAlias", r.json, rec)) {
        info() << "[NetConfigManage] emitting sigSetDeviceAliasResult: deviceKey=" << r.deviceKey << "success=false";
        emit sigSetDeviceAliasResult(r.deviceKey, false);
        return;
    }
    // Only a successful set asks the camera for the alias, and that reply stores it and sends the
    // change signal.
    if (rec.status)
        sendGetDeviceAlias(r.deviceKey);
    info() << "[NetConfigManage] emitting sigSetDeviceAliasResult: deviceKey=" << r.deviceKey
           << "success=" << rec.status;
    // The result signal goes out in both cases, before the alias query has been answered.
    emit sigSetDeviceAliasResult(r.deviceKey, rec.status);
}

// --- storing composite replies ------------------------------------------------------

void NetConfigManage::setFirmwareConfig(const VideoDeviceInfo &device, const QList<QString> &versionList)
{
    // Starts from the stored firmware config, or a default one, so fields this reply does not
    // touch keep their values.
    FirmwareConfig firmware = device.getFirmwareConfig().value_or(FirmwareConfig());
    QStringList shown;
    for (qsizetype i = 0; i < versionList.size(); ++i) {
        const QString &entry = versionList.at(i);
        bool isNumber = false;
        // A numeric entry is cut to 16 bits and formatted by firmwareVersionToString; any other
        // text is kept as it is.
        const int raw = entry.toInt(&isNumber);
        const QString version = isNumber ? firmwareVersionToString(quint16(raw)) : entry;
        qDebug().noquote() << "versionList.at(var):" << entry << "versionStr:" << version;
        shown.append(version);
        // Only positions 1 to 6 are stored as separate versions; position 0 and any beyond 6
        // appear only in the joined text.
        if (i >= 1 && i <= 6)
            firmware.setVersion(int(i), version);
    }
    // All entries are joined with '/' in order, so entries a, b and c become "a/b/c"; an empty
    // list stores an empty text.
    firmware.setFirmwareVersion(shown.join(QLatin1Char('/')));
    registry()->updateDeviceFirmwareConfig(device.getDeviceKey(), firmware);
}

// Overwrites the recording fields of the record it is given; the caller decides when to store it.
void NetConfigManage::applySdRecordParam(SDCardRecordInfo &info, quint8 resolution,
                                         const ResSdcardRecordParamDto &param)
{
    info.setSdRecordResolution(VideoResolution(resolution));
    // Frame rate and both formats are cut to a byte before they become enum values; the bitrates
    // are copied unchanged.
    info.setSdRecordFps(VideoFps(quint8(param.videoFps)));
    info.setSdRecordVideoFormat(VideoFormat(quint8(param.videoFormat)));
    info.setSdRecordVideoBitrate(param.videoBitrate);
    info.setSdRecordAudioFormat(AudioFormat(quint8(param.audioFormat)));
    info.setSdRecordAudioBitrate(param.audioBitrate);
}

void NetConfigManage::setSdCardRecordInfoConfig(const QString &deviceKey, const ResSdcardRecordParamDto &param)
{
    // A device key unknown to the registry drops the reply with no log.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // The width and height must match a recording resolution the registry knows; a failed match
    // drops the whole reply, so no field changes.
    const std::optional<quint8> resolution = registry()->findSdRecordResolution(param.videoWidth, param.videoHeight);
    if (!resolution) {
        qWarning().noquote() << "[NetConfigManage] setSdCardRecordInfoConfig: Invalid resolution for SD recording."
                             << "videoWidth:" << param.videoWidth << ", videoHeight:" << param.videoHeight
                             << "- This resolution is not supported for SD card recording with current preview "
                                "settings."
                             << "Ignoring GetSdcardRecordParam response.";
        return;
    }
    // Starts from the stored recording info, or a default one, so the record state and other
    // fields survive the update.
    SDCardRecordInfo info = device->getSdCardRecordInfo().value_or(SDCardRecordInfo());
    applySdRecordParam(info, *resolution, param);
    // The record is stored under the key read from the registry, after all fields are set.
    dcm()->updateSdCardRecordInfo(device->getDeviceKey(), info);
}
