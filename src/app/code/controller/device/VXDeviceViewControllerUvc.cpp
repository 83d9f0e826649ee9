// The UVC parameter maps of the device view controller: where a device's
// map comes from, writing single values and taking their read-backs, the
// hotkey steps and the announcements to the views. Camera access itself is
// in the tasks; everything here runs on the GUI thread unless its comment
// in the header says otherwise.

#include "VXDeviceViewController.h"

#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// Compared with both the device type and the product id in isDeviceModeLocked; either one matching
// puts the device in the mode-locking group.
constexpr int kDeviceModeLockedType = 0x00C0;

} // namespace

// Returns a pointer into devicesMap_ for the resolved index, or null when no entry has it. Every
// caller here holds devicesMapMutex_ while it uses the pointer. Being recursive, the mutex may
// already be held by the caller.
VXDeviceViewConfig *VXDeviceViewController::findDeviceConfig(quint32 deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    for (VXDeviceViewConfig &config : devicesMap_) {
        if (config.deviceIndex == index)
            return &config;
    }
    return nullptr;
}

// Returns a copy taken under the lock, so the caller can read it after the lock is released. An
// unknown device yields an empty map.
QMap<FilterParamKey, FilterParam> VXDeviceViewController::getUVCParamsMap(quint32 deviceIndex)
{
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    const VXDeviceViewConfig *config = findDeviceConfig(deviceIndex);
    return config ? config->uvcParamsMap : QMap<FilterParamKey, FilterParam>();
}

// Flags other than -1 decide on their own; for example, flags equal to kUvcFlagAuto give true
// without any look-up. With -1, an empty map argument makes the look-up use the copy for device
// index 0. A key missing from that map counts as not automatic.
bool VXDeviceViewController::isUvcAuto(const FilterParamKey &key, int flags,
                                       const QMap<FilterParamKey, FilterParam> &map)
{
    if (flags != -1)
        return flags == kUvcFlagAuto;
    const QMap<FilterParamKey, FilterParam> source = map.isEmpty() ? getUVCParamsMap(0) : map;
    const auto found = source.constFind(key);
    return found != source.cend() && found->uvcParameter.flags == kUvcFlagAuto;
}

// A key missing from the map gives the val of a default-constructed FilterParam.
int VXDeviceViewController::getUvcValue(const FilterParamKey &key)
{
    return getUVCParamsMap(0).value(key).uvcParameter.val;
}

// The empty optional tells a key that is not in the map apart from one that is in it but not an
// image-adjust parameter.
std::optional<bool> VXDeviceViewController::isImgAdjustParam(const FilterParamKey &key)
{
    const QMap<FilterParamKey, FilterParam> map = getUVCParamsMap(0);
    const auto found = map.constFind(key);
    if (found == map.cend())
        return std::nullopt;
    return found->isImgAdjust;
}

void VXDeviceViewController::initUvcConfig(QString deviceKey, quint32 deviceIndex, bool fromDevice)
{
    // Without an active scene (order 0), or when asked to, the values come from the camera;
    // otherwise the active scene's saved map is used.
    if (activeSceneOrder_ == 0 || fromDevice)
        loadUvcParamsByDevice(deviceIndex);
    else
        loadUvcParamsConfig(deviceKey, deviceIndex);
}

void VXDeviceViewController::loadUvcParamsConfig(QString deviceKey, quint32 deviceIndex)
{
    QMap<FilterParamKey, FilterParam> saved;
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        // Checked first so that the operator[] below never creates a scene entry.
        if (activeSceneOrder_ == 0 || !scenesMap_.contains(activeSceneOrder_))
            return;
        // The non-const operator[] on devicesMap inserts an empty entry for a device key the scene
        // does not list yet; the empty map then sends this device down the camera path.
        saved = scenesMap_[activeSceneOrder_].devicesMap[deviceKey].uvcParamsMap;
    }
    if (saved.isEmpty()) {
        qDebug() << "场景文件中没有保存UVC配置，获取设备配置，并保存到文件";
        loadUvcParamsByDevice(deviceIndex);
        return;
    }
    qDebug() << "场景文件中保存了UVC配置";
    // The saved map is first posted as the loaded map, then posted again to be pushed to the
    // camera.
    postUvcParamsMapLoaded(deviceIndex, saved);
    postSavedParamsPush(deviceIndex, saved);
}

