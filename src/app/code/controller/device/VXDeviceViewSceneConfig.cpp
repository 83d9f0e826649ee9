/*
 * Turns the device page's stored settings (microphones, scene audio and video, per-device views,
 * remembered sliders and whole scenes) into JSON objects and back. Each record's toJson writes
 * exactly the members its fromJson reads, so run-time fields survive only in memory. A scene nests
 * its audio config, which nests microphones, and a map of device views. Besides whole-object
 * loading, updateJson and updateJsonOfDevice read a keyed scenes file, replace one member of one
 * scene or device, and write the whole document back.
 */
#include "VXDeviceViewSceneConfig.h"

#include "ConfigJsonReaders.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/language/LanguageManagerV2.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

// -- one microphone ---------------------------------------------------------

VXAudioDeviceConfig::VXAudioDeviceConfig(std::int32_t deviceIndex, std::int32_t micIndex,
                                         const QString &deviceName, AudioFollowMode mode, double volume,
                                         double volumeMax, double volumeMin, bool isMuted, double offset,
                                         double offsetMin, double offsetMax, bool isEnabled, bool hasUsbIds)
    : deviceIndex(deviceIndex),
      micIndex(micIndex),
      deviceName(deviceName),
      mode(mode),
      volume(volume),
      volumeMax(volumeMax),
      volumeMin(volumeMin),
      isMuted(isMuted),
      offset(offset),
      offsetMin(offsetMin),
      offsetMax(offsetMax),
      isEnabled(isEnabled),
      hasUsbIds(hasUsbIds)
{
}

// Delegates with the same values the member initializers give: follow mode 1, volume 50 within
// 0..100, offset 0 within 0..3, enabled; deviceKey starts empty and isCommonMic false.
VXAudioDeviceConfig::VXAudioDeviceConfig()
    : VXAudioDeviceConfig(1, 1, QString(), 1, 50.0, 100.0, 0.0, false, 0.0, 0.0, 3.0, true, false)
{
}

// Reads only the five stored members; indexes, name, limits and the enabled and USB flags keep
// their current values.
void VXAudioDeviceConfig::fromJson(const QJsonObject &object)
{
    readString(object, "deviceKey", deviceKey);
    readBool(object, "isMuted", isMuted);
    readDouble(object, "offset", offset);
    readNarrowed(object, "mode", mode);
    const QJsonValue volumeValue = object.value(QLatin1String("volume"));
    // Volume is rounded to two decimals through text, e.g. 33.3333 becomes "33.33" and then 33.33;
    // it is not clamped to volumeMin or volumeMax.
    if (volumeValue.isDouble())
        volume = QString::number(volumeValue.toDouble(), 'f', 2).toDouble();
}

// Mirrors fromJson member for member, so a written microphone reads back with the same five
// values.
QJsonObject VXAudioDeviceConfig::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("deviceKey"), deviceKey);
    object.insert(QLatin1String("isMuted"), isMuted);
    object.insert(QLatin1String("offset"), offset);
    // The one-byte mode is widened to int so it is stored as a plain JSON number.
    object.insert(QLatin1String("mode"), int(mode));
    object.insert(QLatin1String("volume"), volume);
    return object;
}

// -- scene audio -----------------------------------------------------------

VXSceneAudioConfig::VXSceneAudioConfig()
{
    LanguageManagerV2 *language = LanguageManagerV2::getInstance();
    // Keyed by the same values 0 and 1 that audioOutPutMode holds, so the current mode can look up
    // its label directly.
    outputModeNames.insert(0, VXOptionConfig{QStringLiteral("mix"), language->translate("Mixing"), 0, true});
    outputModeNames.insert(
        1, VXOptionConfig{QStringLiteral("singer"), language->translate("SingleDevicePickup"), 1, true});
}

// Merges into the current state: micDevicesMap is not cleared, so microphones already held but
// absent from the JSON stay. activeSingleModeMicDeviceIndex and outputModeNames are never read.
void VXSceneAudioConfig::fromJson(const QJsonObject &object)
{
    readBool(object, "isMonitorOn", isMonitorOn);
    readDouble(object, "monitorVolume", monitorVolume);
    readBool(object, "isMuteMonitor", isMuteMonitor);
    readString(object, "monitorSpeakerKey", monitorSpeakerKey);
    readNarrowed(object, "audioOutPutMode", audioOutPutMode);
    readString(object, "activeSingleModeMicDeviceKey_", activeSingleModeMicDeviceKey_);

    // The scalar members are already read at this point, so a missing or non-object map keeps them
    // and leaves the existing microphones untouched.
    const QJsonValue mics = object.value(QLatin1String("micDevicesMap"));
    if (!mics.isObject())
        return;
    const QJsonObject members = mics.toObject();
    for (auto member = members.begin(); member != members.end(); ++member) {
        // Stored files rely on this: an entry under the empty key (which
        // sorts first) ends the reading.
        if (member.key().isEmpty())
            break;
        // Each entry starts from the default values and is overlaid; a non-object value becomes an
        // empty object, so the entry keeps all defaults. The map key and the stored deviceKey are
        // read independently.
        VXAudioDeviceConfig mic;
        mic.fromJson(member.value().toObject());
        micDevicesMap.insert(member.key(), mic);
    }
}

