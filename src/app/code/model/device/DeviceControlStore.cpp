// What devices report, stored into their records by DeviceControlManage:
// each operation copies the part of the record it writes (or a default one),
// changes its field and hands the copy back to the registry, whose change
// signal tells the pages.

#include "DeviceControlManage.h"

#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/ModelDefaultConfig.h"
#include "app/code/tool/utils/TypeConversion.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

// A log stream that prints strings without quotes.
QDebug info()
{
    return qInfo().noquote();
}

// Keys whose default metering mode is being sent right now: their reports
// meanwhile are dropped.
QSet<QString> &meterModeCorrectingKeys()
{
    // A function-local static shared by every call. It is filled only while setMeterModeConfig
    // sends a default.
    static QSet<QString> keys;
    return keys;
}

} // namespace

// Copies the record's settings, or starts from a default DeviceCtrlConfig when there are none. It
// applies the change and stores the copy under the record's key. For an unknown key the change
// never runs.
template <typename Change>
void DeviceControlManage::editCtrlConfig(const QString &deviceKey, Change change)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    DeviceCtrlConfig config = device->getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
    change(config);
    registry()->updateDeviceCtrlConfig(device->getDeviceKey(), config);
}

// The same cycle for the microphone info: a missing one becomes a default DeviceMicInfo before the
// change.
template <typename Change>
void DeviceControlManage::editMicInfo(const QString &deviceKey, Change change)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    std::optional<DeviceMicInfo> mic = device->getDeviceMicInfo();
    if (!mic)
        mic.emplace();
    change(*mic);
    registry()->updateDeviceMicInfo(device->getDeviceKey(), mic);
}

// The same cycle for the card recording info, starting from a default SDCardRecordInfo when there
// is none.
template <typename Change>
void DeviceControlManage::editSdRecordInfo(const QString &deviceKey, Change change)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    std::optional<SDCardRecordInfo> record = device->getSdCardRecordInfo();
    if (!record)
        record.emplace();
    change(*record);
    registry()->updateDeviceSdCardRecordInfo(device->getDeviceKey(), record);
}

void DeviceControlManage::setMusicModeConfig(const QString &deviceKey, const MusicMode &mode)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.musicMode = mode; });
}

void DeviceControlManage::setAutoShutdownTimeConfig(const QString &deviceKey, int time, bool enabled)
{
    // Only these second counts are kept. For example, 600 is stored as 0, and 1800 with enabled
    // false is also stored as 0.
    static const QSet<int> accepted{0, 900, 1800, 3600, 7200};
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) {
        if (!accepted.contains(time)) {
            info() << "AUTO_SHUTDOWN_TIME,不在枚举中，重置为Never";
            c.autoPowerOffTime = TimeType(0);
        } else {
            c.autoPowerOffTime = TimeType(enabled ? time : 0);
        }
    });
}

void DeviceControlManage::setPrivacyTimeConfig(const QString &deviceKey, int time)
{
    // The same rule for the privacy time: 10 is kept and 20 becomes 0. Unlike the shutdown time,
    // there is no enabled flag.
    static const QSet<int> accepted{0, 10, 60, 900, 1800, 3600};
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) {
        if (!accepted.contains(time)) {
            info() << "PRIVACY_TRIGGER_TIME,不在枚举中，重置为Never.privacyTime:" << time;
            c.privacyTime = TimeType(0);
        } else {
            c.privacyTime = TimeType(time);
        }
    });
}

void DeviceControlManage::setDeviceModeConfig(const QString &deviceKey, const DeviceMode &mode)
{
    // The lookup comes first, so an unknown key stores nothing and emits nothing. The signal
    // carries the mode as reported, 3 included, while the record holds 0 for it.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // Mode 3 is kept as the normal mode; the pages still hear the report.
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.deviceMode = int(mode) == 3 ? DeviceMode(0) : mode; });
    emit sigDeviceModeChanged(device->getDeviceKey(), mode);
}

void DeviceControlManage::setSingleClickOfPowerConfig(const QString &deviceKey, const int &keyId, const int &funId)
{
    // Only key 0 updates the stored function. Reports for other keys change nothing, but the
    // unchanged copy is still stored back.
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) {
        if (keyId == 0)
            c.singleClickOfPower = funId;
    });
}

