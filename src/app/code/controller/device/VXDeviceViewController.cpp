/*
 * Gives the device view controller one program-wide instance and wires it at construction to the
 * model manager, USB layer, upgrade manager, hotkeys, remote control and recording timers. The
 * constructor registers the queued argument types and sets the config file paths. It then runs the
 * set-up, which loads filters, scenes and position sliders and activates the normal scene (order
 * 0). Next it creates the save debouncers and, for the first instance only, installs itself as the
 * model's scene query and the capturers' dialog query. Scenes, devices and microphones each sit in
 * a map guarded by its own recursive mutex, since USB-thread reports and background tasks reach
 * them. Work done off the GUI thread hands its results back through the post helpers, which queue
 * an emit on this object.
 */
#include "VXDeviceViewController.h"

#include "MediatorController.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/AudioLevelGate.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/controller/remote/RemoteControl.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/VXModelManager.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/utils/TimeStrUtils.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The instance that answers the model manager's scene question and the
// capturers' metering gate: the first one made, which in the program is the
// only one.
std::atomic<VXDeviceViewController *> installedController{nullptr};

// Whether getInstance has made the program's controller: a test reset before
// then has nothing to rebuild.
std::atomic<bool> programControllerMade{false};

// Reads the installed pointer on each call, so once the controller uninstalls itself the gate gets
// false instead of a dangling object.
bool installedAudioSetDialogVisible()
{
    VXDeviceViewController *controller = installedController.load();
    return controller && controller->getAudioSetDialogVisible();
}

// A list position is what `onCapabilityChosen` receives: position 2 maps to id 4 ("1080P 60FPS"),
// and position 3 to id 2.
QList<VXOptionConfig> makeResolutionOptions()
{
    // Ids are not positions: an option is found by its id.
    return {
        {QStringLiteral("4K"), QStringLiteral("4K 30FPS"), 0, true},
        {QStringLiteral("2K"), QStringLiteral("2K 30FPS"), 1, true},
        {QStringLiteral("1080P 60FPS"), QStringLiteral("1080P 60FPS"), 4, true},
        {QStringLiteral("1080P"), QStringLiteral("1080P 30FPS"), 2, true},
        {QStringLiteral("720P"), QStringLiteral("720P 30FPS"), 3, true},
    };
}

} // namespace

// The second static is set only after the instance's constructor has returned, so while the
// controller is being built `existingInstance` still gives null.
VXDeviceViewController *VXDeviceViewController::getInstance()
{
    static VXDeviceViewController instance;
    static const bool made = (programControllerMade.store(true), true);
    (void)made;
    return &instance;
}

// Lets callers reach the controller without building it as a side effect.
VXDeviceViewController *VXDeviceViewController::existingInstance()
{
    return programControllerMade.load() ? getInstance() : nullptr;
}

// Rebuilds the controller in place at the same address, so pointers already taken from
// `getInstance` stay valid. The debouncers go first without flushing, then device work is awaited,
// and only then the object is destroyed and rebuilt.
void VXDeviceViewController::resetForTests()
{
    if (!programControllerMade.load())
        return;
    VXDeviceViewController *instance = getInstance();
    // The old controller's saves would overwrite the files the new one reads.
    for (QPointer<Debouncer> *debouncer :
         {&instance->reverseStaDebouncer_, &instance->saveScenesDebouncer_, &instance->savePosSliderDebouncer_,
          &instance->activeFilterDebouncer_, &instance->relativePosDebouncer_}) {
        // A QPointer is null once its object has been deleted, so a debouncer already gone is
        // skipped.
        if (*debouncer) {
            (*debouncer)->setFlushOnDestroy(false);
            delete debouncer->data();
        }
    }
    // Device work in flight reaches the controller through its address.
    if (!blockingTaskPool().waitForDone(30000))
        qWarning() << "resetForTests: device work still running";
    // The deleted debouncers have cleared their QPointers, so the destructor's flush loop finds
    // nothing to write. The destructor also uninstalls this address, which lets the new
    // constructor install it again.
    instance->~VXDeviceViewController();
    new (instance) VXDeviceViewController();
}

