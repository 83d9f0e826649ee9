// The device view controller's device map, its controlled and previewed
// devices, the page's connected and no-device states, and the slider values
// of the controlled device.
//
// Everything here runs on the GUI thread. `devicesMap_` is written under
// `devicesMapMutex_` because pool tasks copy entries out of it.

#include "VXDeviceViewController.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/VXModelManager.h"
#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QDebug>

#include <algorithm>

namespace {

// The page shows at most this many devices; later entries are ignored.
constexpr int kMaxListedDevices = 4;
// Cameras of this type have no filter presets of their own.
constexpr DeviceType kNoPresetsType = DeviceType(0x7609);

} // namespace

// Order 0 is the normal scene, which onSettingDeviceListChanged creates under that key; any other
// order means a saved scene is active.
bool VXDeviceViewController::isSceneActive() const
{
    return activeSceneOrder_ != 0;
}

// --- the device map

void VXDeviceViewController::onSettingDeviceListChanged(const QList<VXDeviceSetting> &list)
{
    // In upgrade mode the list is ignored completely, so devicesMap_, the previews and the
    // connected state all keep their old values.
    if (isUpgradeMode_.load()) {
        qDebug() << "onSettingDeviceListChanged do nothing";
        return;
    }

    // A recording of a chosen device ends when that device is gone; one
    // that follows the controlled device moves with it instead.
    if (isRecording_ && !isRecordFollowControlled_) {
        // The chosen device counts as present only if an entry has its index and is online, so an
        // offline entry with the same index still ends the recording.
        const bool present = std::any_of(list.cbegin(), list.cend(), [this](const VXDeviceSetting &setting) {
            return static_cast<quint32>(setting.index) == recordDeviceIndex_ && setting.isOnline;
        });
        if (!present)
            switchRecord(false, true, recordDeviceIndex_, false);
    }

    if (isSceneActive())
        loadScenesFromJson(scenesFilePath_);

    qDebug() << "控制器，收到设置模块，设备列表变化--------------！";
    // From here until devicesMap_ is replaced below, lookups such as getDevicesMapKey find
    // nothing. If the list turns out empty, the map stays cleared.
    initDeviceData();

    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    // isDeviceConnected_ makes the connect and disconnect branches fire once per transition: a
    // second non-empty list emits no second sigDeviceConnected.
    if (!list.isEmpty() && !isDeviceConnected_) {
        emit bus->sigDeviceConnected();
        isDeviceConnected_ = true;
        extendBaseView(true);
    } else if (list.isEmpty() && isDeviceConnected_) {
        // A scene that loses its last device gives way to the normal scene,
        // whose own list decides whether the page is left.
        if (isSceneActive()) {
            setActiveScene(0);
        } else {
            removeToDisConnect();
            emit bus->sigAllDeviceRemoved();
        }
    }
    if (list.isEmpty())
        return;

    // The normal scene's device count follows every non-empty list. When no scene exists yet, the
    // normal scene is created under order 0 and made active.
    if (!scenesMap_.isEmpty()) {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        scenesMap_[0].devicesCount = list.size();
    } else {
        activeSceneOrder_ = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
            scenesMap_.insert(0, VXDeviceViewSceneConfig(
                                     0, LanguageManagerV2::getInstance()->translate("NormalModeKey"), list.size()));
        }
        setActiveScene(0);
    }

    emit sigGetScenes(scenesMap_);
    qDebug() << "控制器，生成自己的deviceMap-----------：" << list.size();

    // Attached devices are read once per call. A setting is matched to a device by rebuilding the
    // device's key from vendor ID, product ID and serial number and comparing it with the
    // setting's serialNumber.
    const QList<VXUsbDevice> attached = UsbDeviceManager::getInstance()->getVxUsbDevices();
    QMap<quint32, VXDeviceViewConfig> built;
    int connected = 0;
    // Only the first kMaxListedDevices settings in list order are used; with six settings, the
    // fifth and sixth get no config.
    for (const VXDeviceSetting &setting : list.mid(0, kMaxListedDevices)) {
        VXDeviceViewConfig config;
        // The product ID decoded from the key is the fallback type. A matched device with a
        // nonzero realProductId overrides it. An unmatched setting keeps the config's default
        // deviceIndex and deviceKey.
        const quint16 keyProductId = VXModelManager::productIdFromKey(setting.serialNumber);
        DeviceType type = static_cast<DeviceType>(keyProductId);
        for (const VXUsbDevice &device : attached) {
            const QString key = VXModelManager::makeDeviceKey(device.vendorId, device.productId,
                                                              QString::fromStdString(device.serialNumber));
            if (key != setting.serialNumber)
                continue;
            type = static_cast<DeviceType>(setting.realProductId != 0 ? setting.realProductId : keyProductId);
            config.deviceIndex = device.index;
            config.deviceKey = key;
            break;
        }
        config.deviceSetting = setting;
        config.deviceType = type;
        config.customFilters = customFilter_.filterParams;
        qDebug() << "Setting.deviceIndex" << config.deviceIndex << config.deviceKey << setting.order << setting.index;
        // Entries are keyed by setting.order, so the map iterates by ascending order rather than
        // by list position. Two settings with the same order keep only the later one, although
        // both are counted in connected.
        built.insert(static_cast<quint32>(setting.order), config);
        if (setting.isOnline)
            ++connected;
    }
    {
        // The finished map is swapped in under the lock in one step, so pool tasks copying entries
        // never see a half-built map.
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        devicesMap_ = built;
    }

    qDebug() << "如果在工作室模式，status全为不可用，禁用整个面板";
    // The panel stays enabled in the normal scene even with every device offline. In a saved scene
    // it needs at least one online device.
    emit sigToogleConnectedEnabled(connected > 0 || activeSceneOrder_ == 0);

    // Each device with a nonzero index replaces filtersMap_ with its family's set, except
    // kNoPresetsType cameras. After the loop, filtersMap_ holds the set of the last such device by
    // order.
    for (const VXDeviceViewConfig &config : std::as_const(built)) {
        if (config.deviceIndex == 0)
            continue;
        if (config.deviceType != kNoPresetsType)
            filtersMap_ = deviceTypeFiltersMap_.value(presetProductId(static_cast<int>(config.deviceType)));
        if (isSceneActive())
            loadUvcParamsConfig(config.deviceKey, config.deviceIndex);
        else
            loadUvcParamsByDevice(config.deviceIndex);
    }

    emit sigGetDevicesMap(built);
    // Previews are settled before the controlled device, so setControledDeviceIndex checks the new
    // preview list when enabling whiteboard and desk mode.
    loadPreviewedDevicesIndex(built);
    loadControlledDevicesIndex(built);
}

