// The device page's microphones and audio monitor: the map of the present
// microphones and their display order, each one's volume, mute, offset and
// follow mode, the output mode with its single-mode microphone, the monitor,
// and the audio state kept in the active scene.
//
// Only the endpoint's volume and mute reach a device; everything else is
// stored, published and saved with the scene.

#include "VXDeviceViewController.h"

#include "app/code/model/VXModelManager.h"
#include "app/code/language/LanguageManagerV2.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/platform/UsbMicCtrl.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Follow modes: a microphone of a supported device follows its camera, the
// fresh value of a record, another maker's microphone.
constexpr AudioFollowMode kFollowOwnDevice = 0;
constexpr AudioFollowMode kFollowOtherMaker = 2;

// Output modes, also used as the ids of the entries in audioOutPutModeOptions_, which
// indexOfAudioOutputMode matches back to list positions.
constexpr AudioOutputMode kMixing = 0;
constexpr AudioOutputMode kSingleDevicePickup = 1;

// The endpoint control of a listed microphone; null when the microphone or
// its control is not there.
std::shared_ptr<UsbMicCtrl> endpointOf(uint micIndex)
{
    // A nonzero return from the index lookup means no microphone with that index, so the control
    // is never asked for.
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXMicDevice mic;
    if (usb->getMicDeviceByIndex(micIndex, mic) != 0)
        return nullptr;
    return usb->getUsbMicCtrl(mic);
}

// The volume truncated towards zero; a value read from a file that no int
// holds gives the nearest end instead of an undefined conversion.
int truncatedVolume(double volume)
{
    // NaN passes through clamp unchanged and cannot be converted, so it is mapped to zero first.
    if (std::isnan(volume))
        return 0;
    // Truncation happens before clamping, so 57.9 gives 57, -3.7 gives -3, and 1e12 is held to the
    // largest int.
    const double limited = std::clamp(std::trunc(volume), double(std::numeric_limits<int>::min()),
                                      double(std::numeric_limits<int>::max()));
    return static_cast<int>(limited);
}

} // namespace

// --- arrival, removal and display order

void VXDeviceViewController::initMicDevicesMap()
{
    qDebug() << "initMicDevicesMap获取麦克风设备--------------->";
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    // The common list marks microphones of other makers; membership becomes the flag that
    // onMicAdded reads as isCommonMic.
    const QList<VXMicDevice> common = usb->getCommonMicDevices();
    const QList<VXMicDevice> all = usb->getVxMicDevices();
    // Each present microphone goes through the same arrival path as a hot-plugged one, so the map,
    // the list and the signals are built the same way at start-up.
    for (const VXMicDevice &mic : all) {
        const uint flag = common.contains(mic) ? 1 : 0;
        onMicAdded(mic.vendorId, mic.productId, QString::fromStdString(mic.serialNumber), mic.index, flag);
    }
}

void VXDeviceViewController::onMicAdded(ushort vid, ushort pid, QString sn, uint index, uint flag)
{
    qDebug() << "onMicAdded新增麦克风设备--------------->" << index;
    VXAudioDeviceConfig config;
    // deviceIndex and micIndex both take the microphone index; the map key and the later casts
    // back to uint rely on this.
    config.deviceIndex = static_cast<std::int32_t>(index);
    config.micIndex = static_cast<std::int32_t>(index);

    VXMicDevice mic;
    // The return value is not checked; on a failed lookup the name stays as the default
    // VXMicDevice gives.
    UsbDeviceManager::getInstance()->getMicDeviceByIndex(index, mic);
    const QString name = QString::fromStdString(mic.name);

    // With a zero vendor or product id the key falls back to the device name, so two unnamed
    // microphones of that kind would share one key.
    config.hasUsbIds = vid != 0 && pid != 0;
    config.deviceKey = config.hasUsbIds ? VXModelManager::makeDeviceKey(vid, pid, sn) : name;
    config.isCommonMic = flag == 1;
    // The default follow mode is by maker: other makers' microphones get kFollowOtherMaker,
    // supported devices follow their own camera.
    config.mode = config.isCommonMic ? kFollowOtherMaker : kFollowOwnDevice;
    config.deviceName = name;
    config.volumeMax = 1.0;
    config.volumeMin = 0.0;

    // A nonzero activeSceneOrder_ means a scene is active, so its cached settings are tried first;
    // with no scene the endpoint's current volume and mute are read.
    if (activeSceneOrder_ != 0)
        loadMicDeviceByFile(mic, config);
    else
        loadMicDeviceByDevice(mic, config);
    qDebug() << "audioConfig.mode" << config.mode;

    // The lock is taken only after loading, because the load path calls setters that write
    // micDevicesMap_ without it; the recursive mutex lets sortMicDevices lock again.
    std::lock_guard<std::recursive_mutex> lock(micDevicesMapMutex_);
    micDevicesMap_.insert(index, config);
    emit sigGetAudCapDevicesMap(micDevicesMap_);
    // The map signal goes out before sorting, so listeners see the new map before the reordered
    // list.
    sortMicDevices();
}