VXDeviceViewController::VXDeviceViewController()
    : QObject(nullptr)
    , resolutionOptions_(makeResolutionOptions())
{
    // Lets these types travel as arguments of queued signal connections across threads.
    qRegisterMetaType<FilterParamKey>("FilterParamKey");
    qRegisterMetaType<UVCParameter>("UVCParameter");
    qRegisterMetaType<QMap<FilterParamKey, FilterParam>>("QMap<FilterParamKey, FilterParam>");
    registerDeviceSceneMetaTypes();

    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    connect(bus, &VXGlobalSignalSlot::sigWhiteBoardStatus, this, &VXDeviceViewController::onWhiteBoardStatus);
    connect(bus, &VXGlobalSignalSlot::sigDeskModeStatus, this, &VXDeviceViewController::onDeskModeStatus);

    setAudioModeOptions();

    const QString configPath = FileStoreManager::getConfigPath();
    scenesFilePath_ = configPath + QStringLiteral("/deviceView.json");
    qDebug() << "tmpPath" << configPath;
    posSliderFilePath_ = configPath + QStringLiteral("/positionSilder.json");

    // Saves requested while these run reach their debouncer by a queued
    // hand-over, after the debouncers below exist.
    initialize();
    initRemoteControl();
    initRecord();

    // Parented to the controller, so the QObject base deletes them with it.
    reverseStaDebouncer_ = new Debouncer(200, this);
    saveScenesDebouncer_ = new Debouncer(400, this);
    savePosSliderDebouncer_ = new Debouncer(400, this);
    activeFilterDebouncer_ = new Debouncer(400, this);
    relativePosDebouncer_ = new Debouncer(200, this);

    // `threadUVCWorkFinished` has an empty body, so this connection has no effect.
    connect(&uvcParamsWatcher_, &QFutureWatcherBase::finished, this,
            &VXDeviceViewController::threadUVCWorkFinished);

    VXDeviceViewController *none = nullptr;
    // Only succeeds when no instance is installed; a second controller built in tests leaves the
    // first one answering.
    if (installedController.compare_exchange_strong(none, this)) {
        // The lambda captures `this`, which is why the destructor clears this query before the
        // object goes.
        VXModelManager::getInstance()->setSceneActiveQuery([this]() { return isSceneActive(); });
        vx::setAudioSetDialogVisibleQuery(&installedAudioSetDialogVisible);
    }
}

VXDeviceViewController::~VXDeviceViewController()
{
    // Only a controller that tests build or drop goes: the program ends
    // without destructors and writes its pending saves in its quit. A save
    // waiting in a debouncer is written now, while every member it reads
    // still exists; the Qt children that the base deletes last must then run
    // nothing.
    for (Debouncer *save : {saveScenesDebouncer_.data(), savePosSliderDebouncer_.data()}) {
        // Only the scene and position-slider saves are written here; the other three debouncers
        // are only silenced below.
        if (save)
            save->flush();
    }
    for (Debouncer *debouncer : {reverseStaDebouncer_.data(), saveScenesDebouncer_.data(),
                                 savePosSliderDebouncer_.data(), activeFilterDebouncer_.data(),
                                 relativePosDebouncer_.data()}) {
        if (debouncer)
            debouncer->setFlushOnDestroy(false);
    }

    VXDeviceViewController *self = this;
    // Only the installed instance clears the queries, and `existingInstance` avoids building the
    // model manager during teardown.
    if (installedController.compare_exchange_strong(self, nullptr)) {
        vx::setAudioSetDialogVisibleQuery(nullptr);
        if (VXModelManager *model = VXModelManager::existingInstance())
            model->setSceneActiveQuery({});
    }

    isDeviceConnected_ = false;
    for (QTimer *timer : {&recordClockTimer_, &recordCheckTimer_, &segmentRecordTimer_, &micVolumeTimer_,
                          &controlledDeviceTimer_}) {
        if (timer->isActive())
            timer->stop();
    }
    // Drops every connection where this object is the sender; connections into its slots are left
    // to the QObject base.
    disconnect(this, nullptr, nullptr, nullptr);
    // Deleted while the controller's members still exist rather than left to the base's child
    // deletion; a null QPointer makes this a no-op.
    delete uvcRefreshTimer_.data();
}