// An order of 0 means the active scene. If that is also 0, the normal list comes from the model.
// An empty list returns early, so this path never triggers the disconnect handling.
void VXDeviceViewController::initUsbDevicesBySence(int order)
{
    if (order == 0)
        order = activeSceneOrder_;
    VXModelManager *model = VXModelManager::getInstance();
    if (order == 0) {
        const QList<VXDeviceSetting> normal = model->getDeviceSettingMap().values();
        if (normal.isEmpty())
            return;
        qDebug() << "控制器，切换场景-------------：切常规，更新设备列表";
        onSettingDeviceListChanged(normal);
        sortMicDevices();
        return;
    }
    const VXDeviceScene scene = model->getScenesMap().value(order);
    if (scene.deviceList.isEmpty())
        return;
    qDebug() << "控制器，切换场景-------------：切场景，更新设备列表" << order << scene.sceneName;
    onSettingDeviceListChanged(scene.deviceList);
}

// The three containers are cleared under their own locks one after another, never holding two
// locks at once.
void VXDeviceViewController::initDeviceData()
{
    qDebug() << "devicesMap_ clear";
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        devicesMap_.clear();
    }
    qDebug() << "devicesMap_ clear done";
    {
        std::lock_guard<std::mutex> lock(hidCtrlMapMutex_);
        hidCtrlMap_.clear();
    }
    std::lock_guard<std::recursive_mutex> lock(hidSyncQueueMutex_);
    hidSyncQueue_.clear();
}

// This is a linear search by device index that returns the order key of the first match, or -1
// when no entry has that index.
int VXDeviceViewController::getDevicesMapKey(quint32 deviceIndex)
{
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    for (auto it = devicesMap_.cbegin(); it != devicesMap_.cend(); ++it) {
        if (it->deviceIndex == deviceIndex)
            return static_cast<int>(it.key());
    }
    return -1;
}

// The key is a setting's order. Returns nullopt when no device sits at that order.
std::optional<quint32> VXDeviceViewController::getDeviceIndexByKey(quint32 key)
{
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    const auto found = devicesMap_.constFind(key);
    if (found == devicesMap_.cend())
        return std::nullopt;
    return found->deviceIndex;
}

// --- the controlled device