void VXDeviceViewController::onUvcParamsMapLoaded(uint deviceIndex, QMap<FilterParamKey, FilterParam> uvcParamsMap)
{
    QString deviceKey;
    quint32 mapKey = 0;
    int activeFilterIndex = -1;
    QList<PresetFilterParam> customFilters;
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        // Matches on the raw deviceIndex, unlike findDeviceConfig, which resolves the index first.
        // Only the first matching entry is updated.
        for (auto it = devicesMap_.begin(); it != devicesMap_.end(); ++it) {
            if (it->deviceIndex != deviceIndex)
                continue;
            it->uvcParamsMap = uvcParamsMap;
            deviceKey = it->deviceKey;
            mapKey = it.key();
            activeFilterIndex = it->activeFilterIndex;
            customFilters = it->customFilters;
            listed = true;
            break;
        }
    }
    if (listed) {
        // The filter state is worked out on copies: it may ask for saves,
        // which read the device map themselves.
        initFilterConfig(deviceKey, uvcParamsMap, activeFilterIndex, customFilters);
        {
            // The entry is looked up again because the map may have changed while the lock was
            // released.
            std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
            if (VXDeviceViewConfig *config = findDeviceConfig(deviceIndex)) {
                config->activeFilterIndex = activeFilterIndex;
                config->customFilters = customFilters;
            }
        }
        // Gets the map key recorded in the first pass, before the lock was released.
        startHidFollowUp(deviceKey, deviceIndex, mapKey);
    }
    // Only a nonzero controlled device refreshes the views; the maps of other devices are stored
    // without announcing them.
    if (deviceIndex != 0 && deviceIndex == controlledDeviceIndex_.load()) {
        loadUvcConfigByDevicesMap();
        loadFilterConfigByDevicesMap();
    }
}

void VXDeviceViewController::loadUvcConfigByDevicesMap()
{
    qDebug() << "遍历 QMap，获取图像调节参数列表，发送信号";
    const quint32 controlled = controlledDeviceIndex_.load();
    DeviceType type;
    QMap<FilterParamKey, FilterParam> map;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(controlled);
        if (!config)
            return;
        type = config->deviceType;
        map = config->uvcParamsMap;
    }
    // Emitted from the copy, after the lock is released, so slots can read the device map. There
    // is one signal per key, in key order.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        emit sigUvcParamsMapChanged(it.key(), it->uvcParameter);
    // These models report their flips through the roll control.
    if (usesRollForReverse(static_cast<int>(type)))
        updateRollReverseSta();
}

void VXDeviceViewController::updateFilterParamValue(const FilterParamKey &key, int value, bool isAuto,
                                                    quint32 deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(index);
        if (!config)
            return;
        // An automatic parameter is sent with the value it holds.
        if (isAuto)
            value = config->uvcParamsMap.value(key, FilterParam(key)).uvcParameter.val;
    }
    // Power line frequency is never written from here, even though the look-up above has already
    // run.
    if (key == FilterParamKey::PowerLineFrequency)
        return;
    setUvc(key, value, isAuto, index);
}