// --- set-up

void VXDeviceViewController::initialize()
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this]() {
        // Like the destructor, this only cuts connections whose sender is the controller; incoming
        // signals still arrive after quit begins.
        disconnectAll();
        // Stopping a timer once the application object is gone warns.
        recordClockTimer_.stop();
        recordCheckTimer_.stop();
        segmentRecordTimer_.stop();
    });

    controlledDeviceTimer_.setSingleShot(true);
    // The single-shot delay re-runs the index change only when a device other than index 0 is
    // controlled.
    connect(&controlledDeviceTimer_, &QTimer::timeout, this, [this]() {
        if (controlledDeviceIndex_.load() != 0)
            onControledDeviceIndexChanged();
    });
    connect(this, &VXDeviceViewController::sigControledDeviceIndexChanged, this, [this]() {
        // While a firmware upgrade runs, this signal path is ignored; the timer path above is not
        // checked against the flag.
        if (isUpgradeMode_.load()) {
            qDebug() << "sigControledDeviceIndexChanged do nothing";
            return;
        }
        onControledDeviceIndexChanged();
    });
    connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigUvcReset, this,
            &VXDeviceViewController::onDeviceReseted);
    connect(this, &VXDeviceViewController::sigUvcChanged, this, &VXDeviceViewController::onUvcChanged);
    connect(this, &VXDeviceViewController::sigSaveDeviceConfig, this, &VXDeviceViewController::onSaveDeviceConfig);
    connect(this, &VXDeviceViewController::sigSetMusicModeForUI, this, &VXDeviceViewController::setMusicModeForUI);
    // The cameras' answers to the HID requests; reported from the USB
    // layer's threads.
    connect(UsbDeviceManager::getInstance(), &UsbDeviceManager::hidDataRecvSig, this,
            &VXDeviceViewController::onHidDataRecv, Qt::QueuedConnection);
    connect(VXDeviceUpgradeManager::getInstance(), &VXDeviceUpgradeManager::sigStartOrDone, this,
            &VXDeviceViewController::onUpgradeStartOrDone);

    loadFiltersMap();
    initScenesMap();
    // The saved scenes are read once before the first switch, so that the
    // first save in the normal scene keeps every other scene's content.
    loadScenesFromJson(scenesFilePath_);
    // Activated only after the saved scenes are in memory, so scene 0's saved content is in place
    // when it becomes active.
    setActiveScene(0);

    VXModelManager *model = VXModelManager::getInstance();
    connect(model, &VXModelManager::sigDeviceSettingMapChanged, this,
            &VXDeviceViewController::onNormalDeviceListChanged);
    connect(model, &VXModelManager::sigSceneDeviceListChanged, this,
            &VXDeviceViewController::onSceneDeviceListChanged);
    connect(this, &VXDeviceViewController::sigUvcParamsMapLoaded, this,
            &VXDeviceViewController::onUvcParamsMapLoaded);

    initUsbDevicesBySence(0);
    initMicDevices();

    bindResolution();
    bindVerticalScreen();
    bindHotkeys();
    connect(model, &VXModelManager::sigUpdateScaleValue, this,
            [this](double value) { setScalingFactor(value, true, false, 0); });

    loadPosAndSliderFromJson(posSliderFilePath_);
}