void VXDeviceViewController::onMicRemoved(ushort, ushort, QString, uint index, uint)
{
    std::lock_guard<std::recursive_mutex> lock(micDevicesMapMutex_);
    qDebug() << "onMicRemoved移除麦克风设备--------------->" << index;
    micDevicesMap_.remove(index);
    emit sigGetAudCapDevicesMap(micDevicesMap_);
    sortMicDevices();

    // When the removed microphone was the single-mode one, the first microphone left in the sorted
    // list takes its place, or index 0 when none is left.
    if (index == getActiveSingleModeMicDeviceIndex()) {
        qDebug() << "onMicRemoved当前选中设备被拔出--------------->" << index;
        quint32 first = 0;
        {
            std::lock_guard<std::recursive_mutex> listLock(micDevicesListMutex_);
            if (!micDevicesList_.isEmpty())
                first = static_cast<quint32>(micDevicesList_.first().deviceIndex);
        }
        setActiveSingleModeMicDeviceIndex(first, true);
    }
}

void VXDeviceViewController::sortMicDevices()
{
    std::lock_guard<std::recursive_mutex> mapLock(micDevicesMapMutex_);
    // The map lock is taken before the list lock; onMicRemoved takes only the list lock after
    // releasing neither, so this order must be kept.
    std::lock_guard<std::recursive_mutex> listLock(micDevicesListMutex_);
    if (micDevicesMap_.isEmpty()) {
        // The last microphone left: the list must not keep showing it.
        micDevicesList_.clear();
        emit sigGetAudCapDevicesList(micDevicesList_);
        return;
    }
    qDebug() << "sortMicDevices begin--------------------->";
    micDevicesList_.clear();

    QSet<QString> placed;
    const QMap<int, VXDeviceSetting> settings = VXModelManager::getInstance()->getDeviceSettingMap();
    // Microphones whose key matches a saved device setting's serialNumber come first, in the
    // settings map's key order; the placed set keeps a key from being listed twice.
    for (const VXDeviceSetting &setting : settings) {
        const auto mic = std::find_if(micDevicesMap_.cbegin(), micDevicesMap_.cend(),
                                      [&setting](const VXAudioDeviceConfig &config) {
                                          return config.deviceKey == setting.serialNumber;
                                      });
        if (mic != micDevicesMap_.cend() && !placed.contains(mic->deviceKey)) {
            micDevicesList_.append(*mic);
            placed.insert(mic->deviceKey);
        }
    }

    // Unmatched microphones follow, own-device ones before other makers', each group in map index
    // order. Example: settings list key B; map holds A (common), B, C gives the order B, C, A.
    QList<VXAudioDeviceConfig> own;
    QList<VXAudioDeviceConfig> others;
    for (const VXAudioDeviceConfig &config : std::as_const(micDevicesMap_)) {
        if (placed.contains(config.deviceKey))
            continue;
        (config.isCommonMic ? others : own).append(config);
        placed.insert(config.deviceKey);
    }
    micDevicesList_.append(own);
    micDevicesList_.append(others);
    emit sigGetAudCapDevicesList(micDevicesList_);

    // The single-mode microphone is chosen automatically only once every microphone the manager
    // knows is listed, the current choice is not in the map, and a device is connected; the list
    // cannot be empty here because the map is not.
    const auto listedCount = UsbDeviceManager::getInstance()->getVxMicDevices().size();
    if (listedCount == micDevicesList_.size() && !micDevicesMap_.contains(getActiveSingleModeMicDeviceIndex()) &&
        isDeviceConnected_) {
        setActiveSingleModeMicDeviceIndex(static_cast<quint32>(micDevicesList_.first().deviceIndex), true);
    }
    qDebug() << "sortMicDevices end--------------------->";
}

