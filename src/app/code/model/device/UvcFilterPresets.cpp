// The filter-preset side of the UVC filter manager: the "filters" sections of
// the per-device preset files, and applying and recognising a camera's preset.

#include "UvcFilterManage.h"

#include "app/code/model/device/PresetFiles.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/tool/utils/JsonFileUtils.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Presets go under this type when a file has no "DeviceType", when its "DeviceType" is neither an
// array nor a string, or when an entry's low 16 bits are zero.
constexpr DeviceType kFallbackType = static_cast<DeviceType>(0x00C0);

// One preset object; false (after its warning) when a key is not a name.
bool readPreset(const QJsonObject &object, int position, QList<Filter> &presets)
{
    // The file's own spelling of the name is kept beside the parsed key and passed into the
    // Filter.
    const QString keyText = object.value(QLatin1String("key")).toString();
    const FilterKey key = filterKeyFromName(keyText);
    // One unknown preset name fails the whole file. loadFiltersFromFile then returns before
    // touching the map, so a file's presets are stored all or nothing.
    if (key == FilterKey::Invalid) {
        qWarning().noquote() << "Invalid FilterKey:" << keyText;
        return false;
    }
    // The files' own "id" numbers are another numbering: the position is
    // what identifies a loaded preset.
    const bool isCustom = object.value(QLatin1String("isCustom")).toBool(false);
    // Both flags default to false when absent or not boolean.
    const bool isDefault = object.value(QLatin1String("isDefault")).toBool(false);

    QList<PresetFilterParam> params;
    const QJsonArray paramArray = object.value(QLatin1String("filterParams")).toArray();
    // A non-object entry in "filterParams" is skipped quietly, while an unknown parameter key
    // rejects the whole preset and with it the file.
    for (const QJsonValue &element : paramArray) {
        if (!element.isObject())
            continue;
        const QJsonObject param = element.toObject();
        const QString paramText = param.value(QLatin1String("key")).toString();
        const FilterParamKey paramKey = filterParamKeyFromName(paramText);
        if (paramKey == FilterParamKey::Invalid) {
            qWarning().noquote() << "Invalid filter parameter key:" << paramText;
            return false;
        }
        const bool isAuto = param.value(QLatin1String("isAuto")).toBool(false);
        // toInteger gives 0 when "value" is absent or not a whole number. The result is narrowed
        // to 32 bits.
        const auto value = static_cast<std::int32_t>(param.value(QLatin1String("value")).toInteger(0));
        params.append(PresetFilterParam(paramKey, value, isAuto));
    }
    presets.append(Filter(position, key, keyText, params, isCustom, isDefault));
    return true;
}

} // namespace

// Nothing is returned: a failing file is only logged, and the map keeps whatever the other files
// stored.
void UvcFilterManage::loadAllTypeFilters()
{
    // Clearing first makes a reload a replacement, so types that no file supplies this time
    // disappear from the map.
    allTypeDefaultFilters_.clear();
    const QStringList paths = listJsonFiles(QString::fromLatin1(preset_files::kFolder));
    for (const QString &path : paths) {
        if (!loadFiltersFromFile(path))
            qWarning() << "Failed to load filters:";
    }
}