void VXDeviceViewController::initScenesMap()
{
    VXModelManager *model = VXModelManager::getInstance();
    connect(model, &VXModelManager::sigInsertSceneMap, this, &VXDeviceViewController::onSceneInserted);
    connect(model, &VXModelManager::sigWidgetSceneRemove, this, &VXDeviceViewController::onSceneRemoved);
    connect(model, &VXModelManager::sigUpdateSceneName, this, &VXDeviceViewController::onSceneNameUpdated);

    qDebug() << "控制器，初始化场景，常规放入首位----------!";
    std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
    scenesMap_.clear();
    const qint64 usbDevices = UsbDeviceManager::getInstance()->getVxUsbDevices().size();
    // Scene 0 is the normal mode, counted with every connected USB device; a model scene at order
    // 0 would replace this entry in the loop below.
    scenesMap_.insert(0, VXDeviceViewSceneConfig(0, LanguageManagerV2::getInstance()->translate("NormalModeKey"),
                                                 usbDevices));
    const QMap<int, VXDeviceScene> &scenes = model->getScenesMap();
    for (auto it = scenes.cbegin(); it != scenes.cend(); ++it) {
        scenesMap_.insert(it.key(), VXDeviceViewSceneConfig(it.key(), it->sceneName, it->deviceList.size()));
    }
    emit sigGetScenes(scenesMap_);
}

void VXDeviceViewController::initMicDevices()
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    connect(usb, &UsbDeviceManager::micAddedSig, this, &VXDeviceViewController::onMicAdded);
    connect(usb, &UsbDeviceManager::micRemovedSig, this, &VXDeviceViewController::onMicRemoved);
    connect(VXMediaController::getInstance(), &VXMediaController::startVideoCapturerResp, this,
            &VXDeviceViewController::onStartSourceResponse, Qt::QueuedConnection);
    // Reported from the USB layer's threads; arrives queued.
    connect(usb, &UsbDeviceManager::micStaChanged, this,
            [this](uint index, bool muted, float volScalar, float) {
                // Only mute and volume are used; the fourth value from the USB layer is dropped.
                onMicStateReported(index, muted, static_cast<double>(volScalar));
            });
    micVolumeTimer_.setSingleShot(true);
    connect(&micVolumeTimer_, &QTimer::timeout, this, &VXDeviceViewController::onMicVolumeTimeout);

    initMicDevicesMap();
}

void VXDeviceViewController::bindResolution()
{
    connect(VXModelManager::getInstance(), &VXModelManager::sigUpdateCapabilToView, this,
            &VXDeviceViewController::onCapabilityChosen);
}

void VXDeviceViewController::bindVerticalScreen()
{
    VXModelManager *model = VXModelManager::getInstance();
    // Any output mode index other than 0 counts as vertical.
    sceneVideoConfig_.setIsVertical(model->getOutputModeIndex() != 0);
    connect(model, &VXModelManager::sigOutputModeChange, this, &VXDeviceViewController::onOutputModeChanged);
}

void VXDeviceViewController::bindHotkeys()
{
    HotkeyManager *hotkeys = HotkeyManager::getInstance();
    constexpr uchar step = 1;
    connect(hotkeys, &HotkeyManager::sigLarge, this, [this]() {
        hotKeyUpdateUVCParam(FilterParamKey::Zoom, HotKeyUpdateUVCParamType::StepDown, step);
    });
    connect(hotkeys, &HotkeyManager::sigReduce, this, [this]() {
        hotKeyUpdateUVCParam(FilterParamKey::Zoom, HotKeyUpdateUVCParamType::StepUp, step);
    });
    connect(hotkeys, &HotkeyManager::sigSwitchDevice, this,
            [this](int deviceNumber) { setControledDeviceByOrder(static_cast<quint32>(deviceNumber)); });
    connect(hotkeys, &HotkeyManager::sigAi, this, &VXDeviceViewController::onAiHotkey);
    connect(hotkeys, &HotkeyManager::sigBoard, this, &VXDeviceViewController::onWhiteBoardHotkey);
    connect(hotkeys, &HotkeyManager::sigDesk, this, &VXDeviceViewController::onDeskModeHotkey);
    connect(hotkeys, &HotkeyManager::sigTripodMove, this,
            [this](CloudPlatformDirect direct) { onUpdateRelativePos(direct, 1.0f); });
    connect(hotkeys, &HotkeyManager::sigPosition, this,
            [this](PosButtonId index) { onSwitchPresetPos(static_cast<uchar>(index)); });
}

