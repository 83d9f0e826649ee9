#pragma once

// The device page's stored configuration: per scene its audio and video
// settings and one view configuration per device, kept in "deviceView.json";
// and each device's remembered slider values, kept in "positionSilder.json".
//
// All readers take a member only when it is present with the expected JSON
// type and otherwise keep the field; an integer must be a whole number (a
// fraction reads as 0).

#include "app/code/DeviceType.h"
#include "Filter.h"
#include "FilterParam.h"
#include "VXHidConfig.h"
#include "app/code/model/VXDeviceSetting.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

// Quarter turns of a view, 0 to 3.
using RotationType = std::int32_t;
// How a microphone follows the picture; the values are the media side's.
using AudioFollowMode = std::uint8_t;
// 0 all microphones mixed, 1 one microphone picked up alone.
using AudioOutputMode = std::uint8_t;

// One microphone's settings as a scene stores them (key, mute, offset, follow
// mode, volume) with the run-time facts kept beside them.
class VXAudioDeviceConfig
{
public:
    VXAudioDeviceConfig(std::int32_t deviceIndex, std::int32_t micIndex, const QString &deviceName,
                        AudioFollowMode mode, double volume, double volumeMax, double volumeMin,
                        bool isMuted, double offset, double offsetMin, double offsetMax, bool isEnabled,
                        bool hasUsbIds);
    // The values every new entry starts from.
    VXAudioDeviceConfig();

    void fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    std::int32_t deviceIndex = 1;
    std::int32_t micIndex = 1;
    QString deviceKey;
    QString deviceName;
    AudioFollowMode mode = 1;
    double volume = 50.0;
    double volumeMax = 100.0;
    double volumeMin = 0.0;
    bool isMuted = false;
    double offset = 0.0;
    double offsetMin = 0.0;
    double offsetMax = 3.0;
    bool isEnabled = true;
    bool hasUsbIds = false;
    // Another maker's microphone: listed after the others.
    bool isCommonMic = false;
};

class VXSceneAudioConfig
{
public:
    // Labels the output modes in the language current at this moment.
    VXSceneAudioConfig();

    void fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool isMonitorOn = false;
    double monitorVolume = 100.0;
    bool isMuteMonitor = false;
    QString monitorSpeakerKey;
    // 0 all microphones mixed, 1 one microphone picked up alone.
    std::uint8_t audioOutPutMode = 0;
    // Memory only.
    std::int32_t activeSingleModeMicDeviceIndex = 0;
    QString activeSingleModeMicDeviceKey_;
    QMap<QString, VXAudioDeviceConfig> micDevicesMap;
    QMap<std::uint8_t, VXOptionConfig> outputModeNames;
};

class VXSceneVideoConfig
{
public:
    void fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool getRotationAntiClockWiseOpened() const { return isRotationAntiClockWiseOpened_; }
    void setRotationAntiClockWiseOpened(bool value) { isRotationAntiClockWiseOpened_ = value; }
    bool getRotationClockWiseOpened() const { return isRotationClockWiseOpened_; }
    void setRotationClockWiseOpened(bool value) { isRotationClockWiseOpened_ = value; }
    std::int32_t getResolutionId() const { return resolutionId; }
    void setResolutionId(std::int32_t value) { resolutionId = value; }
    bool getIsVertical() const { return isVertical; }
    void setIsVertical(bool value) { isVertical = value; }
    double getMinScalingFactor() const { return minScalingFactor; }
    double getMaxScalingFactor() const { return maxScalingFactor; }

    bool isRotationAntiClockWiseOpened_ = false;
    bool isRotationClockWiseOpened_ = false;
    // 2 is the "1080P" output option.
    std::int32_t resolutionId = 2;
    bool isVertical = false;
    // Bounds of the digital zoom; memory only.
    double minScalingFactor = 1.0;
    double maxScalingFactor = 2.0;
};

// What the device page keeps about one device besides its live state.
class VXDeviceViewConfig
{
public:
    void fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    // Each replaces one member of the object and leaves the rest.
    void writeActiveFilterIndex(QJsonObject &object) const;
    void writeCustomFilters(QJsonObject &object) const;
    // Writes nothing when there is no HID configuration.
    void writeHidConfig(QJsonObject &object) const;
    void writeUvcParamsMap(QJsonObject &object) const;