void VXDeviceViewController::onUvcChanged(uint deviceIndex, FilterParamKey key, UVCParameter uvcParam)
{
    // While an upgrade is running, read-backs are neither stored nor announced.
    if (isUpgradeMode_.load()) {
        qDebug() << "onUvcChanged do nothing";
        return;
    }
    const quint32 index = resolveDeviceIndex(deviceIndex);
    const bool isControlled = index == controlledDeviceIndex_.load();
    QMap<FilterParamKey, FilterParam> map;
    QList<PresetFilterParam> customFilters;
    int activeFilterIndex = -1;
    std::optional<VXHidConfig> hid;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        VXDeviceViewConfig *config = findDeviceConfig(index);
        if (!config)
            return;
        // A read-back for a key not yet in the map adds an entry for it, so the camera can extend
        // the map.
        auto entry = config->uvcParamsMap.find(key);
        if (entry == config->uvcParamsMap.end())
            entry = config->uvcParamsMap.insert(key, FilterParam(key));
        entry->setUvcParameter(uvcParam);
        map = config->uvcParamsMap;
        customFilters = config->customFilters;
        activeFilterIndex = config->activeFilterIndex;
        hid = config->hidConfig;
    }
    bool customActive = false;
    if (isControlled) {
        emit sigUvcParamsMapChanged(key, uvcParam);
        const auto active = filtersMap_.constFind(activeFilterIndex);
        customActive = active != filtersMap_.cend() && active->isCustom;
        if (customActive) {
            // Works on the copy, which is then written back under a fresh lock and look-up.
            updateCustomFilters(customFilters, map, true);
            std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
            if (VXDeviceViewConfig *config = findDeviceConfig(index))
                config->customFilters = customFilters;
        }
        // A locked parameter stays locked at its new value.
        if (hid && ((key == FilterParamKey::EV && hid->isEvLocked()) ||
                    (key == FilterParamKey::WhiteBalance && hid->isWbLocked()) ||
                    (key == FilterParamKey::Focus && hid->isFocusLocked())))
            setLockSta(key, true, 0);
    }
    // Sent for every listed device, controlled or not. The custom filters are saved too only when
    // they changed above.
    emit sigSaveDeviceConfig(index, customActive ? CustomFiltersAndUvcParams : UvcParamsMap);
}

bool VXDeviceViewController::isDeviceModeLocked()
{
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    const VXDeviceViewConfig *config = findDeviceConfig(0);
    if (!config)
        return false;
    // The device mode is checked only for this group and only when HID settings exist; any other
    // device is never locked.
    const bool lockingType = static_cast<int>(config->deviceType) == kDeviceModeLockedType ||
                             config->deviceSetting.productId == kDeviceModeLockedType;
    if (!lockingType || !config->hidConfig)
        return false;
    const DeviceMode mode = config->hidConfig->deviceMode();
    return mode == DeviceMode{1} || mode == DeviceMode{2};
}

bool VXDeviceViewController::canHotkeyAdjust(const FilterParamKey &key)
{
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    const VXDeviceViewConfig *config = findDeviceConfig(0);
    if (!config)
        return false;
    const auto entry = config->uvcParamsMap.constFind(key);
    if (entry == config->uvcParamsMap.cend())
        return false;
    // Image values belong to the custom filter; a preset keeps its own.
    if (entry->isImgAdjust && config->activeFilterIndex != customFilterKey_)
        return false;
    // The camera's zoom is not offered under some resolution options.
    return key != FilterParamKey::Zoom || !isZoomDisabled();
}

void VXDeviceViewController::hotKeyUpdateUVCParam(const FilterParamKey &key, const HotKeyUpdateUVCParamType &type,
                                                  uchar step)
{
    // Nothing moves while the device mode is locked, and a key that is not in the map is ignored.
    if (isDeviceModeLocked())
        return;
    const QMap<FilterParamKey, FilterParam> map = getUVCParamsMap(0);
    const auto entry = map.constFind(key);
    if (entry == map.cend() || !canHotkeyAdjust(key))
        return;
    int value = entry->uvcParameter.val;
    const int low = entry->uvcParameter.min;
    const int high = entry->uvcParameter.max;
    // A step at the limit is dropped before anything is sent. For example, with val 100 and max
    // 100, StepUp returns here.
    if ((type == HotKeyUpdateUVCParamType::StepUp && value == high) ||
        (type == HotKeyUpdateUVCParamType::StepDown && value == low)) {
        qDebug() << "Value is already at the limit for key: " << int(key);
        return;
    }
    const bool isAuto = isUvcAuto(key);
    if (type == HotKeyUpdateUVCParamType::StepUp)
        value = std::min(value + int(step), high);
    else if (type == HotKeyUpdateUVCParamType::StepDown)
        value = std::max(value - int(step), low);
    // Also clamps a value that was outside min and max to begin with. For an automatic key,
    // updateFilterParamValue replaces the stepped value with the stored one.
    value = std::max(std::min(value, high), low);
    updateFilterParamValue(key, value, isAuto, 0);
}

