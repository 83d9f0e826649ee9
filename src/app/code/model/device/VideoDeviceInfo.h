#pragma once

// The registry's record of one camera or camera accessory, USB or network,
// with the small records only it holds: preset positions, firmware versions
// and SD-card space. Records are plain values; readers get copies.

#include "app/code/DeviceType.h"
#include "app/code/controller/device/Filter.h"
#include "app/code/controller/device/FilterParam.h"
#include "app/code/controller/media/PushPullParam.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/DeviceMicInfo.h"
#include "app/code/model/device/SDCardRecordInfo.h"
#include "app/code/model/device/WirelessNetworkInfo.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// How a device is reached. Devices with NOT_CONNECTED are left out of the
// saved device list.
enum class ConnectedType : std::uint8_t {
    NOT_CONNECTED = 0,
    USB_CONNECTED = 1,
    WIFI_CONNECTED = 2,
    // The user asked to disconnect a Wi-Fi device and the link has not yet
    // dropped; the state stays Connected meanwhile.
    USER_DISCONNECTED = 3,
};

enum class ConnectedSta : std::uint8_t {
    Init = 0,
    Connected = 1,
};

// A device key and its capture index, as the registry names the device the
// pages control. A metatype through Qt's own support of std::pair.
using DeviceKeyIndexPair = std::pair<QString, quint32>;

// One preset position. Motor presets use the angles and the zoom; virtual
// presets (devices without motors) the crop rectangle and capture format.
struct PresetPosConfig
{
    // Each member under its own name, "rollPos" only when present.
    QJsonObject toJson() const;
    // A key that is missing or of another type leaves its member alone.
    void fromJson(const QJsonObject &object);

    QString presetPosKey;
    // Path of the preset's screenshot.
    QString icon;
    float yawPos = 0.0f;
    float pitchPos = 0.0f;
    // Only devices with a roll axis.
    std::optional<float> rollPos;
    int zoomValue = 0;
    bool isVirtualPreset = false;
    float softZoom = 1.0f;
    float ptzX = 0.0f;
    float ptzY = 0.0f;
    float ptzW = 1.0f;
    float ptzH = 1.0f;
    int resolutionWidth = 0;
    int resolutionHeight = 0;
    float fps = 30.0f;
    int hardwareZoom = 0;
};

// Firmware versions by index: 1 to 6 the device's modules, 7 the device's
// firmware, 8 the newest version the firmware server offers.
class FirmwareConfig
{
    Q_GADGET

public:
    static constexpr int kFirmwareVersionIndex = 7;
    static constexpr int kNewestVersionIndex = 8;

    // Every index of the key table at "0.0.0".
    FirmwareConfig();

    // Empty for an index without a version.
    QString getVersion(int index) const { return versions.value(index); }
    void setVersion(int index, const QString &version) { versions.insert(index, version); }
    QString getFirmwareVersion() const { return getVersion(kFirmwareVersionIndex); }
    void setFirmwareVersion(const QString &version) { setVersion(kFirmwareVersionIndex, version); }
    QString getMajorVer() const { return majorVer; }
    void setMajorVer(const QString &version) { majorVer = version; }
    QMap<int, QString> getVersions() const { return versions; }
    QMap<int, QString> getVersionKeys() const { return versionKeys; }

    // The non-empty versions joined with "/": those of the given indices in
    // their order or, for an empty list, the module versions (all indices
    // but 7 and 8) in ascending order.
    QString getDisplayVersion(const QList<int> &indices) const;

    // The key of every index of the key table, ascending, then "majorVer".
    QJsonObject toJson() const;
    // Every key of the key table that the object has (a value that is no
    // text reads as empty), then "majorVer" when present; other keys are
    // ignored.
    void fromJson(const QJsonObject &object);

private:
    QMap<int, QString> versions;
    QMap<int, QString> versionKeys;
    QString majorVer;
};

// The memory card's space.
struct SDCardInfo
{
    // Sizes in bytes and in GB, and the used share in whole percent.
    QJsonObject toJson() const;