void VXDeviceViewController::initRemoteControl()
{
    RemoteControl *remote = RemoteControl::getInstance();
    connect(remote, &RemoteControl::sigResetRemote, this, &VXDeviceViewController::onRemoteReset);
    connect(remote, &RemoteControl::sigSwitchPresetPos, this,
            [this](uint deviceIndex) { onSwitchPresetPos(deviceIndex); });
    connect(remote, &RemoteControl::sigToggleControlledAndPreviewedDevice, this,
            &VXDeviceViewController::onToggleControlledAndPreviewedDevice);
    connect(remote, &RemoteControl::sigToggleReverseSta, this, &VXDeviceViewController::onToggleReverseSta);
    connect(remote, &RemoteControl::sigToggleRotateSta, this, &VXDeviceViewController::onToggleRotateSta);
    connect(remote, &RemoteControl::sigUpdateRelativePos, this,
            [this](CloudPlatformDirect direction, int speed) {
                onUpdateRelativePos(direction, static_cast<float>(speed));
            });
    connect(remote, &RemoteControl::sigMoveVideo, this, &VXDeviceViewController::onMoveVideo);
    connect(remote, &RemoteControl::sigResetControlTab, this, [this]() { restoreDefaultControl(0); });
    connect(remote, &RemoteControl::sigResetPos, this, &VXDeviceViewController::onResetPos);
    connect(remote, &RemoteControl::sigResetSoftwareScale, this, &VXDeviceViewController::onResetSoftwareScale);
    connect(remote, &RemoteControl::sigChangeDeviceMode, this,
            [this](DeviceMode mode) { onSetActiveDeviceMode(mode, controlledDeviceIndex_.load()); });
    connect(remote, &RemoteControl::sigToggleExtendBaseView, this,
            &VXDeviceViewController::onToggleExtendBaseView);
    connect(remote, &RemoteControl::sigToggleMuteMonitor, this, &VXDeviceViewController::onToggleMuteMonitor);
    connect(remote, &RemoteControl::sigToggleRecord, this, &VXDeviceViewController::onToggleRecord);
    connect(remote, &RemoteControl::sigAdjustUvc, this, &VXDeviceViewController::hotKeyUpdateUVCParam);
    connect(remote, &RemoteControl::sigAdjustSoftwareScale, this, &VXDeviceViewController::onAdjustSoftwareScale);
    connect(remote, &RemoteControl::sigToggleUvcIsAuto, this, &VXDeviceViewController::onToggleUvcIsAuto);
    connect(remote, &RemoteControl::sigSetControlledAndPreviewedDevice, this,
            &VXDeviceViewController::onSetControlledAndPreviewedDevice);
}

void VXDeviceViewController::initRecord()
{
    VXModelManager *model = VXModelManager::getInstance();
    // Read once here and then kept current by the model's path signal.
    recordPath_ = model->getOutputPath();
    connect(model, &VXModelManager::sigUpdateRecordPath, this, [this](const QString &path) { recordPath_ = path; });
    connect(&recordClockTimer_, &QTimer::timeout, this, &VXDeviceViewController::updateRecordTime);
    connect(&recordCheckTimer_, &QTimer::timeout, this, &VXDeviceViewController::onRecordCheckTimeout);
    connect(&segmentRecordTimer_, &QTimer::timeout, this, &VXDeviceViewController::onSegmentTimeout);
}

