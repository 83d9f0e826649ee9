#include "LifecycleSteps.h"

#include "app/code/FrameworkWidget/DisplayCompositor.h"
#include "app/code/FrameworkWidget/RenderFailureNotifier.h"
#include "app/code/FrameworkWidget/TitleExpandWindow.h"
#include "app/code/FrameworkWidget/WindowDarkTitleBar.h"
#include "app/code/QmlPublication.h"
#include "app/code/SupportDeviceConfig.h"
#include "app/code/analytics/AnalyticsManager.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/device/VXDeviceViewController.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/controller/remote/RemoteControl.h"
#include "app/code/controller/upgrade/DeviceUpgradeHelper.h"
#include "app/code/model/AvGlobalProperties.h"
#include "app/code/model/HotkeyManager.h"
#include "app/code/model/VXModelManager.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/Lut3dCdcManage.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/model/device/PowerOnPosManage.h"
#include "app/code/model/device/PresetPosManage.h"
#include "app/code/model/device/PreviewConfigManager.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/obs_core/CanvasPreviewItemBase.h"
#include "app/code/obs_core/win/CanvasPreviewItemWin.h"
#include "app/code/obs_core/win/PtzFramePreviewItemWin.h"
#include "app/code/obs_frontend/DefaultTransitions.h"
#include "app/code/obs_frontend/EngineLog.h"
#include "app/code/obs_frontend/VXOBSApp.h"
#include "app/code/tool/GpuAdapterSelector.h"
#include "app/code/tool/log/QmlConflictLog.h"
#include "app/code/tool/log/VXLogger.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "app/code/tool/utils/NetworkUtils.h"
#include "app/code/model/rpc/CloudRpcMessages.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterManager.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "frameworks/av/VXFFmpegHelper.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/usb_device/RemoteInterpretRegistry.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"
#include "frameworks/upgrade/base/VXUpgradeModule.h"
#include "platform/upgrade_sdk/FIC760XUpgrade/Fic760xUpgradeControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

#include <util/base.h>

// Every step stays empty until its subsystem exists.