void DeviceControlManage::setGestureRecogConfig(const QString &deviceKey, GestureType type, bool on)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) {
        // Gesture types other than Palm and Yes leave the settings as they were; the copy is still
        // stored back.
        if (type == GestureType::Palm)
            c.isOpenPalmGesture = on;
        else if (type == GestureType::Yes)
            c.isOpenYesGesture = on;
    });
}

void DeviceControlManage::setGimbalModeConfig(const QString &deviceKey, int mode)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.gimbalMode = mode; });
}

void DeviceControlManage::setObjectTrackModeConfig(const QString &deviceKey, int mode)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.objectTrackMode = mode; });
}

void DeviceControlManage::setRollAxisAngleConfig(const QString &deviceKey, int angle)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.rollAxisAngle = angle; });
}

void DeviceControlManage::setReverseStaConfig(const QString &deviceKey, const ReverseType &type, bool on)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) {
        // Reverse types other than these three change no field.
        if (type == ReverseType::Horizonal)
            c.isHorizontalFlip = on;
        else if (type == ReverseType::Vertical)
            c.isVerticalFlip = on;
        else if (type == ReverseType::Auto)
            c.isAutoRotateWhenUpDown = on;
    });
}

void DeviceControlManage::setIsHdrOpenConfig(const QString &deviceKey, bool on)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.isHdrOpen = on; });
}

void DeviceControlManage::setIsLowLightOpenConfig(const QString &deviceKey, bool on)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.isLowLightOpen = on; });
}

void DeviceControlManage::setIsMultiSpectralOpenConfig(const QString &deviceKey, bool on)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.isMultiSpectralOpen = on; });
}

void DeviceControlManage::setIsHdmiConnectedConfig(const QString &deviceKey, bool connected)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.isHdmiConnected = connected; });
}

void DeviceControlManage::setHdmiVideoDirConfig(const QString &deviceKey, const uchar &dir)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.hdmiVideoDir = dir; });
}

void DeviceControlManage::setUvcVideoDirConfig(const QString &deviceKey, const uchar &dir)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.uvcVideoDir = dir; });
}

void DeviceControlManage::setIsPowerOnWhenUsbConnectConfig(const QString &deviceKey, bool on)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.isPowerOnWhenUsbConnect = on; });
}

void DeviceControlManage::setLedLightConfig(const QString &deviceKey, const LedIndicatorType &type, uchar brightness)
{
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) {
        // LED types other than Status and Battery change no brightness.
        if (type == LedIndicatorType::Status)
            c.statusLight = brightness;
        else if (type == LedIndicatorType::Battery)
            c.batteryLight = brightness;
    });
}

void DeviceControlManage::setLedIndicatorColorFromRgb(const QString &deviceKey, uchar r, uchar g, uchar b)
{
    // Finds the colour whose RGB triple matches exactly; the first match wins. With no match, only
    // the log line is written and nothing is stored.
    LightColor found = LightColor::Unknown;
    for (const auto &[color, rgb] : lightColorRgbMap()) {
        if (rgb == RgbColor{r, g, b}) {
            found = color;
            break;
        }
    }
    qDebug().noquote().nospace() << "setLedIndicatorColorFromRgb: RGB(" << int(r) << ", " << int(g) << ", "
                                 << int(b) << ") -> LightColor:" << int(found);
    if (found == LightColor::Unknown)
        return;
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) {
        // Keeps the other LED fields and replaces only the colour.
        LedIndicatorConfig led = c.ledIndicatorConfig.value_or(LedIndicatorConfig());
        led.color = found;
        c.ledIndicatorConfig = led;
    });
}

void DeviceControlManage::setWbFineTuneConfig(const QString &deviceKey, int value)
{
    // For a known key, a fine-tune report first marks the device as supporting fine-tune, then
    // stores the value.
    if (!registry()->getVideoDeviceByKey(deviceKey))
        return;
    registry()->updateDeviceSupportWbFineTune(deviceKey, true);
    editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.wbFineTune = value; });
}