void VXDeviceViewController::initConnectMediator()
{
    MediatorController *mediator = MediatorController::getInstance();
    // Wires the relay's reset to `resetUVCParam` and its re-read to `getUvc`, so the relay's emits
    // take effect only after this runs.
    connect(mediator, &MediatorController::sigResetUVCParam, this, &VXDeviceViewController::resetUVCParam);
    connect(mediator, &MediatorController::sigRegetUVCParam, this, &VXDeviceViewController::getUvc);
}

void VXDeviceViewController::disconnectAll()
{
    disconnect(this, nullptr, nullptr, nullptr);
}

// --- small receivers

void VXDeviceViewController::onWhiteBoardStatus(bool isEnabled)
{
    // Stored inverted: an off flag of true means the whiteboard was disabled. Only the first
    // config whose index matches the controlled device is updated.
    isWhiteBoardOff_ = !isEnabled;
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    const quint32 controlled = controlledDeviceIndex_.load();
    for (VXDeviceViewConfig &config : devicesMap_) {
        if (config.deviceIndex == controlled) {
            config.setWhiteBoardFlag(isWhiteBoardOff_);
            break;
        }
    }
}

void VXDeviceViewController::onDeskModeStatus(bool isEnabled)
{
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    const quint32 controlled = controlledDeviceIndex_.load();
    for (VXDeviceViewConfig &config : devicesMap_) {
        if (config.deviceIndex == controlled) {
            config.setDeskModeFlag(isEnabled);
            break;
        }
    }
}

void VXDeviceViewController::setMusicModeForUI(uint deviceIndex, MusicMode mode)
{
    // Background tasks copy the record under the map's lock.
    updateHidConfig(deviceIndex, [mode](VXHidConfig &hid) { hid.setMusicModeForUI(mode); });
}

void VXDeviceViewController::updateRecordTime()
{
    // Counts one second per tick; the count starts from whatever value recording last left.
    ++recordingSeconds_;
    emit sigRecordingTimeUpdated(TimeStrUtils::getInstance()->secondsToHms(recordingSeconds_));
}

void VXDeviceViewController::onAiHotkey()
{
    emit sigFollowDeviceMode();
}

void VXDeviceViewController::onWhiteBoardHotkey()
{
    emit sigWhiteBoardHotkey();
}

void VXDeviceViewController::onDeskModeHotkey()
{
    emit sigDeskModeHotkey();
}

void VXDeviceViewController::threadUVCWorkFinished() {}

void VXDeviceViewController::onScenesMapChanged(int, VXDeviceScene) {}

void VXDeviceViewController::loadPosAndSliderFromJson(const QString &path)
{
    // Cleared first, so a missing or malformed file leaves an empty list rather than stale
    // entries.
    posSliderList_.clear();
    qDebug() << "onLoadPosAndSliderFromJson";
    const QJsonDocument document = FileStoreManager::readJsonDocumentFromFile(path);
    if (document.isNull() || !document.isArray()) {
        qDebug() << "Failed to loadPosAndSliderFromJson or parse JSON document.";
        return;
    }
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        VXPositionSliderConfig config;
        // A non-object element is read from an empty object but is still appended.
        config.fromJson(element.toObject());
        posSliderList_.append(config);
    }
    qDebug() << "onLoadPosAndSliderFromJson success";
}

// --- reactions to the connected signals

void VXDeviceViewController::onUpgradeStartOrDone(bool isStart)
{
    if (isStart) {
        // The page is put back to rest before the flag shuts the handlers.
        initUiState();
        // `exchange` is used as a plain store; the previous value is ignored.
        isUpgradeMode_.exchange(true);
        qDebug() << "VXDeviceViewController enter upgrade mode";
    } else {
        isUpgradeMode_.exchange(false);
        qDebug() << "VXDeviceViewController exit upgrade mode";
    }
}

void VXDeviceViewController::onSceneInserted(int order, const VXDeviceScene &scene)
{
    std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
    // An existing scene is replaced whole: its saved devices go with it.
    scenesMap_.insert(order, VXDeviceViewSceneConfig(order, scene.sceneName, scene.deviceList.size()));
    qDebug() << "控制器，收到场景插入VXModelManager::sigInsertSceneMap-----------！" << scenesMap_.size();
    emit sigGetScenes(scenesMap_);
}