namespace lifecycle {

void installUpgradeModuleFactories()
{
    VXUpgradeModule::injectFactories(&SupportDeviceConfig::genClientService,
                                     &SupportDeviceConfig::createUpglnfoModel,
                                     &SupportDeviceConfig::getConfigUrlWithType);
    // From now on the USB device manager lists FIC760x cameras in upgrade
    // mode, with the real product id read from their flash.
    setFic760xUpgradeServices(&enumUsbVideoCaptureDevices, [](const Fic760xCaptureDevice &device) {
        return AbstractFic760xUpgradeControl::getRealPidFromFlash(&device);
    });
    // The upgrade manager is made by the first call that needs it, on the GUI
    // thread; the flags need no manager at all.
    deviceRegistryHooks().isUpgradeMode = &VXDeviceUpgradeManager::isUpgradeMode;
    deviceControlHooks().queryRemoteVer = [](DeviceType type, bool force) {
        VXDeviceUpgradeManager::getInstance()->queryRemoteVer(type, force);
    };
    deviceControlHooks().isNeedUpgrade = [](DeviceType type, const VXDeviceLocalInfo &localInfo) {
        return VXDeviceUpgradeManager::getInstance()->isNeedUpgrade(type, localInfo);
    };
    deviceControlHooks().getRemoteVersion = [](DeviceType type) {
        return VXDeviceUpgradeManager::getInstance()->getRemoteVersion(type);
    };
    deviceControlHooks().getRemoteInfo = [](DeviceType type) {
        return VXDeviceUpgradeManager::getInstance()->getRemoteInfo(type);
    };
    // The helper connects itself to the HID manager's upgrade start when it
    // is made, which is before that start is announced.
    deviceControlHooks().initHandleWithID = [](const QString &deviceKey, bool forceMode) {
        return DeviceUpgradeHelper::getInstance()->initHandleWithID(deviceKey, forceMode);
    };
    VXModelManager::setFirmwareUpgradeLink({
        [](DeviceType type, const QString &version, const QString &deviceKey) {
            return VXDeviceUpgradeManager::getInstance()->isNeedUpgrade(
                type, VXModelManager::makeLocalInfo(version, deviceKey));
        },
        [] { VXDeviceUpgradeManager::getInstance()->useTestServer(); },
        [](QObject *context, std::function<void()> onUpdated) {
            QObject::connect(VXDeviceUpgradeManager::getInstance(), &VXDeviceUpgradeManager::sigJsonInfoUpdated,
                             context, std::move(onUpdated));
        },
    });
}

void installHostNetworkHooks()
{
    DeviceControlHooks &hooks = deviceControlHooks();
    hooks.asyncGetWifiName = [] { NetworkUtils::getInstance()->asyncGetWifiName(); };
    hooks.asyncCheckWifiEncrypt = [] { NetworkUtils::getInstance()->asyncCheckWifiEncrypt(); };
    hooks.hasPhysicalNetwork = [] { return NetworkUtils::getInstance()->hasPhysicalNetwork(); };
    hooks.getWifiName = [] { return NetworkUtils::getInstance()->getWifiName(); };
}
void installQmlConflictHandler()
{
    vx::qmlconflict::installHandler();
}
void createAvGlobalProperties()
{
    AvGlobalProperties::getInstance()->init();
}
void chainQmlConflictHandler(const QString &logDir)
{
    vx::qmlconflict::installHandler();
    vx::qmlconflict::setLogPath(logDir + QStringLiteral("/qml_conflict.log"));
}
void installRenderFailureNotifier(QQmlEngine &engine)
{
    RenderFailureNotifier *notifier = RenderFailureNotifier::getInstance();
    notifier->install();
    engine.rootContext()->setContextProperty(QStringLiteral("renderFailureNotifier"), notifier);
}
void createPreviewConfigManager()
{
    PreviewConfigManager::getInstance();
}
void initAccountServices()
{
    RegionManager::getInstance()->initialize();
    AuthManager::getInstance()->initialize();
    AnalyticsManager::getInstance()->initialize();
}
void createDeviceControllers()
{
    RemoteControl::getInstance();
    VXDeviceViewController::getInstance();
}
void createHotkeyManager()
{
    VXModelManager::getInstance()->getHotkeyManager();
}
void registerPreviewItemTypes()
{
    qmlRegisterType<QQuickItem>("OBSModule", 1, 0, "QQuickItem");
    qmlRegisterType<CanvasPreviewItemWin>("OBSModule", 1, 0, "CanvasPreviewItem");
    qmlRegisterType<PtzFramePreviewItemWin>("OBSModule", 1, 0, "PtzFramePreviewItem");
}
namespace {
// Set by the first close step that lets go of the engine: the engine's
// second stage, which may still be queued, must not start after it.
bool mediaEngineClosing = false;
bool mediaEngineSecondStage = false;

// The second stage's video reset, which runs on a thread of the blocking-task
// pool: it compiles the engine's shaders and makes its canvas textures, most
// of the stage, while the GUI thread goes on serving the window that has
// just shown.
struct VideoReset
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};
std::shared_ptr<VideoReset> videoReset;
bool videoResetLeftBehind = false;
// The longest a quit waits for a video reset that still runs: the reset
// takes about a second on the software renderer of a busy machine (0.8 s
// at a load of 13 on eight cores); one that runs far longer hangs in the
// driver.
constexpr std::chrono::seconds kVideoResetQuitWait{5};

// Waits for a video reset that still runs, at most kVideoResetQuitWait.
// False, with a line, when it is left behind: the engine is then neither
// torn down nor shut down under it.
bool waitForVideoReset()
{
    if (videoResetLeftBehind)
        return false;
    if (!videoReset)
        return true;
    std::unique_lock lock(videoReset->mutex);
    if (videoReset->ended.wait_for(lock, kVideoResetQuitWait, [] { return videoReset->done; }))
        return true;
    videoResetLeftBehind = true;
    qCritical() << "[main] the media engine's video reset did not end in"
                << std::chrono::milliseconds(kVideoResetQuitWait).count() << "ms, it is left behind";
    return false;
}

std::function<int(obs_video_info *)> &videoResetStepForTests()
{
    static std::function<int(obs_video_info *)> step;
    return step;
}

// The second stage from the video reset's result on, on the GUI thread,
// unless the quit has taken the engine over meanwhile.
void finishMediaEngineAfterUi(int resetResult, const obs_video_info &video)
{
    VXOBSApp *mediaEngine = obsApp();
    if (mediaEngineClosing || !mediaEngine)
        return;
    mediaEngineSecondStage = true;
    const bool succeeded = mediaEngine->completeAfterUI(resetResult, video);
    mediaEngineSecondStage = false;
    qInfo() << (succeeded ? "initAfterUI succeeded" : "initAfterUI failed");
}
} // namespace

bool mediaEngineStarting()
{
    return mediaEngineSecondStage;
}