bool UvcFilterManage::loadFiltersFromFile(const QString &path)
{
    // An empty result from the reader counts as a failed file.
    const std::optional<QJsonObject> file = readFilterFileRoot(path);
    if (!file)
        return false;
    const QJsonObject &root = *file;
    // A file of a model without presets (g5822.json ships so) is complete
    // as it is: its types have none.
    if (!root.contains(QLatin1String("filters"))) {
        qInfo().noquote() << "No filter presets in" << path;
        return true;
    }
    const QJsonValue filtersValue = root.value(QLatin1String("filters"));
    // A "filters" value that is present but not an array fails the file, unlike a missing section.
    if (!filtersValue.isArray())
        return false;

    // Presets are gathered locally so that a failing preset returns before anything reaches the
    // map.
    QList<Filter> presets;
    int position = 0;
    for (const QJsonValue &element : filtersValue.toArray()) {
        if (!element.isObject())
            continue;
        if (!readPreset(element.toObject(), position, presets))
            return false;
        // Only presets that were read advance the position. For [object, 5, object] the positions
        // are 0 and 1.
        ++position;
    }

    if (!root.contains(QLatin1String("DeviceType"))) {
        // insert replaces the list already under the fallback type, so the last such file read
        // wins.
        allTypeDefaultFilters_.insert(kFallbackType, presets);
    } else {
        const QJsonValue typesValue = root.value(QLatin1String("DeviceType"));
        QJsonArray types;
        if (typesValue.isArray()) {
            types = typesValue.toArray();
        } else if (typesValue.isString()) {
            // A single string is wrapped into a one-element array so both forms go through the
            // same loop.
            types.append(typesValue);
        } else {
            // Kept under the fallback type, but announced to nobody.
            allTypeDefaultFilters_.insert(kFallbackType, presets);
            return true;
        }
        for (const QJsonValue &type : types) {
            const quint64 number = preset_files::hexNumber(type.toString());
            const quint16 productId = quint16(number & 0xFFFF);
            // Only the low 16 bits choose the type. A parsed 0x10024 is stored under 0x0024, and
            // 0x10000 goes to the fallback type without the warning below, since the whole number
            // is not zero.
            allTypeDefaultFilters_.insert(productId != 0 ? static_cast<DeviceType>(productId) : kFallbackType,
                                          presets);
            if (number == 0)
                qDebug() << "[Warning] 无效的十六进制字符串：" << type;
        }
    }

    qInfo() << "allTypeDefaultFilters_" << allTypeDefaultFilters_.size();
    // Emitted once per file that stores presets, carrying the whole map so far, so listeners see
    // it grow file by file. Files without presets return earlier and emit nothing.
    emit sigAllTypeFiltersLoaded(allTypeDefaultFilters_);
    return true;
}

QList<Filter> UvcFilterManage::presetsOfType(DeviceType type) const
{
    // value() gives an empty list for a type that has no entry.
    return allTypeDefaultFilters_.value(type);
}

void UvcFilterManage::applyFilter(const QString &deviceKey, const FilterKey &key)
{
    // The presets come from the device's record, not from the type map, so edits kept in the
    // record, such as a changed Custom preset, are what get written.
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const QList<Filter> presets = device->getFilters();
    Filter chosen;
    for (const Filter &preset : presets) {
        // The first preset with the key wins, and later duplicates are ignored.
        if (preset.key == key) {
            chosen = preset;
            break;
        }
    }
    // Each parameter goes separately through changeUvcParam, in the preset's order. The cameras'
    // answers arrive later as signals.
    for (const PresetFilterParam &param : std::as_const(chosen.filterParams))
        changeUvcParam(deviceKey, param.key, param.value, param.isAuto);
}

void UvcFilterManage::changeCurrentFilter(const QString &deviceKey, const FilterKey &key)
{
    // Only the record changes here; no camera parameter is written.
    VideoDeviceManage::getInstance()->updateDeviceCurrentFilter(deviceKey, key);
}

std::optional<Filter> UvcFilterManage::findMatchingFilter(const QList<Filter> &filters,
                                                          const QHash<FilterParamKey, FilterParam> &uvcParams)
{
    // A preset parameter matches only if the camera reports that key as an image adjustment,
    // agrees on auto mode and, in manual mode, holds exactly the preset's value.
    const auto matches = [&](const PresetFilterParam &wanted) {
        const auto found = uvcParams.constFind(wanted.key);
        if (found == uvcParams.constEnd() || !found->isImgAdjust)
            return false;
        const bool cameraAuto = found->isAutoFlags();
        if (cameraAuto != wanted.isAuto)
            return false;
        // An automatic control's value is whatever the camera chose.
        return cameraAuto || found->getVal() == wanted.value;
    };
    for (const Filter &filter : filters) {
        // all_of is true for an empty parameter list, so a preset without parameters matches any
        // camera. List order decides between several matches.
        if (std::all_of(filter.filterParams.cbegin(), filter.filterParams.cend(), matches))
            return filter;
    }
    return std::nullopt;
}

void UvcFilterManage::updateFilterParam(QList<Filter> &filters, const FilterKey &key,
                                        const FilterParamKey &paramKey, const FilterParam &param)
{
    // Every preset with the key is updated, not just the first one. A parameter the preset lacks
    // is not added.
    for (Filter &filter : filters) {
        if (filter.key != key)
            continue;
        for (PresetFilterParam &preset : filter.filterParams) {
            if (preset.key == paramKey) {
                preset.isAuto = param.getIsAuto();
                preset.value = param.getVal();
            }
        }
    }
}