void VXDeviceViewController::loadControlledDevicesIndex(const QMap<quint32, VXDeviceViewConfig> &devicesMap)
{
    const quint32 controlled = controlledDeviceIndex_.load();
    qDebug() << "加载控制设备" << controlled << "长度" << devicesMap.size() << devicesMap_.size();
    // The current device is kept if devicesMap_ still lists it; note that this looks in
    // devicesMap_, not in the argument. Otherwise the choice falls to the first online config by
    // ascending order, or failing that the first config. Example: {1: offline, index 5; 2: online,
    // index 7} selects 7.
    if (controlled != 0 && getDevicesMapKey(controlled) != -1) {
        setControledDeviceIndex(controlled);
        return;
    }
    qWarning() << "VXDeviceViewController::loadControlledDevicesIndex没有找到设备，控制设备被拔出 或 初始化"
               << controlled;
    if (devicesMap.isEmpty())
        return;
    const auto firstConnected = std::find_if(devicesMap.cbegin(), devicesMap.cend(),
                                             [](const VXDeviceViewConfig &config) {
                                                 return config.deviceSetting.isOnline;
                                             });
    setControledDeviceIndex(firstConnected != devicesMap.cend() ? firstConnected->deviceIndex
                                                                : devicesMap.cbegin()->deviceIndex);
}

void VXDeviceViewController::setControledDeviceIndex(quint32 deviceIndex)
{
    const quint32 old = controlledDeviceIndex_.load();
    qDebug() << "setControledDeviceIndex------------------------------------------>" << old << deviceIndex;
    // A new index is stored and announced together with the old one. Whiteboard and desk mode are
    // enabled only if the new device is being previewed. An unchanged nonzero index reloads the
    // device's settings only while a scene is active; an unchanged 0 does nothing.
    if (deviceIndex != old) {
        controlledDeviceIndex_.store(deviceIndex);
        emit sigControledDeviceIndexChanged(deviceIndex, old);
        const bool previewed = previewedDeviceIndexList_.contains(deviceIndex);
        VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
        emit bus->sigWhiteBoardEnabled(previewed);
        emit bus->sigDeskModeEnabled(previewed);
        return;
    }
    if (deviceIndex == 0)
        return;
    // A scene's rebuild reloads what it keeps for the device.
    if (isSceneActive())
        onControledDeviceIndexChanged();
    else
        qDebug() << "controlledDeviceIndex_没变";
}

void VXDeviceViewController::setControledDeviceByOrder(quint32 order)
{
    // An order with no device leaves the controlled device as it is.
    if (const std::optional<quint32> deviceIndex = getDeviceIndexByKey(order))
        setControledDeviceIndex(*deviceIndex);
}

void VXDeviceViewController::onSetControlledAndPreviewedDevice(int order)
{
    // A negative order is ignored. Otherwise the device becomes the only previewed one, which
    // closes every other preview.
    if (order < 0)
        return;
    if (const std::optional<quint32> deviceIndex = getDeviceIndexByKey(static_cast<quint32>(order))) {
        setControledDeviceIndex(*deviceIndex);
        setPreviewedDeviceIndexList({*deviceIndex});
    }
}

// --- previews and the base view

void VXDeviceViewController::setPreviewedDeviceIndexList(const QList<quint32> &list)
{
    // The comparison depends on order: the same indices in a new order pass this check but open
    // and close nothing. Only the stored list and its signal change.
    if (list == previewedDeviceIndexList_) {
        qDebug() << "previewedDeviceIndexList_没变";
        return;
    }
    // Index 0 is never opened or closed. Only the differences between the old and new lists are
    // sent.
    QList<quint32> toOpen;
    for (quint32 index : list) {
        if (index != 0 && !previewedDeviceIndexList_.contains(index))
            toOpen.append(index);
    }
    QList<quint32> toClose;
    for (quint32 index : std::as_const(previewedDeviceIndexList_)) {
        if (index != 0 && !list.contains(index))
            toClose.append(index);
    }

    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    for (quint32 index : std::as_const(toOpen)) {
        qDebug() << "打开预览设备：" << index;
        emit sigAddPreviewedDevice(index);
        emit sigAddPreviewedDeviceForUI(index);
        emit bus->sigWhiteBoardEnabled(true);
        emit bus->sigDeskModeEnabled(true);
    }
    for (quint32 index : std::as_const(toClose)) {
        qDebug() << "关闭预览设备：" << index;
        emit sigRemovePreviewedDevice(index);
        emit sigRemovePreviewedDeviceForUI(index);
        // Closing a preview disables whiteboard and desk mode only when it is the controlled
        // device and that device is still mapped. Opening any preview enables them.
        if (index == controlledDeviceIndex_.load() && getDevicesMapKey(index) != -1) {
            emit sigSetSingleButtonHide();
            emit bus->sigWhiteBoardEnabled(false);
            emit bus->sigDeskModeEnabled(false);
        }
    }
    previewedDeviceIndexList_ = list;
    emit sigPreviewedDeviceIndexListChanged(previewedDeviceIndexList_);
}