bool startMediaEngineBeforeUi(VXOBSApp &mediaEngine)
{
    QString failure;
    try {
        mediaEngine.initBeforeUI();
        return true;
    } catch (const char *message) {
        failure = QString::fromUtf8(message);
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    qCritical() << "OBS start-up failed:" << failure;
    vx::gpu::showRestartNotice(failure);
    return false;
}
void installBeautyFilterBinding()
{
    AvDeviceManager::setBeautyFilterBinding([] { BeautyFilterManager::getInstance()->bindObsApp(); });
}

void createAvDeviceManager()
{
    // The beauty store hears the engine's start right after the manager.
    installBeautyFilterBinding();
    AvDeviceManager::getInstance();
    DeviceRegistryHooks &hooks = deviceRegistryHooks();
    hooks.getAvDeviceInfoByDeviceKey = [](const QString &deviceKey) {
        return AvDeviceManager::getInstance()->getAvDeviceInfoByDeviceKey(deviceKey);
    };
    hooks.forceReopenVideoCapturer = [](unsigned cameraIndex) {
        AvDeviceManager::getInstance()->forceReopenVideoCapturer(cameraIndex);
    };
}
namespace {
// Lives for the whole run; the engine outlives every window. Guarded all
// the same: the engine that owns it may go first in a short-lived host.
QPointer<TitleExpandWindow> titleBarWindow;
} // namespace

void createTitleBarWindow(QQmlEngine &engine)
{
    titleBarWindow = new TitleExpandWindow(&engine);
    // The windows' caption services are there before the first page loads,
    // whether or not the caption window itself is ever shown.
    engine.rootContext()->setContextProperty(QStringLiteral("titleExpandWindow"), titleBarWindow.data());
}

void startDisplayCompositor(QQmlEngine &engine)
{
    DisplayCompositor *compositor = DisplayCompositor::getInstance();
    compositor->start();
    engine.rootContext()->setContextProperty(QStringLiteral("displayCompositor"), compositor);
}

void attachTitleBarWindow(QQuickWindow &mainWindow)
{
    TitleExpandWindow *titleWindow = titleBarWindow;
    if (!titleWindow)
        return;
    if (!TitleExpandWindow::captionHostsWindows()) {
        qInfo() << "[TitleExpandWindow] the caption buttons are items of the main window's top band";
        return;
    }
    QQuickWindow *host = &mainWindow;
    const auto follow = [titleWindow, host] { titleWindow->onGeometryChanged(host->geometry()); };
    QObject::connect(host, &QWindow::xChanged, titleWindow, follow);
    QObject::connect(host, &QWindow::yChanged, titleWindow, follow);
    QObject::connect(host, &QWindow::widthChanged, titleWindow, follow);
    QObject::connect(host, &QWindow::heightChanged, titleWindow, follow);
    // Connected before the close handler, so it runs first.
    QObject::connect(host, SIGNAL(closing(QQuickCloseEvent*)), titleWindow, SLOT(close()));
    // The caller shows the main window in this turn; the caption window is
    // set up once that show has completed.
    QTimer::singleShot(0, titleWindow, [titleWindow, host] { titleWindow->setupAndShow(host, host->geometry()); });
}
void trackAppLaunch()
{
    AnalyticsManager::getInstance()->track(
        AnalyticsEventNames::AppLaunch,
        QJsonObject{{QStringLiteral("is_logged_in"), AuthManager::getInstance()->isLoggedIn()},
                    {QStringLiteral("region"), int(RegionManager::getInstance()->currentRegion())}});
}
void startMediaEngineAfterUi()
{
    static bool started = false;
    VXOBSApp *mediaEngine = obsApp();
    if (started || mediaEngineClosing || !mediaEngine)
        return;
    started = true;
    mediaEngineSecondStage = true;
    const std::optional<obs_video_info> video = mediaEngine->beginAfterUI();
    mediaEngineSecondStage = false;
    if (!video) {
        qInfo() << "initAfterUI failed";
        return;
    }
    auto reset = std::make_shared<VideoReset>();
    videoReset = reset;
    std::function<int(obs_video_info *)> step = videoResetStepForTests();
    blockingTaskPool().start(withThreadSignalStack([reset, settings = *video, step = std::move(step)]() mutable {
        const int result = step ? step(&settings) : obs_reset_video(&settings);
        {
            std::lock_guard lock(reset->mutex);
            reset->done = true;
        }
        reset->ended.notify_all();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [result, settings] { finishMediaEngineAfterUi(result, settings); },
            Qt::QueuedConnection);
    }));
}
void setVideoResetStepForTests(std::function<int(obs_video_info *)> step)
{
    videoResetStepForTests() = std::move(step);
}
void startUsbDeviceManager(QQuickWindow &mainWindow)
{
    UsbDeviceManager *manager = UsbDeviceManager::getInstance();
    // The HID configuration manager takes the devices' HID data from the
    // first pass on, and the registry reaches the devices through it.
    HidConfigManage::installRegistryHooks();
    DeviceControlManage::installRegistryHooks();
    HidConfigManage *hidConfig = HidConfigManage::getInstance();
    // The preset and power-on positions follow the devices' reports and the
    // screenshots from the first device on.
    PresetPosManage::getInstance();
    PowerOnPosManage::getInstance();
    manager->initialize(SupportDeviceConfig::getSupportDeviceList());
    // The passes ask from their own thread: the queries read the flags
    // without reaching the upgrade manager.
    manager->setUpgradeStateQueries(&VXDeviceUpgradeManager::isUpgradeMode, &VXDeviceUpgradeManager::isWaitingRestart);
    // The HID configuration manager follows the servers' answers; its two
    // slots are its own business, reached by name.
    VXDeviceUpgradeManager *upgrade = VXDeviceUpgradeManager::getInstance();
    QObject::connect(upgrade, SIGNAL(sigRemoteInfoUpdated(DeviceType)), hidConfig,
                     SLOT(onRemoteInfoUpdated(DeviceType)), Qt::UniqueConnection);
    QObject::connect(upgrade, SIGNAL(sigJsonInfoUpdated()), hidConfig, SLOT(onJsonInfoUpdated()),
                     Qt::UniqueConnection);
    // An upgrade needs the camera's serial interface: the colour-grading
    // channel closes when one starts and stays shut until it ends.
    QObject::connect(upgrade, &VXDeviceUpgradeManager::sigStartOrDone, Lut3dCdcManage::getInstance(),
                     &Lut3dCdcManage::onUpgradeStartOrDone, Qt::UniqueConnection);
    QCoreApplication::instance()->installNativeEventFilter(manager);
    manager->registerUsbDeviceNotification(mainWindow.winId());
}
void followThemeInTitleBar(QQuickWindow &mainWindow)
{
    GlobalSettingManage *settings = GlobalSettingManage::getInstance();
    setWindowDarkTitleBar(mainWindow.winId(), settings->getGlobalSettingInfo().themeMode() == ThemeMode::Dark);
    QObject::connect(settings, &GlobalSettingManage::sigThemeModeChanged, &mainWindow,
                     [window = &mainWindow](ThemeMode mode) {
                         setWindowDarkTitleBar(window->winId(), mode == ThemeMode::Dark);
                     });
}
void registerRemoteKeyInterpreter()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        RemoteInterpretRegistry::instance().registerInterpret(
            0x328F, 0x00DB, [] { return std::unique_ptr<RemoteInterpret>(new RemoteInterpretVx); });
    });
}
void startNetworkDeviceManager(quint16 ntpPort)
{
    // The network configuration manager follows the cameras' links from the
    // first tick on, and the registry reaches the cameras through it.
    NetConfigManage::installRegistryHooks();
    NetConfigManage::getInstance();
    NetDeviceManager::getInstance()->initialize(ntpPort);
}