// --- reading the endpoint or the cache

void VXDeviceViewController::loadMicDeviceByDevice(const VXMicDevice &mic, VXAudioDeviceConfig &config)
{
    qDebug() << "loadMicDeviceByDevice";
    const std::shared_ptr<UsbMicCtrl> ctrl = UsbDeviceManager::getInstance()->getUsbMicCtrl(mic);
    if (!ctrl)
        return;
    const uint index = static_cast<uint>(config.deviceIndex);
    float scalar = 0.0f;
    // A failed volume read reports zero rather than a stale value.
    if (ctrl->getVolumeScalar(scalar) != 0)
        scalar = 0.0f;
    qDebug() << "获取设备音量---->" << scalar;
    config.volume = static_cast<double>(scalar);
    // Signals go out while config is still local, so listeners are told the endpoint values before
    // onMicAdded inserts the entry.
    emit sigPickupVolumeChanged(index, config.volume);

    // A failed read keeps the mute the record had.
    std::int32_t muted = config.isMuted ? 1 : 0;
    if (ctrl->getMute(muted) != 0)
        muted = config.isMuted ? 1 : 0;
    qDebug() << "获取设备是否静音，0-unmute, 1-mute---->" << muted;
    config.isMuted = muted != 0;
    emit sigMute(index, config.isMuted);
}

void VXDeviceViewController::loadMicDeviceByFile(const VXMicDevice &mic, VXAudioDeviceConfig &config)
{
    qDebug() << "loadMicDeviceByFile";
    const uint index = static_cast<uint>(config.deviceIndex);
    // The cache is keyed by deviceKey and holds every microphone saved with the scene, including
    // ones no longer present.
    const QMap<QString, VXAudioDeviceConfig> cache = sceneAudioConfig_.micDevicesMap;
    for (auto entry = cache.cbegin(); entry != cache.cend(); ++entry) {
        qDebug() << "audioConfig.deviceKey" << config.deviceKey << entry.key();
        // An empty key never matches, so a microphone without a key always falls through to the
        // endpoint read.
        if (config.deviceKey.isEmpty() || entry.key() != config.deviceKey)
            continue;
        qDebug() << "遍历缓存中的麦克风，找到，获取文件配置；没找到，读取设备配置";
        // Each setter pushes the value to the endpoint or signals it without saving; config gets
        // the same value too, because onMicAdded inserts config into the map after this returns
        // and would otherwise replace what the setters wrote.
        muteMicDevice(index, entry->isMuted, false);
        config.isMuted = entry->isMuted;
        setOffset(index, entry->offset, false);
        config.offset = entry->offset;
        setFollowMode(index, entry->mode, false);
        config.mode = entry->mode;
        setAudioDeviceVolume(index, entry->volume, false);
        config.volume = entry->volume;
        return;
    }
    qDebug() << "没找到，读取设备配置";
    loadMicDeviceByDevice(mic, config);
}

// --- per-microphone settings

void VXDeviceViewController::muteMicDevice(uint micIndex, bool mute, bool save)
{
    qDebug() << "控制层，麦克风设备静音，麦克风索引-----------!" << micIndex << mute;
    const std::shared_ptr<UsbMicCtrl> ctrl = endpointOf(micIndex);
    if (!ctrl)
        return;
    // The endpoint's return value is ignored, so the map and the signal show the requested mute
    // even if the device did not take it.
    ctrl->setMute(mute);
    // operator[] creates a default entry when the index is not in the map yet, which is the case
    // during onMicAdded.
    micDevicesMap_[micIndex].isMuted = mute;
    emit sigMute(micIndex, mute);
    if (save)
        saveAudioConfig();
}

void VXDeviceViewController::setAudioDeviceVolume(uint micIndex, double volume, bool save)
{
    qDebug() << "控制层，拾音音量变化-----------!" << volume;
    const std::shared_ptr<UsbMicCtrl> ctrl = endpointOf(micIndex);
    if (!ctrl)
        return;
    // The volume goes to the endpoint as a float scalar; the map keeps the double, which the scene
    // file then saves.
    ctrl->setVolumeScalar(static_cast<float>(volume));
    micDevicesMap_[micIndex].volume = volume;
    emit sigPickupVolumeChanged(micIndex, volume);
    if (save)
        saveAudioConfig();
}