    double getScalingFactor() const { return scalingFactor; }
    void setScalingFactor(double value) { scalingFactor = value; }
    RotationType getRotationType() const { return rotationType; }
    void setRotationType(const RotationType &value) { rotationType = value; }
    bool getHorizontalFlip() const { return horizontalFlip; }
    void setHorizontalFlip(bool value) { horizontalFlip = value; }
    bool getVerticalFlip() const { return verticalFlip; }
    void setVerticalFlip(bool value) { verticalFlip = value; }
    void setDeskModeFlag(bool value) { deskModeFlag = value; }
    void setWhiteBoardFlag(bool value) { whiteBoardFlag = value; }
    void setAuxFlag(bool value) { auxFlag = value; }
    void setAuxData(QVariant value) { auxData = std::move(value); }

    // Set by the holder; a record read from a file has index 0 and the type
    // of a missing device.
    std::uint32_t deviceIndex = 0;
    QString deviceKey;
    DeviceType deviceType = static_cast<DeviceType>(0xFFFF);
    VXDeviceSetting deviceSetting;
    VXAudioDeviceConfig audioConfig;
    QMap<FilterParamKey, FilterParam> uvcParamsMap;
    QMap<int, Filter> filtersMap;
    QList<PresetFilterParam> customFilters;
    std::optional<VXHidConfig> hidConfig;
    VXSceneVideoConfig videoConfig;
    // -1: no active preset. Written by its own writer only, never read.
    std::int32_t activeFilterIndex = -1;
    std::int32_t auxValue = 0;
    bool whiteBoardFlag = false;
    bool auxFlag = false;
    QVariant auxData;
    DeviceMode deviceMode = DeviceMode{0};
    bool deskModeFlag = false;
    double scalingFactor = 1.0;
    RotationType rotationType = 0;
    bool horizontalFlip = false;
    bool verticalFlip = false;
};

// One device's remembered slider and position values by id.
class VXPositionSliderConfig
{
public:
    void setDeviceKey(QString key) { deviceKey = std::move(key); }
    void setSliderValue(int id, double value) { positionSliderMap.insert(id, value); }
    void removeSliderValue(int id) { positionSliderMap.remove(id); }

    // Lenient: a missing or mistyped key reads as empty, a member name that
    // is not a number as id 0, a value that is not a number as 0.0.
    void fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    QString deviceKey;
    QMap<int, double> positionSliderMap;
};

// The part of a scene (0 to 2) or of one of its devices (3 to 8) that a
// partial save writes.
enum SceneConfigType : std::int32_t {
    VideoConfig = 0,
    AudioConfig = 1,
    DevicesMap = 2,
    ActiveFilterIndex = 3,
    CustomFilters = 4,
    UvcParamsMap = 5,
    HidConfig = 6,
    ActiveFilterAndCustomFilters = 7,
    CustomFiltersAndUvcParams = 8,
};

// One scene: its number (0 is the normal scene), name, audio and video
// settings and its devices by device key.
class VXDeviceViewSceneConfig
{
public:
    VXDeviceViewSceneConfig() = default;
    VXDeviceViewSceneConfig(std::int32_t order, const QString &sceneName, qint64 devicesCount);

    // "withVideoConfig" and "withAudioConfig" are not read: a scene holding
    // its video or audio object has it, so a written scene reads back with
    // both set.
    void fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    void writeVideoConfig(QJsonObject &object) const;
    void writeAudioConfig(QJsonObject &object) const;
    // Devices under the empty key are left out.
    void writeDevicesMap(QJsonObject &object) const;

    // A file holding one scene object (not the keyed scenes file).
    void loadConfig(const QString &path);
    // Rewrite one part of one scene (or of one of its devices) inside a
    // scenes file, leaving the rest of the file as read. A file that cannot
    // be read is left alone and not created.
    void updateJson(const QString &path, int order, const SceneConfigType &type);
    void updateJsonOfDevice(const QString &path, int order, QString deviceKey, const SceneConfigType &type);

    std::int32_t order = 0;
    QString sceneName;
    // Kept by the holder; never stored.
    qint64 devicesCount = 0;
    bool withVideoConfig = false;
    bool withAudioConfig = false;
    QMap<QString, VXDeviceViewConfig> devicesMap;
    VXSceneVideoConfig videoConfig;
    VXSceneAudioConfig audioConfig;
};

Q_DECLARE_METATYPE(VXAudioDeviceConfig)
Q_DECLARE_METATYPE(VXSceneAudioConfig)
Q_DECLARE_METATYPE(VXSceneVideoConfig)
Q_DECLARE_METATYPE(VXDeviceViewConfig)
Q_DECLARE_METATYPE(VXPositionSliderConfig)
Q_DECLARE_METATYPE(SceneConfigType)
Q_DECLARE_METATYPE(VXDeviceViewSceneConfig)

// Makes the records, and the maps and lists of them that queued signals
// carry, known by name. Safe to call more than once.
void registerDeviceSceneMetaTypes();