void VXDeviceViewController::loadPreviewedDevicesIndex(const QMap<quint32, VXDeviceViewConfig> &devicesMap)
{
    // Previews of devices still in the map are kept. If none remain while the base view is
    // extended, the first online device by order is previewed. If the view is shrunk, the
    // resulting empty list closes every preview.
    QList<quint32> kept = previewedDeviceIndexList_;
    kept.removeIf([&devicesMap](quint32 index) {
        return std::none_of(devicesMap.cbegin(), devicesMap.cend(),
                            [index](const VXDeviceViewConfig &config) { return config.deviceIndex == index; });
    });
    if (kept.isEmpty() && isBaseViewExtended_) {
        const auto firstConnected = std::find_if(devicesMap.cbegin(), devicesMap.cend(),
                                                 [](const VXDeviceViewConfig &config) {
                                                     return config.deviceSetting.isOnline;
                                                 });
        if (firstConnected != devicesMap.cend())
            kept.append(firstConnected->deviceIndex);
    }
    setPreviewedDeviceIndexList(kept);
}

// In upgrade mode the view state and previews are left untouched.
void VXDeviceViewController::extendBaseView(bool isExtend)
{
    if (isUpgradeMode_.load()) {
        qDebug() << "extendBaseView do nothing";
        return;
    }
    isBaseViewExtended_ = isExtend;
    emit sigViewExtendOrShrink(isExtend);
    emit sigExtendBaseView(isExtend);
    emit sigToggleWideoWrapper(isExtend);
    // The list stays: shrinking only hides the previews.
    for (quint32 index : std::as_const(previewedDeviceIndexList_)) {
        if (isExtend) {
            qDebug() << "开启预览设备：" << index;
            emit sigAddPreviewedDevice(index);
        } else {
            qDebug() << "关闭预览设备：" << index;
            emit sigRemovePreviewedDevice(index);
        }
    }
}

// --- leaving the page

void VXDeviceViewController::removeToDisConnect()
{
    qDebug() << "回到未连接页面！！！！！！！！！！！！！！！";
    isDeviceConnected_ = false;
    // Resetting the controlled device first emits its change before the previews, view and device
    // data are cleared. The last step puts the stored custom filter back into filtersMap_ under
    // customFilterKey_.
    setControledDeviceIndex(0);
    initUiState();
    initAudioConfig();
    initDeviceData();
    // Two opposite quarter turns leave the view as it is and reset the
    // rotation buttons.
    setRotationType(ViewMutexType::RotateAnticlockwise, false);
    setRotationType(ViewMutexType::RotateClockwise, false);
    filtersMap_[customFilterKey_] = customFilter_;
}

void VXDeviceViewController::initUiState()
{
    setPreviewedDeviceIndexList({});
    extendBaseView(false);
    emit sigWhiteBoardToggled(false);
    emit sigDeskModeToggled(false);
    emit sigGestureSwitchToggled(false);
    // Any recording is ended unconditionally. The virtual camera signal is sent only if the camera
    // was open.
    switchRecord(false, true, recordDeviceIndex_, false);
    if (isOpenVirtualCamera_) {
        isOpenVirtualCamera_ = false;
        emit sigToogleVirtualCamera(false);
    }
}

// --- slider values

void VXDeviceViewController::updatePosAndSliderValue(int key, double value)
{
    // Slider values are kept per device key of the controlled device; a record is appended the
    // first time a key is seen. The whole list is written to posSliderFilePath_ on every update.
    const QString deviceKey = getDeviceConfig(controlledDeviceIndex_.load()).deviceKey;
    const auto record = std::find_if(posSliderList_.begin(), posSliderList_.end(),
                                     [&deviceKey](const VXPositionSliderConfig &r) { return r.deviceKey == deviceKey; });
    if (record != posSliderList_.end()) {
        record->setSliderValue(key, value);
    } else {
        VXPositionSliderConfig added;
        added.setDeviceKey(deviceKey);
        added.setSliderValue(key, value);
        posSliderList_.append(added);
    }
    onSavePosAndSliderToJson(posSliderFilePath_);
}

void VXDeviceViewController::removePosAndSliderValue(int key)
{
    // Unlike updatePosAndSliderValue, this does not write the file, so the removal reaches disk
    // only with the next update.
    const QString deviceKey = getDeviceConfig(controlledDeviceIndex_.load()).deviceKey;
    const auto record = std::find_if(posSliderList_.begin(), posSliderList_.end(),
                                     [&deviceKey](const VXPositionSliderConfig &r) { return r.deviceKey == deviceKey; });
    if (record != posSliderList_.end())
        record->removeSliderValue(key);
}