void VXDeviceViewController::setOffset(uint micIndex, double offset, bool save)
{
    // Offset and follow mode live only in the map; an unknown index changes nothing and emits
    // nothing.
    const auto mic = micDevicesMap_.find(micIndex);
    if (mic == micDevicesMap_.end())
        return;
    mic->offset = offset;
    qDebug() << "setOffset" << micIndex << offset;
    emit sigAudioOffsetChanged(micIndex, offset);
    if (save)
        saveAudioConfig();
}

void VXDeviceViewController::setFollowMode(uint micIndex, const AudioFollowMode &mode, bool save)
{
    const auto mic = micDevicesMap_.find(micIndex);
    if (mic == micDevicesMap_.end())
        return;
    qDebug() << "控制层，修改音频跟随模式-----------!" << micIndex << mode;
    mic->mode = mode;
    // The mode is passed on as a working change only in mixing; in single-device pickup only the
    // UI hears of it, though the stored mode still changes.
    if (!isSingleDevicePickupMode())
        emit sigFollowModeChanged(micIndex, mode);
    emit sigFollowModeChangedUpdateUI(micIndex, mode);
    if (save)
        saveAudioConfig();
}

// --- output mode and single-mode microphone

void VXDeviceViewController::setAudioOutPutMode(AudioOutputMode mode, bool save)
{
    sceneAudioConfig_.audioOutPutMode = mode;
    qDebug() << "控制器，修改混音模式-----------!" << int(mode);
    emit sigChangeAudioOutPutMode(int(mode));
    if (save)
        saveAudioConfig();
}

void VXDeviceViewController::setActiveSingleModeMicDeviceIndex(uint micIndex, bool save)
{
    qDebug() << "setActiveSingleModeMicDeviceIndex" << micIndex;
    const quint32 previous = getActiveSingleModeMicDeviceIndex();
    // The change signal carries the old and new index and is sent only in single-device pickup,
    // before the stored index changes.
    if (isSingleDevicePickupMode())
        emit sigChangeActiveSingleModeMicDeviceIndex(micIndex, previous);
    const auto mic = micDevicesMap_.constFind(micIndex);
    // An index not in the map leaves an empty key, so saveAudioConfig keeps no match for it and a
    // later load selects nothing by key.
    sceneAudioConfig_.activeSingleModeMicDeviceKey_ = mic != micDevicesMap_.cend() ? mic->deviceKey : QString();
    sceneAudioConfig_.activeSingleModeMicDeviceIndex = static_cast<std::int32_t>(micIndex);
    if (save)
        saveAudioConfig();
}

// --- the monitor

void VXDeviceViewController::setMonitorVolume(double volume, bool save)
{
    sceneAudioConfig_.monitorVolume = volume;
    // The signal carries an int, so a stored 75.6 is published as 75.
    emit sigMonitorVolumeChanged(truncatedVolume(volume));
    if (!sceneAudioConfig_.isMuteMonitor)
        qDebug() << "percent" << std::clamp(volume / 100.0, 0.0, 1.0);
    if (save)
        saveAudioConfig();
}

void VXDeviceViewController::setIsMonitorOn(bool isMonitorOn, bool save)
{
    sceneAudioConfig_.isMonitorOn = isMonitorOn;
    emit sigChangeIsMonitorOn(isMonitorOn);
    if (save)
        saveAudioConfig();
}

void VXDeviceViewController::setIsMuteMonitor(bool isMute, bool save)
{
    sceneAudioConfig_.isMuteMonitor = isMute;
    emit sigIsMuteMonitorChanged(isMute);
    if (save)
        saveAudioConfig();
}

void VXDeviceViewController::onToggleMuteMonitor()
{
    // Saves immediately, unlike the load path, which passes false.
    setIsMuteMonitor(!sceneAudioConfig_.isMuteMonitor, true);
}

void VXDeviceViewController::setMonitorSpeakerIndex(int deviceIndex)
{
    // The speaker index is kept outside the scene state and is never saved by saveAudioConfig.
    monitorSpeakerIndex_ = deviceIndex;
    emit sigChangeMonitorSpeakerIndex(deviceIndex);
}

// --- the scene's audio state