    qint64 totalSpace = 0;
    qint64 usedSpace = 0;
    bool isMounted = false;
    // The device reported the card as too slow. Not in the JSON form.
    bool isSpeedLow = false;
};

class VideoDeviceInfo
{
    Q_GADGET

public:
    VideoDeviceInfo() = default;

    int getDeviceIndex() const { return deviceIndex; }
    void setDeviceIndex(int value) { deviceIndex = value; }
    QString getDeviceSn() const { return deviceSn; }
    void setDeviceSn(const QString &value) { deviceSn = value; }
    QString getPackageSn() const { return packageSn; }
    void setPackageSn(const QString &value) { packageSn = value; }
    QString getDeviceKey() const { return deviceKey; }
    void setDeviceKey(const QString &value) { deviceKey = value; }
    DeviceType getDeviceType() const { return deviceType; }
    void setDeviceType(const DeviceType &value) { deviceType = value; }
    QString getDeviceName() const { return deviceName; }
    void setDeviceName(const QString &value) { deviceName = value; }
    QString getCustomDeviceName() const { return customDeviceName; }
    void setCustomDeviceName(const QString &value) { customDeviceName = value; }
    bool getSupportRename() const { return supportRename; }
    void setSupportRename(bool value) { supportRename = value; }
    bool getSupportWbFineTune() const { return supportWbFineTune; }
    void setSupportWbFineTune(bool value) { supportWbFineTune = value; }
    quint16 getProductId() const { return productId; }
    void setProductId(quint16 value) { productId = value; }
    quint16 getRealProductId() const { return realProductId; }
    void setRealProductId(quint16 value) { realProductId = value; }
    QString getMacAddress() const { return macAddress; }
    void setMacAddress(const QString &value) { macAddress = value; }
    QString getDeviceVersion() const { return deviceVersion; }
    void setDeviceVersion(const QString &value) { deviceVersion = value; }
    std::optional<FirmwareConfig> getFirmwareConfig() const { return firmwareConfig; }
    void setFirmwareConfig(const std::optional<FirmwareConfig> &value) { firmwareConfig = value; }
    bool getIsNeedUpdateFireware() const { return isNeedUpdateFireware; }
    void setIsNeedUpdateFireware(bool value) { isNeedUpdateFireware = value; }
    QMap<QString, QString> getReleaseNotes() const { return releaseNotes; }
    void setReleaseNotes(const QMap<QString, QString> &value) { releaseNotes = value; }
    QString getDeviceImgUrl() const { return deviceImgUrl; }
    void setDeviceImgUrl(const QString &value) { deviceImgUrl = value; }
    QString getProductName() const { return productName; }
    void setProductName(const QString &value) { productName = value; }
    int getBatteryLevel() const { return batteryLevel; }
    void setBatteryLevel(int value)
    {
        batteryLevel = value;
        batteryReported = true;
    }
    // Whether the device has reported its level since the record was made:
    // until then the level is a placeholder that views must not show.
    bool getBatteryReported() const { return batteryReported; }
    bool getIsCharging() const { return isCharging; }
    void setIsCharging(bool value) { isCharging = value; }
    bool getIsUsbInserted() const { return isUsbInserted; }
    void setIsUsbInserted(bool value) { isUsbInserted = value; }
    bool getIsSaved() const { return isSaved; }
    void setIsSaved(bool value) { isSaved = value; }
    bool getIsSameNetAsComputer() const { return isSameNetAsComputer; }
    void setIsSameNetAsComputer(bool value) { isSameNetAsComputer = value; }
    bool getIsUsed() const { return isUsed; }
    void setIsUsed(bool value) { isUsed = value; }
    bool getIsUvcUsed() const { return isUvcUsed; }
    void setIsUvcUsed(bool value) { isUvcUsed = value; }
    bool getIsRistUsed() const { return isRistUsed; }
    void setIsRistUsed(bool value) { isRistUsed = value; }
    ConnectedType getConnectedType() const { return connectedType; }
    void setConnectedType(const ConnectedType &value) { connectedType = value; }
    ConnectedSta getConnectedSta() const { return connectedSta; }
    void setConnectedSta(const ConnectedSta &value) { connectedSta = value; }
    bool getIsInConfigWireless() const { return isInConfigWireless; }
    // Also writes the flag (1 or 0) into the set-up state; the registry's
    // update then stores the state it means.
    void setIsInConfigWireless(bool value);
    ConfiguringNetInfo getConfiguringNetInfo() const { return configuringNetInfo; }
    void setConfiguringNetInfo(const ConfiguringNetInfo &value) { configuringNetInfo = value; }
    std::optional<WirelessNetworkInfo> getConnWifiInfo() const { return connWifiInfo; }
    void setConnWifiInfo(const std::optional<WirelessNetworkInfo> &value) { connWifiInfo = value; }
    QList<PresetPosConfig> getPresetPosConfig() const { return presetPosConfig; }
    void setPresetPosConfig(const QList<PresetPosConfig> &value) { presetPosConfig = value; }
    QString getPowerOnPosScreenshotPath() const { return powerOnPosScreenshotPath; }
    void setPowerOnPosScreenshotPath(const QString &value) { powerOnPosScreenshotPath = value; }
    FilterKey getCurrentFilter() const { return currentFilter; }
    void setCurrentFilter(const FilterKey &value) { currentFilter = value; }
    int getGradingFilter() const { return gradingFilter; }
    void setGradingFilter(int value) { gradingFilter = value; }
    QList<Filter> getFilters() const { return filters; }
    void setFilters(const QList<Filter> &value) { filters = value; }
    QHash<FilterParamKey, FilterParam> getUvcParams() const { return uvcParams; }
    void setUvcParams(const QHash<FilterParamKey, FilterParam> &value) { uvcParams = value; }
    std::optional<DeviceCtrlConfig> getDeviceCtrlConfig() const { return deviceCtrlConfig; }
    void setDeviceCtrlConfig(const std::optional<DeviceCtrlConfig> &value) { deviceCtrlConfig = value; }
    std::optional<SDCardInfo> getSdCardInfo() const { return sdCardInfo; }
    void setSdCardInfo(const std::optional<SDCardInfo> &value) { sdCardInfo = value; }
    std::optional<SDCardRecordInfo> getSdCardRecordInfo() const { return sdCardRecordInfo; }
    void setSdCardRecordInfo(const std::optional<SDCardRecordInfo> &value) { sdCardRecordInfo = value; }
    std::optional<DeviceMicInfo> getDeviceMicInfo() const { return deviceMicInfo; }
    // A held record is assigned to, so it signals the properties that change.
    void setDeviceMicInfo(const std::optional<DeviceMicInfo> &value) { deviceMicInfo = value; }
    QList<PushPullParam> getPullParams() const { return pullParams; }
    // Stores the list only when it differs; true when it did.
    bool setPullParams(const QList<PushPullParam> &value);