// Skips the empty key, so what it writes never triggers the reader's stop rule.
QJsonObject VXSceneAudioConfig::toJson() const
{
    QJsonObject mics;
    for (auto entry = micDevicesMap.cbegin(); entry != micDevicesMap.cend(); ++entry) {
        if (!entry.key().isEmpty())
            mics.insert(entry.key(), entry->toJson());
    }
    QJsonObject object;
    object.insert(QLatin1String("isMonitorOn"), isMonitorOn);
    object.insert(QLatin1String("monitorVolume"), monitorVolume);
    object.insert(QLatin1String("isMuteMonitor"), isMuteMonitor);
    object.insert(QLatin1String("monitorSpeakerKey"), monitorSpeakerKey);
    object.insert(QLatin1String("audioOutPutMode"), int(audioOutPutMode));
    object.insert(QLatin1String("activeSingleModeMicDeviceKey_"), activeSingleModeMicDeviceKey_);
    object.insert(QLatin1String("micDevicesMap"), mics);
    return object;
}

// -- scene video -----------------------------------------------------------

void VXSceneVideoConfig::fromJson(const QJsonObject &object)
{
    // The zoom bounds are not stored, so they keep their initial 1.0 and 2.0.
    readBool(object, "isRotationAntiClockWiseOpened_", isRotationAntiClockWiseOpened_);
    readBool(object, "isRotationClockWiseOpened_", isRotationClockWiseOpened_);
    readNarrowed(object, "resolutionId", resolutionId);
    readBool(object, "isVertical", isVertical);
}

QJsonObject VXSceneVideoConfig::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("isRotationAntiClockWiseOpened_"), isRotationAntiClockWiseOpened_);
    object.insert(QLatin1String("isRotationClockWiseOpened_"), isRotationClockWiseOpened_);
    object.insert(QLatin1String("resolutionId"), resolutionId);
    object.insert(QLatin1String("isVertical"), isVertical);
    return object;
}

// -- one device's view -----------------------------------------------------

void VXDeviceViewConfig::fromJson(const QJsonObject &object)
{
    // Merges like the audio reader: uvcParamsMap keeps parameters absent from the JSON, and
    // customFilters is appended to rather than replaced.
    readString(object, "deviceKey", deviceKey);
    readDouble(object, "scalingFactor", scalingFactor);
    readInt32(object, "rotationType", rotationType);
    readBool(object, "horizontalFlip", horizontalFlip);
    readBool(object, "verticalFlip", verticalFlip);

    // Member names are ignored; each parameter is keyed by its own stored "key". If two members
    // carry the same key, the one later in sorted member order wins.
    const QJsonValue params = object.value(QLatin1String("uvcParamsMap"));
    if (params.isObject()) {
        const QJsonObject members = params.toObject();
        for (auto member = members.begin(); member != members.end(); ++member) {
            const QJsonObject stored = member.value().toObject();
            // A parameter the reader does not know would come back as a
            // default and could overwrite a real one: skip it.
            if (filterParamKeyFromName(stored.value(QLatin1String("key")).toString())
                == FilterParamKey::Invalid)
                continue;
            FilterParam param;
            param.fromJson(stored);
            uvcParamsMap.insert(param.key, param);
        }
    }

    const QJsonValue filters = object.value(QLatin1String("customFilters"));
    if (filters.isArray()) {
        const QJsonArray elements = filters.toArray();
        for (const QJsonValue &element : elements) {
            PresetFilterParam param;
            param.fromJson(element.toObject());
            customFilters.append(param);
        }
    }

    // hidConfig changes only when an object is present; otherwise any earlier value, or its
    // absence, stays.
    const QJsonValue hid = object.value(QLatin1String("hidConfig"));
    if (hid.isObject()) {
        VXHidConfig read;
        read.fromJson(hid.toObject());
        hidConfig = std::move(read);
    }
}

// activeFilterIndex is left out, so it reaches a file only through updateJsonOfDevice. Index,
// type, setting, filters map, flags and aux data are never stored.
QJsonObject VXDeviceViewConfig::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("deviceKey"), deviceKey);
    writeUvcParamsMap(object);
    writeCustomFilters(object);
    writeHidConfig(object);
    object.insert(QLatin1String("scalingFactor"), scalingFactor);
    object.insert(QLatin1String("rotationType"), rotationType);
    object.insert(QLatin1String("horizontalFlip"), horizontalFlip);
    object.insert(QLatin1String("verticalFlip"), verticalFlip);
    return object;
}