void VXDeviceViewController::resetUVCParam(const FilterParamKey &key)
{
    const QMap<FilterParamKey, FilterParam> map = getUVCParamsMap(0);
    const auto entry = map.constFind(key);
    if (entry == map.cend())
        return;
    const bool isAuto = isUvcAuto(key);
    qDebug() << "reset uvc key:" << int(key);
    // Sends the value the map holds now, with its current auto state.
    updateFilterParamValue(key, entry->uvcParameter.val, isAuto, 0);
}

void VXDeviceViewController::onStartSourceResponse(bool success, uint64_t)
{
    if (success)
        resetUVCParam(FilterParamKey::PowerLineFrequency);
}

void VXDeviceViewController::onUvcReset(uint deviceIndex)
{
    loadUvcParamsByDevice(deviceIndex);
}

void VXDeviceViewController::updateZoomFromSlider(int sliderId)
{
    const quint32 controlled = controlledDeviceIndex_.load();
    QString deviceKey;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(controlled);
        if (!config)
            return;
        deviceKey = config->deviceKey;
    }
    // The first record for the device key decides. If it lacks the slider id, the search stops
    // without trying later records.
    for (const VXPositionSliderConfig &record : std::as_const(posSliderList_)) {
        if (record.deviceKey != deviceKey)
            continue;
        const auto value = record.positionSliderMap.constFind(sliderId);
        if (value != record.positionSliderMap.cend())
            setUvc(FilterParamKey::Zoom, static_cast<long>(*value), false, controlled);
        return;
    }
}

// Only writes each entry to the debug log and changes nothing.
void VXDeviceViewController::checkDeviceConfig(const VXDeviceViewConfig &config)
{
    qDebug() << "检查 uvcParamsMap 内容------------!";
    for (auto it = config.uvcParamsMap.cbegin(); it != config.uvcParamsMap.cend(); ++it) {
        const UVCParameter &uvc = it->uvcParameter;
        qDebug() << "值 (Value):";
        qDebug() << "  label:" << int(it->key) << it->label;
        qDebug() << "  isImgAdjust:" << it->isImgAdjust;
        qDebug() << "  isShowAuto:" << it->isShowAuto;
        qDebug() << "  isShowLock:" << it->isShowLock;
        qDebug() << "  isDefaultAuto:" << it->isDefaultAuto;
        qDebug() << "  UVC 参数:";
        qDebug() << "    result:" << uvc.result;
        qDebug() << "    min:" << uvc.min;
        qDebug() << "    max:" << uvc.max;
        qDebug() << "    val:" << uvc.val;
        qDebug() << "    def:" << uvc.def;
        qDebug() << "    step:" << uvc.step;
        qDebug() << "    flags:" << uvc.flags;
        qDebug() << "    progress:" << uvc.progress;
    }
}

QString VXDeviceViewController::generateDeviceSeriesKey(const QString &path)
{
    // Compiled once and kept for later calls. Case-insensitive, so "vid_" and "pid_" match as
    // well.
    static const QRegularExpression pattern(QStringLiteral("VID_([0-9A-Fa-f]+)&PID_([0-9A-Fa-f]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(path.trimmed());
    if (!match.hasMatch()) {
        qDebug() << "No match found for serial number:" << path;
        return {};
    }
    // Only the first match counts. For example, a path containing "VID_1a2b&PID_3c4d" gives "{
    // 0x1A2B, 0x3C4D }"; a path without a match gives an empty string.
    return QStringLiteral("{ 0x%1, 0x%2 }").arg(match.captured(1).toUpper(), match.captured(2).toUpper());
}
