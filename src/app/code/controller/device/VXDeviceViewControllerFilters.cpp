// The image filters of the device view controller: the filter sets of every
// camera family read from the ":/json" resources, which filter a camera's
// values match, its active and custom filter, activating a filter and the
// restores of the image effects and controls. GUI thread; the restores hand
// their device work to the runner.

#include "VXDeviceViewController.h"

#include "app/code/tool/utils/JsonFileUtils.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Used when a filter file's DeviceType is missing or not valid hex, since toInt then yields 0.
constexpr int kDefaultFamily = 0x00C0;
// Keeps the filters of the device controlled before it.
constexpr int kKeepsFiltersType = 0x7609;
constexpr std::uint16_t kBacklightResetProductId = 0x00C0;

// The parameters a filter file may set, by the names it uses.
std::optional<FilterParamKey> filterFileParamKey(const QString &name)
{
    // Rejects Invalid, Gain and every key after Focus in enum order.
    const FilterParamKey key = filterParamKeyFromName(name);
    if (key == FilterParamKey::Invalid || key == FilterParamKey::Gain || key > FilterParamKey::Focus)
        return std::nullopt;
    return key;
}

// A non-array value yields an empty list. Non-object elements and rejected names are skipped. The
// value is read as an integer and narrowed to int, and isAuto defaults to false.
QList<PresetFilterParam> readFilterValues(const QJsonValue &value)
{
    QList<PresetFilterParam> values;
    if (!value.isArray())
        return values;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        const QString name = object.value(QLatin1String("key")).toString();
        const std::optional<FilterParamKey> key = filterFileParamKey(name);
        if (!key) {
            qWarning() << "Invalid filter parameter key:" << name;
            continue;
        }
        values.append(PresetFilterParam(*key, static_cast<int>(object.value(QLatin1String("value")).toInteger()),
                                        object.value(QLatin1String("isAuto")).toBool(false)));
    }
    return values;
}

} // namespace

// Each file fills filtersMap_ through createFilter and is stored under its family by
// loadFiltersFromFile. Afterwards filtersMap_ is empty until onControledDeviceIndexChanged picks a
// family set. Files of the same family replace one another, and customFilterKey_ keeps the last
// custom filter created.
void VXDeviceViewController::loadFiltersMap()
{
    filtersMap_.clear();
    for (const QString &path : listJsonResourcePaths()) {
        if (!loadFiltersFromFile(path))
            qWarning() << "Failed to load filters:" << path;
        // Each file's filters live on in their family's set only.
        filtersMap_.clear();
    }
    qDebug() << "loadFiltersMap加载完毕";
}

bool VXDeviceViewController::loadFiltersFromFile(const QString &path)
{
    // Returns false when the root cannot be read or lacks a "filters" array. An unknown filter
    // name abandons the whole file before its family is stored.
    const std::optional<QJsonObject> file = readFilterFileRoot(path);
    if (!file)
        return false;
    const QJsonObject &root = *file;
    const QJsonValue list = root.value(QLatin1String("filters"));
    if (!list.isArray())
        return false;

    // Ids count object elements, including a skipped custom filter, so ids are positions and may
    // leave gaps. Example: [Default, Custom, Warm] in a scene without a device key gives ids 0 and
    // 2.
    int id = 0;
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        const QString name = object.value(QLatin1String("key")).toString();
        const FilterKey kind = filterKeyFromName(name);
        if (kind == FilterKey::Invalid) {
            qWarning() << "Invalid FilterKey:" << name;
            return false;
        }
        const bool isCustom = object.value(QLatin1String("isCustom")).toBool(false);
        const bool isDefault = object.value(QLatin1String("isDefault")).toBool(false);
        QList<PresetFilterParam> values = readFilterValues(object.value(QLatin1String("filterParams")));
        // In a scene, a custom filter takes the scene's saved values for the key of
        // findDeviceConfig(0) when those values are non-empty. With no such config, or an active
        // scene missing from scenesMap_, the custom filter is not created at all.
        if (activeSceneOrder_ != 0 && isCustom) {
            // In a scene the custom filter carries the controlled device's
            // own values when the scene holds some.
            std::optional<QString> deviceKey;
            {
                std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
                if (const VXDeviceViewConfig *config = findDeviceConfig(0))
                    deviceKey = config->deviceKey;
            }
            std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
            if (!deviceKey || !scenesMap_.contains(activeSceneOrder_)) {
                ++id;
                continue;
            }
            const QList<PresetFilterParam> saved =
                scenesMap_[activeSceneOrder_].devicesMap.value(*deviceKey).customFilters;
            if (!saved.isEmpty())
                values = saved;
        }
        createFilter(Filter(id, kind, name, values, isCustom, isDefault));
        ++id;
    }

    // Read as a hex string, so "7609" gives 0x7609.
    int family = root.value(QLatin1String("DeviceType")).toString().toInt(nullptr, 16);
    if (family == 0)
        family = kDefaultFamily;
    // Stores a copy of filtersMap_ as this file left it.
    deviceTypeFiltersMap_.insert(family, filtersMap_);
    return true;
}