void VXDeviceViewConfig::writeActiveFilterIndex(QJsonObject &object) const
{
    object.insert(QLatin1String("activeFilterIndex"), activeFilterIndex);
}

// Replaces the whole array; an empty list writes [] and so clears stored filters.
void VXDeviceViewConfig::writeCustomFilters(QJsonObject &object) const
{
    QJsonArray filters;
    for (const PresetFilterParam &param : customFilters)
        filters.append(param.toJson());
    object.insert(QLatin1String("customFilters"), filters);
}

// Because nothing is written when hidConfig is empty, a partial device save keeps whatever HID
// member the file already holds.
void VXDeviceViewConfig::writeHidConfig(QJsonObject &object) const
{
    if (hidConfig)
        object.insert(QLatin1String("hidConfig"), hidConfig->toJson());
}

// Uses the name the parameter's own toJson writes under "key" as the member name, which is where
// the reader looks it up. A parameter whose JSON has no string "key" is dropped.
void VXDeviceViewConfig::writeUvcParamsMap(QJsonObject &object) const
{
    QJsonObject params;
    for (const FilterParam &param : uvcParamsMap) {
        const QJsonObject written = param.toJson();
        const QJsonValue name = written.value(QLatin1String("key"));
        if (name.isString())
            params.insert(name.toString(), written);
    }
    object.insert(QLatin1String("uvcParamsMap"), params);
}

// -- remembered sliders ----------------------------------------------------

void VXPositionSliderConfig::fromJson(const QJsonObject &object)
{
    // Unlike the other readers it assigns unconditionally and does not clear the map first.
    deviceKey = object.value(QLatin1String("deviceKey")).toString();
    const QJsonObject values = object.value(QLatin1String("positionSliderMap")).toObject();
    for (auto member = values.begin(); member != values.end(); ++member)
        positionSliderMap.insert(member.key().toInt(), member.value().toDouble(0.0));
}

QJsonObject VXPositionSliderConfig::toJson() const
{
    QJsonObject values;
    for (auto entry = positionSliderMap.cbegin(); entry != positionSliderMap.cend(); ++entry)
        values.insert(QString::number(entry.key()), entry.value());
    QJsonObject object;
    object.insert(QLatin1String("deviceKey"), deviceKey);
    object.insert(QLatin1String("positionSliderMap"), values);
    return object;
}

// -- one scene -------------------------------------------------------------

VXDeviceViewSceneConfig::VXDeviceViewSceneConfig(std::int32_t order, const QString &sceneName,
                                                 qint64 devicesCount)
    : order(order), sceneName(sceneName), devicesCount(devicesCount)
{
}

// order and sceneName keep their values when absent. devicesMap is replaced outright, while
// audioConfig merges into its existing microphones.
void VXDeviceViewSceneConfig::fromJson(const QJsonObject &object)
{
    readInt32(object, "order", order);
    readString(object, "sceneName", sceneName);

    const QJsonValue video = object.value(QLatin1String("videoConfig"));
    withVideoConfig = video.isObject();
    if (withVideoConfig)
        videoConfig.fromJson(video.toObject());
    const QJsonValue audio = object.value(QLatin1String("audioConfig"));
    withAudioConfig = audio.isObject();
    if (withAudioConfig)
        audioConfig.fromJson(audio.toObject());

    devicesMap.clear();
    const QJsonValue devices = object.value(QLatin1String("devicesMap"));
    if (!devices.isObject())
        return;
    const QJsonObject members = devices.toObject();
    for (auto member = members.begin(); member != members.end(); ++member) {
        // Skipped entries are only logged; an empty device key is accepted here even though
        // writeDevicesMap leaves it out.
        if (!member.value().isObject()) {
            qWarning() << "[SceneConfig] Invalid device entry:" << member.key();
            continue;
        }
        VXDeviceViewConfig device;
        device.fromJson(member.value().toObject());
        devicesMap.insert(member.key(), device);
    }
}

// Video and audio are written whatever the two flags say. The flags themselves are written but
// recomputed from presence on reading.
QJsonObject VXDeviceViewSceneConfig::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("order"), order);
    object.insert(QLatin1String("sceneName"), sceneName);
    object.insert(QLatin1String("withVideoConfig"), withVideoConfig);
    writeVideoConfig(object);
    object.insert(QLatin1String("withAudioConfig"), withAudioConfig);
    writeAudioConfig(object);
    writeDevicesMap(object);
    return object;
}

void VXDeviceViewSceneConfig::writeVideoConfig(QJsonObject &object) const
{
    object.insert(QLatin1String("videoConfig"), videoConfig.toJson());
}