void VXDeviceViewController::saveAudioConfig()
{
    // With no active scene nothing is written, so the setters' save flags have no effect then.
    if (activeSceneOrder_ == 0)
        return;
    qDebug() << "saveAudioConfig";
    // The key of the current single-mode microphone is refreshed only when that index is present;
    // otherwise the key saved earlier stays.
    const auto single = micDevicesMap_.constFind(getActiveSingleModeMicDeviceIndex());
    if (single != micDevicesMap_.cend())
        sceneAudioConfig_.activeSingleModeMicDeviceKey_ = single->deviceKey;
    // Microphones that left stay in the cache, so that they get their
    // settings back when they return.
    for (const VXAudioDeviceConfig &mic : std::as_const(micDevicesMap_)) {
        if (!mic.deviceKey.isEmpty())
            sceneAudioConfig_.micDevicesMap.insert(mic.deviceKey, mic);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        // Writing the whole scene config back under the scenes lock and then writing the file
        // keeps the file in step with the map.
        scenesMap_[activeSceneOrder_].audioConfig = sceneAudioConfig_;
    }
    saveScenesToJson(scenesFilePath_);
}

void VXDeviceViewController::loadAudioConfig()
{
    if (activeSceneOrder_ == 0)
        return;
    VXSceneAudioConfig scene;
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        const auto found = scenesMap_.constFind(activeSceneOrder_);
        if (found == scenesMap_.cend())
            return;
        scene = found->audioConfig;
    }
    // The monitor switch is applied directly without saving, and the signal is sent only on a real
    // change.
    if (scene.isMonitorOn != sceneAudioConfig_.isMonitorOn) {
        sceneAudioConfig_.isMonitorOn = scene.isMonitorOn;
        emit sigChangeIsMonitorOn(scene.isMonitorOn);
    }
    // Monitor volume and monitor mute are applied and signalled every time; output mode only when
    // it differs.
    setMonitorVolume(scene.monitorVolume, false);
    setIsMuteMonitor(scene.isMuteMonitor, false);
    if (scene.audioOutPutMode != sceneAudioConfig_.audioOutPutMode)
        setAudioOutPutMode(scene.audioOutPutMode, false);

    // The keys are copied first because the setters called below write into micDevicesMap_.
    const QList<quint32> indexes = micDevicesMap_.keys();
    for (quint32 index : indexes) {
        const QString key = micDevicesMap_.value(index).deviceKey;
        if (key.isEmpty())
            continue;
        // A microphone is made the single-mode one by matching the saved key, not the saved index,
        // since indexes can differ between sessions.
        if (key == scene.activeSingleModeMicDeviceKey_)
            setActiveSingleModeMicDeviceIndex(index, false);
        const auto saved = scene.micDevicesMap.constFind(key);
        if (saved == scene.micDevicesMap.cend())
            continue;
        const VXAudioDeviceConfig current = micDevicesMap_.value(index);
        // Only fields that differ from the current entry are applied, which avoids needless
        // endpoint writes and signals.
        if (saved->isMuted != current.isMuted)
            muteMicDevice(index, saved->isMuted, false);
        if (saved->offset != current.offset)
            setOffset(index, saved->offset, false);
        if (saved->mode != current.mode)
            setFollowMode(index, saved->mode, false);
        if (saved->volume != current.volume)
            setAudioDeviceVolume(index, saved->volume, false);
    }
}

void VXDeviceViewController::initSceneAudioConfig()
{
    if (activeSceneOrder_ == 0)
        return;
    bool withAudio = false;
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        const auto scene = scenesMap_.constFind(activeSceneOrder_);
        // A scene without audio state takes the current state; one with it pushes its saved state
        // to the controller.
        withAudio = scene != scenesMap_.cend() && scene->withAudioConfig;
    }
    if (withAudio) {
        qDebug() << "loadAudioConfig";
        loadAudioConfig();
    } else {
        qDebug() << "saveAudioConfig";
        saveAudioConfig();
    }
}