void markAppQuitting()
{
    if (GlobalViewModel *viewModel = publishedGlobalViewModel())
        viewModel->setProperty("appQuitting", true);
}
void shutdownPreviewItems()
{
    mediaEngineClosing = true;
    VXOBSApp *mediaEngine = obsApp();
    if (!mediaEngine)
        return;
    if (CanvasPreviewItemBase *item = mediaEngine->canvasPreviewItem())
        item->shutdownObsSide();
    if (CanvasPreviewItemBase *item = mediaEngine->ptzFramePreviewItem())
        item->shutdownObsSide();
}
void silenceMediaEngineLog()
{
    disableEngineLog();
}
void detachLatencyProbes()
{
    // Before the engine goes: late marks from its threads must find the
    // tracker off and no capture hook left pointing at it.
    LatencyTracker::getInstance().setEnabled(false);
    ::setDecodeTimeHook(nullptr);
    ::setLatencyStageHook(nullptr);
}
void teardownMediaEngine()
{
    mediaEngineClosing = true;
    if (!waitForVideoReset())
        return;
    if (VXOBSApp *mediaEngine = obsApp())
        mediaEngine->teardownBeforeQuit();
}
void stopAvDeviceManager()
{
    if (AvDeviceManager::exists())
        AvDeviceManager::getInstance()->stopCommandThread();
}
// Both only act on a controller that exists: exit must not start its thread.
void stopAllVideoEffectManagers()
{
    if (VXMediaController::exists())
        VXMediaController::getInstance()->stopAllVideoEffectManagers();
}
void shutdownMediaController()
{
    if (VXMediaController::exists())
        VXMediaController::getInstance()->shutdown();
}
void trackAppExit()
{
    // The send starts here and is not waited for. What stays queued (a batch
    // already out holds the queue back) goes to the pending file now: the
    // process ends without destructors, and may end before the quit's last
    // writes.
    AnalyticsManager *analytics = AnalyticsManager::getInstance();
    analytics->track(AnalyticsEventNames::AppExit, QJsonObject());
    analytics->flush();
    analytics->persistQueued();
}
void restoreMediaEngineLogHandler()
{
    base_set_log_handler(nullptr, nullptr);
}
namespace {
// How long the engine's own shutdown may take: its render and audio threads
// end, its modules unload and its graphics go.
constexpr std::chrono::seconds kEngineShutdownLimit{3};

std::function<void()> &engineShutdownStep()
{
    static std::function<void()> step;
    return step;
}
} // namespace