void VXDeviceViewController::onSceneRemoved(int order)
{
    qDebug() << "控制器，收到场景删除-----------！" << order;
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        // The list goes out while the lock is held; the switch back to the normal scene happens
        // after the lock is released.
        scenesMap_.remove(order);
        emit sigGetScenes(scenesMap_);
    }
    if (activeSceneOrder_ == order) {
        qDebug() << "如果删除的是当前场景，切换回常规场景-----------！";
        setActiveScene(0);
    }
}

void VXDeviceViewController::onSceneNameUpdated(int order, const QString &sceneName)
{
    qDebug() << "控制器，收到场景更新-----------！" << order;
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        // `operator[]` creates a default entry when `order` is not in the map, which then appears
        // in later scene lists.
        scenesMap_[order].sceneName = sceneName;
    }
    emit sigUpdateSceneName(order, sceneName);
}

void VXDeviceViewController::onNormalDeviceListChanged(const QMap<int, VXDeviceSetting> &deviceSettingMap)
{
    // While a scene is active its own list counts, not the normal one.
    if (activeSceneOrder_ != 0)
        return;
    qDebug() << "监听常规的设备列表增删---------------!" << deviceSettingMap.size();
    onSettingDeviceListChanged(deviceSettingMap.values());
    sortMicDevices();
}

void VXDeviceViewController::onSceneDeviceListChanged(int sceneOrder, const QList<VXDeviceSetting> &deviceList)
{
    const qint64 count = deviceList.size();
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        auto scene = scenesMap_.find(sceneOrder);
        if (scene != scenesMap_.end()) {
            // Only the step between empty and not empty is recorded.
            const qint64 stored = scene->devicesCount;
            // Example: a stored count of 3 with a new count of 5 is left at 3, while 3 with 0
            // becomes 0 and 0 with 2 becomes 2. The stored count is therefore reliable only as
            // empty or not empty.
            if (count != stored && (count == 0 || (stored == 0 && count > 0))) {
                scene->devicesCount = count;
                emit sigGetScenes(scenesMap_);
            }
        }
    }
    if (sceneOrder == activeSceneOrder_) {
        qDebug() << "监听场景的设备列表增删---------------!" << activeSceneOrder_ << sceneOrder << count;
        onSettingDeviceListChanged(deviceList);
    }
}

void VXDeviceViewController::onMicStateReported(uint index, bool muted, double volume)
{
    qDebug() << "micStaChanged" << volume;
    {
        std::lock_guard<std::recursive_mutex> lock(micDevicesMapMutex_);
        auto mic = micDevicesMap_.find(index);
        if (mic == micDevicesMap_.end()) {
            // A late report for a microphone that has gone must not bring
            // it back as an entry without name.
            qDebug() << "micStaChanged for a microphone not listed:" << index;
            return;
        }
        // Mute is emitted only on change, while the volume is emitted on every report.
        if (mic->isMuted != muted) {
            mic->isMuted = muted;
            emit sigMute(index, muted);
        }
        // Kept so the volume timer can push the last reported level to that microphone.
        lastMicDeviceIndex_ = index;
        lastVolume_ = volume;
        mic->volume = volume;
        emit sigPickupVolumeChanged(index, volume);
    }
    // Audio settings are saved per scene only outside the normal scene, and after the map lock is
    // released.
    if (activeSceneOrder_ != 0)
        saveAudioConfig();
}

void VXDeviceViewController::onMicVolumeTimeout()
{
    qDebug() << "lastVolume_" << lastVolume_;
    {
        std::lock_guard<std::recursive_mutex> lock(micDevicesMapMutex_);
        auto mic = micDevicesMap_.find(lastMicDeviceIndex_);
        if (mic == micDevicesMap_.end())
            return;
        // A NaN on either side counts as a change.
        if (lastVolume_ == mic->volume)
            return;
        mic->volume = lastVolume_;
    }
    // The device is called after the lock is released, with the map already holding the new level,
    // so a report caused by this call counts as no change.
    setAudioDeviceVolume(lastMicDeviceIndex_, lastVolume_, true);
}