void VXDeviceViewSceneConfig::writeAudioConfig(QJsonObject &object) const
{
    object.insert(QLatin1String("audioConfig"), audioConfig.toJson());
}

void VXDeviceViewSceneConfig::writeDevicesMap(QJsonObject &object) const
{
    QJsonObject devices;
    for (auto entry = devicesMap.cbegin(); entry != devicesMap.cend(); ++entry) {
        if (!entry.key().isEmpty())
            devices.insert(entry.key(), entry->toJson());
    }
    object.insert(QLatin1String("devicesMap"), devices);
}

void VXDeviceViewSceneConfig::loadConfig(const QString &path)
{
    // Treats the whole file as one scene, whereas the update methods index scenes by order inside
    // a larger object.
    fromJson(readConfigJsonObject(path));
}

void VXDeviceViewSceneConfig::updateJson(const QString &path, int order, const SceneConfigType &type)
{
    bool ok = false;
    // Nothing is written unless the read reports success, so a failed read never replaces the file
    // with a partial document.
    QJsonObject root = readConfigJsonObject(path, &ok);
    if (!ok)
        return;
    // Scenes are top-level members named by the order argument, not this->order: order 2 gives
    // "2". A missing scene becomes an empty object holding only the written member.
    const QString sceneKey = QString::number(order);
    QJsonObject scene = root.value(sceneKey).toObject();
    switch (type) {
    case VideoConfig:
        writeVideoConfig(scene);
        break;
    case AudioConfig:
        writeAudioConfig(scene);
        break;
    case DevicesMap:
        writeDevicesMap(scene);
        break;
    // Device-level types 3 to 8 land here; the scene is then written back unchanged, or created
    // empty if it was missing.
    default:
        break;
    }
    root.insert(sceneKey, scene);
    // The whole document is rewritten, so members of other scenes pass through as they were read.
    FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(root));
}

void VXDeviceViewSceneConfig::updateJsonOfDevice(const QString &path, int order, QString deviceKey,
                                                 const SceneConfigType &type)
{
    bool ok = false;
    QJsonObject root = readConfigJsonObject(path, &ok);
    if (!ok)
        return;
    const QString sceneKey = QString::number(order);
    QJsonObject scene = root.value(sceneKey).toObject();
    QJsonObject devices = scene.value(QLatin1String("devicesMap")).toObject();
    // A device missing from the file starts as an empty object and ends up holding only the
    // members written below, without a deviceKey member.
    QJsonObject device = devices.value(deviceKey).toObject();

    // Inserts a default configuration for a key the scene does not hold yet.
    const VXDeviceViewConfig &config = devicesMap[deviceKey];
    switch (type) {
    case ActiveFilterIndex:
        // With a default record this writes -1, meaning no active preset.
        config.writeActiveFilterIndex(device);
        break;
    case CustomFilters:
        config.writeCustomFilters(device);
        break;
    case UvcParamsMap:
        config.writeUvcParamsMap(device);
        break;
    case HidConfig:
        config.writeHidConfig(device);
        break;
    // The combined types replace both members in one write, e.g. active index and filter list
    // together, and keep every other stored member of the device.
    case ActiveFilterAndCustomFilters:
        config.writeActiveFilterIndex(device);
        config.writeCustomFilters(device);
        break;
    case CustomFiltersAndUvcParams:
        config.writeCustomFilters(device);
        config.writeUvcParamsMap(device);
        break;
    // Scene-level types 0 to 2 write nothing into the device, but it is still stored back, so a
    // missing device appears as an empty object.
    default:
        break;
    }

    devices.insert(deviceKey, device);
    scene.insert(QLatin1String("devicesMap"), devices);
    root.insert(sceneKey, scene);
    FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(root));
}

// Registers the scene records and the map and list shapes of them by name so they can travel
// through QVariant and queued signals.
void registerDeviceSceneMetaTypes()
{
    qRegisterMetaType<VXOptionConfig>();
    qRegisterMetaType<VXHidConfig>();
    qRegisterMetaType<VXAudioDeviceConfig>();
    qRegisterMetaType<VXSceneAudioConfig>();
    qRegisterMetaType<VXSceneVideoConfig>();
    qRegisterMetaType<VXDeviceViewConfig>();
    qRegisterMetaType<VXPositionSliderConfig>();
    qRegisterMetaType<VXDeviceViewSceneConfig>();
    qRegisterMetaType<SceneConfigType>();
    qRegisterMetaType<QMap<int, VXDeviceViewSceneConfig>>();
    qRegisterMetaType<QMap<quint32, VXDeviceViewConfig>>();
    qRegisterMetaType<QMap<QString, VXDeviceViewConfig>>();
    qRegisterMetaType<QMap<int, VXAudioDeviceConfig>>();
    qRegisterMetaType<QList<VXAudioDeviceConfig>>();
    qRegisterMetaType<QList<VXPositionSliderConfig>>();
}