void VXDeviceViewController::createFilter(const Filter &filter)
{
    qDebug() << "VXDeviceViewController::createFilter" << filter.index;
    // A later custom filter takes over customFilterKey_ and customFilter_.
    filtersMap_.insert(filter.index, filter);
    if (filter.isCustom) {
        customFilterKey_ = filter.index;
        customFilter_ = filter;
    }
}

void VXDeviceViewController::onControledDeviceIndexChanged()
{
    // A kKeepsFiltersType device keeps the current filtersMap_ and emits no filter set. The
    // reloads run after the set is chosen because the filter reload writes into filtersMap_ under
    // customFilterKey_. HID states are queried last.
    const int type = static_cast<int>(getDeviceConfig(0).deviceType);
    if (type != kKeepsFiltersType) {
        filtersMap_ = deviceTypeFiltersMap_.value(presetProductId(type));
        emit sigFiltersMapInited(filtersMap_);
    }
    loadUvcConfigByDevicesMap();
    loadFilterConfigByDevicesMap();
    loadHidConfigByDevicesMap();
    if (isRecording_ && isRecordFollowControlled_)
        setRecordDevice(controlledDeviceIndex_.load(), true);
    queryControlledHidStates();
}

namespace {

// Whether the camera's values are those of the filter.
template<typename AutoRule>
bool filterMatches(const Filter &filter, const QMap<FilterParamKey, FilterParam> &map, AutoRule isAuto)
{
    // Each filter parameter must be present in the map and flagged isImgAdjust, with the same auto
    // state; values are compared only when manual. Map entries the filter does not name are
    // ignored, so a filter with no parameters matches any map. Example: {Brightness 50, manual}
    // matches a manual Brightness at 50.
    for (const PresetFilterParam &wanted : filter.filterParams) {
        const auto entry = map.constFind(wanted.key);
        if (entry == map.cend() || !entry->isImgAdjust)
            return false;
        const bool automatic = isAuto(wanted.key, entry->uvcParameter.flags);
        if (automatic != wanted.isAuto)
            return false;
        if (!automatic && entry->uvcParameter.val != wanted.value)
            return false;
    }
    return true;
}

} // namespace

// Filters are scanned in ascending key order and the lowest matching key is returned, or -1 if
// none match.
int VXDeviceViewController::matchFilter(const QMap<FilterParamKey, FilterParam> &map)
{
    qDebug() << filtersMap_.size();
    auto isAuto = [this](FilterParamKey key, int flags) { return isUvcAuto(key, flags); };
    for (auto it = filtersMap_.cbegin(); it != filtersMap_.cend(); ++it) {
        qDebug() << "遍历所有滤镜";
        if (filterMatches(*it, map, isAuto))
            return it.key();
    }
    return -1;
}

// Same test as matchFilter, but scanning from the highest key down.
int VXDeviceViewController::matchFilterReverse(const QMap<FilterParamKey, FilterParam> &map)
{
    qDebug() << filtersMap_.size();
    auto isAuto = [this](FilterParamKey key, int flags) { return isUvcAuto(key, flags); };
    for (auto it = filtersMap_.cend(); it != filtersMap_.cbegin();) {
        --it;
        qDebug() << "遍历所有滤镜";
        if (filterMatches(*it, map, isAuto))
            return it.key();
    }
    return -1;
}

void VXDeviceViewController::loadFilterByMatched(const QMap<FilterParamKey, FilterParam> &map, int &activeFilterIndex,
                                                 QList<PresetFilterParam> &customFilters)
{
    // Only the first match counts: if that is the custom filter, a later non-custom match is not
    // tried. The fallback is the first custom filter, with the camera's values copied into
    // customFilters without touching filtersMap_. With no custom filter, activeFilterIndex is left
    // unchanged.
    const int matched = matchFilter(map);
    qDebug() << "是否匹配到滤镜" << matched << customFilterKey_;
    if (matched != -1 && matched != customFilterKey_) {
        activeFilterIndex = matched;
        return;
    }
    for (auto it = filtersMap_.cbegin(); it != filtersMap_.cend(); ++it) {
        if (it->isCustom) {
            activeFilterIndex = it.key();
            updateCustomFilters(customFilters, map, false);
            return;
        }
    }
}