    // Preset positions. Each acts on the first preset with the key and
    // returns false, changing nothing, when there is none.
    bool updatePresetPosYawByKey(const QString &key, float yawPos);
    bool updatePresetPosPitchByKey(const QString &key, float pitchPos);
    bool updatePresetPosRollByKey(const QString &key, float rollPos);
    bool updatePresetPosZoomByKey(const QString &key, int zoomValue);
    bool updatePresetPosIconByKey(const QString &key, const QString &icon);
    bool updateVirtualPresetPosByKey(const QString &key, float softZoom, float ptzX, float ptzY,
                                     float ptzW, float ptzH, int resolutionWidth,
                                     int resolutionHeight, float fps, int hardwareZoom);
    // Appends without looking for the key: callers look first.
    void addPresetPos(PresetPosConfig preset);
    std::optional<PresetPosConfig> getPresetPosByKey(const QString &key) const;
    // Removes every preset with the key; returns how many.
    int removePresetPos(const QString &key);

    // -1 while the device has no UVC parameters at all; 0 for a parameter
    // it lacks.
    int getUvcParamValue(FilterParamKey key) const;

    // "qrc" joined to the turned picture of the record's type.
    QString getDeviceRotateImgUrl() const;

    // The saved device list's form. Persisted fields only: no Wi-Fi or
    // firmware information, and the connection state always reads back as
    // Init.
    QJsonObject toJson() const;
    // For a freshly made record. Each key is taken only when present with
    // its JSON type; a type the supported-device table lacks becomes 0xFFFF.
    void fromJson(const QJsonObject &object);
    // The device pages' form: the saved form with the live state, the Wi-Fi
    // and firmware information, the release notes in the interface language
    // and the turned picture.
    QJsonObject toUiJson() const;