void DeviceControlManage::setMeterModeConfig(const QString &deviceKey, const FocusMode &mode,
                                             const SquareInfo &square)
{
    // Drops reports for a key whose default is being sent. The key is in the set only during the
    // sendSetMeterMode call below, so only reports arriving within that call are dropped.
    if (meterModeCorrectingKeys().contains(deviceKey))
        return;
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const DeviceType type = device->getDeviceType();
    const ModelDefaultConfig &defaults = ModelDefaultConfig::getInstance();
    // A supported mode is stored. An unsupported mode on a model with metering modes is answered
    // with the default and not stored. A model without metering modes stores nothing.
    if (defaults.isMeterModeSupported(type, mode)) {
        editCtrlConfig(deviceKey, [&](DeviceCtrlConfig &c) { c.meterMode = mode; });
    } else if (defaults.hasMeterModes(type)) {
        meterModeCorrectingKeys().insert(deviceKey);
        // The default mode goes out with the square from the report.
        sendSetMeterMode(deviceKey, defaults.defaultMeterMode(type), square);
        meterModeCorrectingKeys().remove(deviceKey);
    }
}

void DeviceControlManage::setDeviceMicGainConfig(const QString &deviceKey, float gain, float volume)
{
    editMicInfo(deviceKey, [&](DeviceMicInfo &mic) {
        const float gainMin = mic.getDeviceMicGainMin();
        const float gainMax = mic.getDeviceMicGainMax();
        float corrected = gain;
        // A signed byte that arrived as unsigned.
        if (corrected > gainMax && corrected > 127.0f)
            corrected -= 256.0f;
        // Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
        const float realGain = std::round(corrected * 10.0f) / 10.0f;
        info() << "gain:" << gain << "| realGain:" << realGain;
        mic.setDeviceMicGain(realGain);
        float newVolume = volume;
        // A volume of 0 is derived from the gain when the range is positive. With range -10 to 20
        // and gain 5 it is 15/30 = 0.5. With a zero or inverted range the given volume is kept.
        if (volume == 0.0f && gainMax - gainMin > 0.0f) {
            const float clamped = std::clamp(realGain, gainMin, gainMax);
            newVolume = std::clamp((clamped - gainMin) / (gainMax - gainMin), 0.0f, 1.0f);
        }
        info() << "setDeviceMicGainConfig, volume:" << volume << "| newVolume:" << newVolume;
        mic.setDeviceVolume(newVolume);
    });
}

void DeviceControlManage::setDeviceMicGainRangeConfig(const QString &deviceKey, float gainMin, float gainMax)
{
    editMicInfo(deviceKey, [&](DeviceMicInfo &mic) {
        // Later gain reports clamp and scale against this stored range.
        mic.setDeviceMicGainMin(gainMin);
        mic.setDeviceMicGainMax(gainMax);
    });
    info() << "setDeviceMicGainRangeConfig, gainMin:" << gainMin << "| gainMax:" << gainMax;
}

void DeviceControlManage::setDeviceMicIsAutoGainConfig(const QString &deviceKey, bool on)
{
    editMicInfo(deviceKey, [&](DeviceMicInfo &mic) { mic.setIsAutoGain(on); });
}

void DeviceControlManage::setDeviceMicIsMuteConfig(const QString &deviceKey, bool muted)
{
    editMicInfo(deviceKey, [&](DeviceMicInfo &mic) { mic.setIsMute(muted); });
}

void DeviceControlManage::setDeviceMicTypeConfig(const QString &deviceKey, const DeviceMicType &type)
{
    editMicInfo(deviceKey, [&](DeviceMicInfo &mic) { mic.setDeviceMicType(type); });
}

void DeviceControlManage::setSdCardInfoConfig(const QString &deviceKey, const SDCardInfo &info)
{
    // Stored without a lookup. The log shows total and used space in GB with two decimals.
    registry()->updateDeviceSdCardInfo(deviceKey, info);
    qDebug().noquote() << "setSdCardInfoConfig.totalSpaceStr:"
                       << TypeConversion::bytesToUnitString(info.totalSpace, TypeConversion::GB, 2)
                       << "| usedSpaceStr:"
                       << TypeConversion::bytesToUnitString(info.usedSpace, TypeConversion::GB, 2);
}