void VXDeviceViewController::loadFilterConfig(const QString &deviceKey, const QMap<FilterParamKey, FilterParam> &map,
                                              int &activeFilterIndex, QList<PresetFilterParam> &customFilters)
{
    {
        // Outside an active scene that exists in scenesMap_, the outputs are left untouched. The
        // non-const operator[] adds an empty entry for a device key the scene lacks.
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        if (activeSceneOrder_ == 0 || !scenesMap_.contains(activeSceneOrder_))
            return;
        const QList<PresetFilterParam> saved = scenesMap_[activeSceneOrder_].devicesMap[deviceKey].customFilters;
        qDebug() << "loadFilterByMatched";
        if (!saved.isEmpty())
            customFilters = saved;
    }
    loadFilterByMatched(map, activeFilterIndex, customFilters);
    std::optional<quint32> deviceIndex;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        for (const VXDeviceViewConfig &config : std::as_const(devicesMap_)) {
            if (config.deviceKey == deviceKey) {
                deviceIndex = config.deviceIndex;
                break;
            }
        }
    }
    // The save is sent only if devicesMap_ holds the key. It includes the active filter only when
    // the custom filter is active.
    if (deviceIndex)
        emit sigSaveDeviceConfig(*deviceIndex,
                                 activeFilterIndex == customFilterKey_ ? ActiveFilterAndCustomFilters : CustomFilters);
    qDebug() << "end loadFilterConfig";
}

void VXDeviceViewController::initFilterConfig(const QString &deviceKey, const QMap<FilterParamKey, FilterParam> &map,
                                              int &activeFilterIndex, QList<PresetFilterParam> &customFilters)
{
    if (activeSceneOrder_ != 0)
        loadFilterConfig(deviceKey, map, activeFilterIndex, customFilters);
    else
        loadFilterByMatched(map, activeFilterIndex, customFilters);
}

void VXDeviceViewController::loadFilterConfigByDevicesMap()
{
    // The values are copied under the lock and used after it is released. With no config, nothing
    // is emitted and filtersMap_ is unchanged.
    int activeFilterIndex = -1;
    QList<PresetFilterParam> customFilters;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(0);
        if (!config)
            return;
        activeFilterIndex = config->activeFilterIndex;
        customFilters = config->customFilters;
    }
    qDebug() << "devicesMap_[key].activeFilterIndex" << activeFilterIndex;
    emit sigActiveFilterChanged(activeFilterIndex);
    setFilterParams(customFilterKey_, customFilters);
}

void VXDeviceViewController::updateCustomFilters(QList<PresetFilterParam> &customFilters,
                                                 const QMap<FilterParamKey, FilterParam> &map, bool notify)
{
    // Only parameters found in the map are refreshed; the rest keep their values. The auto state
    // comes from the single-argument isUvcAuto, not from the map's flags.
    for (PresetFilterParam &param : customFilters) {
        const auto entry = map.constFind(param.key);
        if (entry == map.cend())
            continue;
        param.isAuto = isUvcAuto(param.key);
        param.value = entry->uvcParameter.val;
    }
    if (notify)
        setFilterParams(customFilterKey_, customFilters);
}

void VXDeviceViewController::setFilterParams(int filterIndex, const QList<PresetFilterParam> &params)
{
    // An unknown filter index is ignored.
    const auto entry = filtersMap_.find(filterIndex);
    if (entry != filtersMap_.end())
        entry->filterParams = params;
}

void VXDeviceViewController::onSetActiveFilter(int index, bool save)
{
    int old = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(0);
        // The filter must exist and a config must be found. Otherwise nothing is emitted.
        if (!filtersMap_.contains(index) || !config)
            return;
        old = config->activeFilterIndex;
    }
    // Emitted even when the index is unchanged, so the UI resynchronises. Values are written to
    // the camera only when a previous filter was set, so the first assignment only records the
    // index.
    emit sigActiveFilterChanged(index);
    if (index == old)
        return;
    if (old != -1)
        applyFilter(index, 0);
    qDebug() << "才更新" << old << index;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        // The config is looked up again because the lock was released while applying the filter.
        VXDeviceViewConfig *config = findDeviceConfig(0);
        if (!config)
            return;
        config->activeFilterIndex = index;
        if (index == customFilterKey_)
            updateCustomFilters(config->customFilters, config->uvcParamsMap, true);
    }
    if (save)
        emit sigSaveDeviceConfig(controlledDeviceIndex_.load(), ActiveFilterAndCustomFilters);
}