    // The model's display name; empty for a type without a row.
    static QString productNameForType(const DeviceType &type);
    // The picture's resource path; empty for a type without a row or
    // without a picture.
    static QString deviceImageForType(const DeviceType &type);
    // The turned picture for the models that have one, otherwise the
    // normal picture.
    static QString deviceRotateImageForType(const DeviceType &type);

private:
    // Runs `edit` on the first preset with the key; false when there is none.
    bool editPresetPos(const QString &key, const std::function<void(PresetPosConfig &)> &edit);

    int deviceIndex = 0;
    QString deviceSn;
    // Written to the saved list, never read back.
    QString packageSn;
    QString deviceKey;
    DeviceType deviceType = static_cast<DeviceType>(0xFFFF);
    QString deviceName;
    QString customDeviceName;
    bool supportRename = false;
    bool supportWbFineTune = false;
    quint16 productId = 0;
    quint16 realProductId = 0;
    QString macAddress;
    QString deviceVersion;
    std::optional<FirmwareConfig> firmwareConfig;
    bool isNeedUpdateFireware = false;
    // By language code ("en", "zh-hans", ...), lines separated by line feeds.
    QMap<QString, QString> releaseNotes;
    QString deviceImgUrl;
    // The product string the device reports.
    QString productName;
    int batteryLevel = 0;
    bool batteryReported = false;
    bool isCharging = false;
    bool isUsbInserted = false;
    bool isSaved = false;
    bool isSameNetAsComputer = false;
    bool isUsed = false;
    bool isUvcUsed = false;
    bool isRistUsed = false;
    ConnectedType connectedType = ConnectedType::NOT_CONNECTED;
    ConnectedSta connectedSta = ConnectedSta::Init;
    bool isInConfigWireless = false;
    ConfiguringNetInfo configuringNetInfo;
    std::optional<WirelessNetworkInfo> connWifiInfo;
    QList<PresetPosConfig> presetPosConfig;
    QString powerOnPosScreenshotPath;
    FilterKey currentFilter = FilterKey::Invalid;
    int gradingFilter = 0;
    QList<Filter> filters;
    QHash<FilterParamKey, FilterParam> uvcParams;
    std::optional<DeviceCtrlConfig> deviceCtrlConfig;
    std::optional<SDCardInfo> sdCardInfo;
    std::optional<SDCardRecordInfo> sdCardRecordInfo;
    std::optional<DeviceMicInfo> deviceMicInfo;
    QList<PushPullParam> pullParams;
};

// Registers, under their names, every type the registry's signals carry, so
// they also cross threads in queued connections. Safe to call repeatedly.
void registerVideoDeviceMetaTypes();

Q_DECLARE_METATYPE(ConnectedType)
Q_DECLARE_METATYPE(ConnectedSta)
Q_DECLARE_METATYPE(PresetPosConfig)
Q_DECLARE_METATYPE(FirmwareConfig)
Q_DECLARE_METATYPE(SDCardInfo)
Q_DECLARE_METATYPE(VideoDeviceInfo)
Q_DECLARE_METATYPE(std::optional<VideoDeviceInfo>)
Q_DECLARE_METATYPE(std::optional<FirmwareConfig>)
Q_DECLARE_METATYPE(std::optional<SDCardInfo>)
Q_DECLARE_METATYPE(std::optional<DeviceCtrlConfig>)
Q_DECLARE_METATYPE(std::optional<WirelessNetworkInfo>)
Q_DECLARE_METATYPE(std::optional<ConnectedType>)