void setEngineShutdownStepForTests(std::function<void()> step)
{
    engineShutdownStep() = std::move(step);
}

const char *whatTheQuitLeftBehind()
{
    if (VXMediaController::exists() && VXMediaController::getInstance()->leftSomethingBehind())
        return "a part of the media controller's stop";
    if (engineWaitLeftBehind())
        return "a wait on the media engine's destroy queue";
    if (engineTeardownStoppedShort())
        return "the media engine's teardown, which stopped short";
    if (AvDeviceManager::exists() && AvDeviceManager::getInstance()->leftCommandThreadBehind())
        return "a capture command";
    if (blockingTasksLeftBehind())
        return "a blocking task";
    if (!waitForVideoReset())
        return "the media engine's video reset";
    return nullptr;
}

bool shutdownMediaEngine()
{
    const bool running = obs_initialized();
    if (const char *what = whatTheQuitLeftBehind()) {
        const QString format = running
                                   ? QStringLiteral("[main] media engine left running: what the quit left behind may "
                                                    "still use it (%1)")
                                   : QStringLiteral("[main] what the quit left behind may still run (%1)");
        qWarning().noquote() << format.arg(QLatin1String(what));
        return false;
    }
    if (!running)
        return true;
    qInfo() << "[main] shutting down the media engine...";
    QElapsedTimer clock;
    clock.start();
    // Scenes still held by the process-lifetime managers are swept by the
    // shutdown, whose own destroy of their items would race the scenes'
    // queued destroys: the items go now, while the engine runs.
    std::vector<obs_sceneitem_t *> items;
    obs_enum_scenes(
        [](void *param, obs_source_t *source) {
            if (obs_scene_t *scene = obs_scene_from_source(source)) {
                obs_scene_enum_items(
                    scene,
                    [](obs_scene_t *, obs_sceneitem_t *item, void *list) {
                        obs_sceneitem_addref(item);
                        static_cast<std::vector<obs_sceneitem_t *> *>(list)->push_back(item);
                        return true;
                    },
                    param);
            }
            return true;
        },
        &items);
    for (obs_sceneitem_t *item : items) {
        obs_sceneitem_remove(item);
        obs_sceneitem_release(item);
    }
    // Likewise a transition would let go of its scene after the sweep had
    // destroyed it.
    obs_enum_all_sources(
        [](void *, obs_source_t *source) {
            if (obs_source_get_type(source) == OBS_SOURCE_TYPE_TRANSITION)
                obs_transition_clear(source);
            return true;
        },
        nullptr);
    releaseDefaultTransitions();
    if (!drainEngineDestroyQueue("[main] media engine's destroy queue", kQuitDestroyQueueLimit)) {
        qWarning() << "[main] media engine left running: its destroy queue did not drain";
        return false;
    }
    // The render thread must not outlive the program: left running, it
    // draws on while the exit handlers tear its display down under it. An
    // engine thread that hangs in the shutdown must not keep the program
    // alive either: the shutdown is then left to the process's end.
    const std::function<void()> step = engineShutdownStep() ? engineShutdownStep() : std::function<void()>(&obs_shutdown);
    if (!runWithDeadline("[OBS][shutdown]", step, std::chrono::steady_clock::now() + kEngineShutdownLimit)) {
        qCritical() << "[main] media engine did not shut down in"
                    << qint64(std::chrono::milliseconds(kEngineShutdownLimit).count()) << "ms, left running";
        return false;
    }
    qInfo() << "[main] media engine shut down in" << clock.elapsed() << "ms";
    return true;
}
void flushDeviceRegistry()
{
    // Quit only writes what waits: a registry that never started has nothing.
    if (VideoDeviceManage *registry = VideoDeviceManage::existingInstance())
        registry->flushPendingSave();
    // Nor is a model manager started only to hear of the quit.
    if (VXModelManager *model = VXModelManager::existingInstance())
        model->onApplicationQuit();
}