void VXDeviceViewController::onCapabilityChosen(int index)
{
    const int received = index;
    // -1 means use the model's current capability index.
    if (index == -1)
        index = VXModelManager::getInstance()->getOutputCapabilIndex();
    if (index < 0 || index >= resolutionOptions_.size())
        return;
    const OptionConfigId id = resolutionOptions_.at(index).id;
    // A repeat of the current resolution returns here, so nothing is emitted or saved twice.
    if (id == -1 || id == sceneVideoConfig_.getResolutionId())
        return;
    qDebug() << "监听设置分辨率变化" << received << sceneVideoConfig_.getResolutionId();
    sceneVideoConfig_.setResolutionId(id);
    emit sigDisableZoom(isZoomDisabled());
    emit sigResolution(id);
    saveVideoConfig();
}

void VXDeviceViewController::onOutputModeChanged(bool isVertical)
{
    qDebug() << "sigOutputModeChange" << isVertical;
    sceneVideoConfig_.setIsVertical(isVertical);
    emit sigVerticalScreenToggled(isVertical);
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        // `operator[]` creates the active scene's entry if it is missing; the file is then written
        // directly, not through a debouncer.
        scenesMap_[activeSceneOrder_].videoConfig = sceneVideoConfig_;
    }
    saveScenesToJson(scenesFilePath_);
}

void VXDeviceViewController::onRecordCheckTimeout()
{
    // Recording is switched off only when `checkRecordPath` returns true for the current path.
    if (!checkRecordPath(recordPath_))
        return;
    qDebug() << "停止";
    switchRecord(false, false, 0, true);
}

void VXDeviceViewController::onSegmentTimeout()
{
    // Stopping and restarting on each timeout splits one recording into consecutive files.
    toogleModelRecord(false);
    toogleModelRecord(true);
}

// --- emitters posted to the GUI thread

void VXDeviceViewController::postUvcParamsMapLoaded(quint32 deviceIndex, QMap<FilterParamKey, FilterParam> map)
{
    // The lambda runs on the controller's thread through the event loop, so each signal is emitted
    // there whatever thread posted it; the map is moved into the lambda, not shared.
    QMetaObject::invokeMethod(
        this, [this, deviceIndex, map = std::move(map)]() { emit sigUvcParamsMapLoaded(deviceIndex, map); },
        Qt::QueuedConnection);
}

void VXDeviceViewController::postUvcChanged(quint32 deviceIndex, FilterParamKey key, const UVCParameter &parameter)
{
    QMetaObject::invokeMethod(
        this, [this, deviceIndex, key, parameter]() { emit sigUvcChanged(deviceIndex, key, parameter); },
        Qt::QueuedConnection);
}

void VXDeviceViewController::postResetComplete(ResetType type)
{
    QMetaObject::invokeMethod(this, [this, type]() { emit sigResetComplete(type); }, Qt::QueuedConnection);
}

void VXDeviceViewController::postSetMusicModeForUI(quint32 deviceIndex, MusicMode mode)
{
    QMetaObject::invokeMethod(
        this, [this, deviceIndex, mode]() { emit sigSetMusicModeForUI(deviceIndex, mode); }, Qt::QueuedConnection);
}

void VXDeviceViewController::postSaveUvcParamsMap(quint32 deviceIndex)
{
    // Goes through the same save signal the GUI thread handles, marked as a change to the
    // parameter map.
    QMetaObject::invokeMethod(
        this, [this, deviceIndex]() { emit sigSaveDeviceConfig(deviceIndex, SceneConfigType::UvcParamsMap); },
        Qt::QueuedConnection);
}