void VXDeviceViewController::applyFilter(int filterIndex, quint32 deviceIndex)
{
    const auto filter = filtersMap_.constFind(filterIndex);
    if (filter == filtersMap_.cend())
        return;
    // Copied: a write may not change the filter under the loop, but the
    // map may be replaced by a later call.
    const QList<PresetFilterParam> values = filter->filterParams;
    // Values are written in the filter's parameter order, one updateFilterParamValue per
    // parameter.
    for (const PresetFilterParam &value : values)
        updateFilterParamValue(value.key, value.value, value.isAuto, deviceIndex);
}

void VXDeviceViewController::activateCustomFilter(quint32 deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    // The first custom filter by key order is used. Without one, nothing changes and nothing is
    // saved.
    auto custom = std::find_if(filtersMap_.cbegin(), filtersMap_.cend(), [](const Filter &f) { return f.isCustom; });
    if (custom == filtersMap_.cend())
        return;
    const int customId = custom.key();
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        VXDeviceViewConfig *config = findDeviceConfig(index);
        if (!config)
            return;
        QList<PresetFilterParam> customFilters = config->customFilters;
        const QMap<FilterParamKey, FilterParam> map = config->uvcParamsMap;
        // The config's custom values are refreshed from its own UVC map. They are pushed into
        // filtersMap_ only for the controlled device, which is also the only one whose
        // active-filter signal is sent. The save is sent for any device.
        updateCustomFilters(customFilters, map, index == controlledDeviceIndex_.load());
        if ((config = findDeviceConfig(index))) {
            config->customFilters = customFilters;
            config->activeFilterIndex = customId;
        }
    }
    if (index == controlledDeviceIndex_.load())
        emit sigActiveFilterChanged(customId);
    emit sigSaveDeviceConfig(index, ActiveFilterAndCustomFilters);
}

void VXDeviceViewController::restoreDefaultFilter(quint32 deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    const std::shared_ptr<UsbHidCtrl> hid = getHidControl(index);
    // For that product ID, backlight contrast is first reset to its minimum.
    if (hid && hid->getPid() == kBacklightResetProductId)
        updateFilterParamValue(FilterParamKey::BacklightContrast, getBacklightLimit(false), false, index);

    const int active = getActiveFilterIndex(index);
    const auto activeFilter = filtersMap_.constFind(active);
    // isDefault is the file's flag on the active filter, while the search below looks for a filter
    // of kind FilterKey::Default. With no such filter, only the backlight and effect resets
    // happen.
    if (activeFilter != filtersMap_.cend() && activeFilter->isDefault) {
        activateCustomFilter(index);
    } else {
        const auto defaultFilter = std::find_if(filtersMap_.cbegin(), filtersMap_.cend(),
                                                [](const Filter &f) { return f.key == FilterKey::Default; });
        if (defaultFilter != filtersMap_.cend()) {
            applyFilter(defaultFilter.key(), index);
            activateCustomFilter(index);
        }
    }
    // Both flips go off from the runner, so the wait for the camera's
    // answers stays off the GUI thread.
    postEffectReset(index);
}

void VXDeviceViewController::restoreDefaultControl(quint32 deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    std::optional<FilterParam> zoom;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(index);
        if (config) {
            const auto entry = config->uvcParamsMap.constFind(FilterParamKey::Zoom);
            if (entry != config->uvcParamsMap.cend())
                zoom = *entry;
        }
        if (config)
            setUvc(FilterParamKey::BacklightContrast, getBacklightLimit(false), false, index);
    }
    if (zoom) {
        const UVCParameter &uvc = zoom->uvcParameter;
        // Zoom is written back to its minimum in manual mode only when it is off the minimum or
        // automatic. Example: val 3, min 1 writes 1.
        if (uvc.val != uvc.min || isUvcAuto(FilterParamKey::Zoom, uvc.flags))
            updateFilterParamValue(FilterParamKey::Zoom, uvc.min, false, index);
    }
    postControlReset(index);
}

int VXDeviceViewController::getActiveFilterIndex(quint32 deviceIndex)
{
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    const VXDeviceViewConfig *config = findDeviceConfig(deviceIndex);
    // Returns -1 when no config is found.
    return config ? config->activeFilterIndex : -1;
}

int VXDeviceViewController::getBacklightLimit(bool useMax)
{
    // Reads UVC map 0 and returns 0 when it has no backlight entry, so the resets then write 0.
    const QMap<FilterParamKey, FilterParam> map = getUVCParamsMap(0);
    const auto entry = map.constFind(FilterParamKey::BacklightContrast);
    if (entry == map.cend())
        return 0;
    return useMax ? entry->uvcParameter.max : entry->uvcParameter.min;
}