void VXDeviceViewController::initAudioConfig()
{
    // Every reset step saves only when it changes something, except the single-mode index, which
    // is always saved.
    if (sceneAudioConfig_.isMonitorOn) {
        sceneAudioConfig_.isMonitorOn = false;
        emit sigChangeIsMonitorOn(false);
        saveAudioConfig();
    }
    if (isSingleDevicePickupMode()) {
        sceneAudioConfig_.audioOutPutMode = kMixing;
        qDebug() << "控制器，修改混音模式-----------!" << int(kMixing);
        emit sigChangeAudioOutPutMode(int(kMixing));
        saveAudioConfig();
    }
    // A copy of the map is walked, because setOffset and setFollowMode write into micDevicesMap_.
    const QMap<quint32, VXAudioDeviceConfig> mics = micDevicesMap_;
    for (auto mic = mics.cbegin(); mic != mics.cend(); ++mic) {
        setOffset(mic.key(), 0.0, false);
        // The follow mode returns to the default by maker that onMicAdded gives.
        setFollowMode(mic.key(), mic->isCommonMic ? kFollowOtherMaker : kFollowOwnDevice, false);
    }
    // Index 0 leaves the key empty unless a microphone has index 0.
    setActiveSingleModeMicDeviceIndex(0, true);
    if (sceneAudioConfig_.monitorVolume != 100.0)
        setMonitorVolume(100.0, true);
    if (sceneAudioConfig_.isMuteMonitor) {
        sceneAudioConfig_.isMuteMonitor = false;
        emit sigIsMuteMonitorChanged(false);
        saveAudioConfig();
    }
}

// --- the microphone of a camera

quint32 VXDeviceViewController::getMicIndexByDeviceIndex(quint32 deviceIndex)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXUsbDevice device;
    // Either failed lookup gives 0, which cannot be told apart from a microphone whose index is 0.
    if (usb->getDeviceByIndex(deviceIndex, device) != 0)
        return 0;
    VXMicDevice mic;
    if (usb->getMicDeviceByUsb(device, mic) != 0)
        return 0;
    return mic.index;
}

// --- flags and accessors

void VXDeviceViewController::setAudioSetDialogVisible(bool visible)
{
    // exchange stores and reads the old value in one atomic step, so the signal goes out only on a
    // real change.
    if (isAudioSetDialogVisible_.exchange(visible) == visible)
        return;
    qInfo() << "[AudioLevel] audioSetDialogVisible changed:" << visible;
    emit sigAudioSetDialogVisibleChanged(visible);
}

void VXDeviceViewController::setIsShowOffsetTips(bool isShow)
{
    isShowOffsetTips_ = isShow;
}

bool VXDeviceViewController::getIsShowOffsetTips()
{
    // Offset tips show only while mixing, whatever the stored flag.
    return isShowOffsetTips_ && sceneAudioConfig_.audioOutPutMode == kMixing;
}

int VXDeviceViewController::indexOfAudioOutputMode(AudioOutputMode mode) const
{
    for (int i = 0; i < audioOutPutModeOptions_.size(); ++i) {
        if (static_cast<AudioOutputMode>(audioOutPutModeOptions_.at(i).id) == mode)
            return i;
    }
    // -1 when no option carries that mode, which is the case before setAudioModeOptions has run.
    return -1;
}

void VXDeviceViewController::setAudioModeOptions()
{
    LanguageManagerV2 *language = LanguageManagerV2::getInstance();
    // Mixing is appended first and single-device pickup second, so after one call their positions
    // are 0 and 1.
    audioOutPutModeOptions_.append({QStringLiteral("mix"), language->translate("Mixing"), kMixing, true});
    audioOutPutModeOptions_.append(
        {QStringLiteral("singer"), language->translate("SingleDevicePickup"), kSingleDevicePickup, true});
}

AudioFollowMode VXDeviceViewController::getFollowMode(uint micIndex) const
{
    const auto mic = micDevicesMap_.constFind(micIndex);
    // An unknown microphone reports kFollowOtherMaker, not the own-device mode.
    return mic != micDevicesMap_.cend() ? mic->mode : kFollowOtherMaker;
}

bool VXDeviceViewController::getIsMuted(uint micIndex) const
{
    const auto mic = micDevicesMap_.constFind(micIndex);
    // An unknown microphone counts as not muted, with offset 0.
    return mic != micDevicesMap_.cend() && mic->isMuted;
}

double VXDeviceViewController::getOffset(uint micIndex) const
{
    const auto mic = micDevicesMap_.constFind(micIndex);
    return mic != micDevicesMap_.cend() ? mic->offset : 0.0;
}

QMap<quint32, AudioFollowMode> VXDeviceViewController::getFollowModeMap() const
{
    QMap<quint32, AudioFollowMode> modes;
    for (auto mic = micDevicesMap_.cbegin(); mic != micDevicesMap_.cend(); ++mic) {
        // Only microphones set to follow their own device are returned, keyed by microphone index;
        // other modes are left out.
        if (mic->mode == kFollowOwnDevice)
            modes.insert(mic.key(), mic->mode);
    }
    return modes;
}