void flushGlobalSettings()
{
    if (GlobalSettingManage *settings = GlobalSettingManage::existingInstance())
        settings->flushPendingSave();
}

void flushPendingWrites()
{
    flushDeviceRegistry();
    flushGlobalSettings();
    // The others likewise only when they were made.
    if (AudioVM *audio = AudioVM::existingInstance())
        audio->flushPendingSave();
    if (PreviewVM *preview = PreviewVM::existingInstance())
        preview->flushPendingSave();
    if (BeautyFilterManager *beauty = BeautyFilterManager::existingInstance())
        beauty->flushPendingSave();
    if (VXDeviceViewController *deviceView = VXDeviceViewController::existingInstance())
        deviceView->flushPendingSaves();
    if (HotkeyManager *hotkeys = HotkeyManager::existingInstance())
        hotkeys->flushPendingSave();
    if (AnalyticsManager *analytics = AnalyticsManager::existingInstance())
        analytics->persistQueued();
}

namespace {

std::atomic<std::chrono::milliseconds::rep> quitDeadlineForTests{0};

// Made once and never destroyed: the process ends without destructors, and
// a joinable thread must not meet one in a test that returns from main.
struct QuitWatch
{
    std::mutex mutex;
    std::condition_variable stopRequested;
    bool stopped = false;
    const char *step = "the quit's first step";
    std::thread thread;
};
// The running watch; null before it starts and once it has stopped.
std::atomic<QuitWatch *> quitWatch{nullptr};
std::once_flag quitWatchStarted;

[[noreturn]] void endHeldQuit(std::chrono::milliseconds deadline, const char *step)
{
    const QString line = QStringLiteral("[main] the quit did not end in %1 ms, held by %2; the process ends now 0")
                             .arg(qint64(deadline.count()))
                             .arg(QLatin1String(step));
    // The held step may be inside the logger: its line then goes straight to
    // the error output.
    if (loggerLocksFree(std::chrono::milliseconds(500))) {
        qCritical().noquote() << line;
        stopLogWriter();
    } else {
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        (void)!::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
    }
    std::_Exit(0);
}

void watchQuit(QuitWatch *watch, std::chrono::steady_clock::time_point until, std::chrono::milliseconds deadline)
{
    setCurrentThreadName("[main][quit deadline]");
    std::unique_lock lock(watch->mutex);
    if (watch->stopRequested.wait_until(lock, until, [watch] { return watch->stopped; }))
        return;
    const char *step = watch->step;
    lock.unlock();
    endHeldQuit(deadline, step);
}

} // namespace

void startQuitDeadline()
{
    std::call_once(quitWatchStarted, [] {
        const std::chrono::milliseconds override(quitDeadlineForTests.load());
        const std::chrono::milliseconds deadline = override.count() > 0 ? override : kQuitDeadline;
        auto *watch = new QuitWatch;
        watch->thread = std::thread(&watchQuit, watch, std::chrono::steady_clock::now() + deadline, deadline);
        quitWatch.store(watch);
    });
}

void enterQuitStep(const char *step)
{
    QuitWatch *watch = quitWatch.load();
    if (!watch)
        return;
    std::lock_guard lock(watch->mutex);
    watch->step = step;
}

void stopQuitDeadline()
{
    QuitWatch *watch = quitWatch.exchange(nullptr);
    if (!watch)
        return;
    {
        std::lock_guard lock(watch->mutex);
        watch->stopped = true;
    }
    watch->stopRequested.notify_all();
    watch->thread.join();
}

void setQuitDeadlineForTests(std::chrono::milliseconds deadline)
{
    quitDeadlineForTests.store(deadline.count());
}

} // namespace lifecycle