void DeviceControlManage::setSdCardSpeedLowConfig(const QString &deviceKey, bool speedLow)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // Starts from a default card info when the record has none. No write happens when the flag is
    // unchanged.
    SDCardInfo card = device->getSdCardInfo().value_or(SDCardInfo());
    if (card.isSpeedLow == speedLow)
        return;
    card.isSpeedLow = speedLow;
    registry()->updateDeviceSdCardInfo(device->getDeviceKey(), card);
}

void DeviceControlManage::updateSdCardRecordInfo(const QString &deviceKey, const SDCardRecordInfo &info)
{
    // The whole recording info is replaced as given, with no lookup.
    registry()->updateDeviceSdCardRecordInfo(deviceKey, info);
}

void DeviceControlManage::setSdRecordSegDurationConfig(const QString &deviceKey, const ushort &duration)
{
    editSdRecordInfo(deviceKey, [&](SDCardRecordInfo &r) { r.setSdRecordSegDuration(duration); });
}

void DeviceControlManage::updateSdRecordSta(const QString &deviceKey, const RecordSta &sta)
{
    editSdRecordInfo(deviceKey, [&](SDCardRecordInfo &r) { r.setSdRecordSta(sta); });
}

void DeviceControlManage::setTotalRecordTimeConfig(const QString &deviceKey, int seconds)
{
    editSdRecordInfo(deviceKey, [&](SDCardRecordInfo &r) { r.setTotalRecordTime(seconds); });
}

void DeviceControlManage::setBatteryLevelConfig(const QString &deviceKey, uint level)
{
    if (!registry()->getVideoDeviceByKey(deviceKey))
        return;
    // Up to the next ten, at most 100; in unsigned arithmetic so that a huge
    // report cannot wrap below 100.
    const uint tens = level / 10 + (level % 10 != 0 ? 1 : 0);
    const uint stored = tens < 10 ? tens * 10 : 100;
    registry()->updateDeviceBatteryLevel(deviceKey, uchar(stored));
}

void DeviceControlManage::setIsChargingConfig(const QString &deviceKey, bool charging)
{
    // An unknown key is ignored; the same holds for the USB flag below.
    if (registry()->getVideoDeviceByKey(deviceKey))
        registry()->updateDeviceIsCharging(deviceKey, charging);
}

void DeviceControlManage::setIsUsbInsertedConfig(const QString &deviceKey, bool inserted)
{
    if (registry()->getVideoDeviceByKey(deviceKey))
        registry()->updateDeviceIsUsbInserted(deviceKey, inserted);
}

void DeviceControlManage::setDeviceSnConfig(const QString &deviceKey, const QString &sn, const SnType &type)
{
    if (!registry()->getVideoDeviceByKey(deviceKey))
        return;
    QString cleaned = sn;
    // Embedded NUL characters are removed. A serial left empty is stored as twelve '0' characters.
    cleaned.remove(QChar(u'\0'));
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("000000000000");
    // Serial types other than package and device are not stored.
    if (type == SnType::PackageSn || type == SnType::DeviceSn)
        registry()->updateDeviceSn(deviceKey, cleaned, type);
}

void DeviceControlManage::updateFirmwareVersion(const QString &deviceKey, const QString &version)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    FirmwareConfig firmware = device->getFirmwareConfig().value_or(FirmwareConfig());
    // The version becomes the major version; the other firmware fields are kept from the stored
    // config or a default one.
    firmware.setMajorVer(version);
    registry()->updateDeviceFirmwareConfig(device->getDeviceKey(), firmware);
}

void DeviceControlManage::setPowerLineModeConfig(const QString &deviceKey, bool isAutoMode)
{
    // Not written to the record: the mode is only logged and signalled.
    info() << "[DeviceControlManage] setPowerLineModeConfig deviceKey:" << deviceKey << ", isAutoMode:" << isAutoMode;
    emit sigPowerLineModeChanged(deviceKey, isAutoMode);
}

void DeviceControlManage::setPowerOnDefaultPosModeConfig(const QString &deviceKey, DefaultPosMode posMode)
{
    // Not written to the record: the mode is only signalled.
    emit sigPowerOnDefaultPosModeChanged(deviceKey, posMode);
}
