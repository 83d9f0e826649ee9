// Start-up in two stages, teardown before quit.
#include "VXOBSApp.h"

#include "EngineLog.h"
#include "EnginePaths.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/obs_core/CanvasPreviewItemBase.h"
#include "app/code/obs_core/ObsEnginePlatform.h"
#include "app/code/obs_core/VXOBSManager.h"
#include "app/code/tool/GpuAdapterSelector.h"
#include "app/code/tool/thread/ThreadUtils.h"

#include <util/platform.h>
#include <util/profiler.h>

#include <QCoreApplication>
#include <QDebug>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

constexpr size_t kPathBufferSize = 512;
constexpr int kOutputChannels = 64;


// Leaves the profiler scope however AppInit ends.
class ProfileScope
{
public:
    explicit ProfileScope(const char *name) : m_name(name) { profile_start(m_name); }
    ~ProfileScope() { profile_end(m_name); }
    ProfileScope(const ProfileScope &) = delete;
    ProfileScope &operator=(const ProfileScope &) = delete;

private:
    const char *m_name;
};

const char *const kAppInitProfile = "OBSApp::AppInit";

// Runs one part of the second stage; a failure is one critical line and
// false.
bool runStartStep(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const char *message) {
        qCritical() << "OBS initialization failed:" << message;
    } catch (...) {
        qCritical() << "OBS initialization failed: unknown error";
    }
    return false;
}

bool makeEngineFolder(int (*compose)(char *, size_t, const char *), const char *name)
{
    char path[kPathBufferSize];
    if (compose(path, sizeof path, name) <= 0)
        return false;
    if (os_mkdirs(path) == MKDIR_ERROR) {
        OBSErrorBox("Failed to create directory %s", path);
        return false;
    }
    return true;
}

// The engine's adapter list is the GPU platform's, in the platform's order:
// with OpenGL the engine renders on the adapter the process was put on.
void installEngineAdapterList()
{
    GpuAdapterSelector::setMediaEngineAdapterEnumerator([](const GpuAdapterSelector::AdapterVisitor &visit) {
        const std::shared_ptr<GpuPlatform> platform = GpuAdapterSelector::getInstance().currentPlatform();
        if (!platform)
            return;
        const QList<std::optional<GpuAdapterInfo>> adapters = platform->enumerateAdapters();
        for (qsizetype i = 0; i < adapters.size(); ++i) {
            if (!adapters[i])
                continue;
            const GpuAdapterInfo::LUID luid = adapters[i]->luid;
            if (!visit(quint32(i), (quint64(quint32(luid.HighPart)) << 32) | luid.LowPart))
                return;
        }
    });
}

constexpr int kDrainPasses = 8;

// Waits for the destroy queue that ran past their limit and still run.
std::atomic<int> destroyWaitsLeftBehind{0};
// Whether the last teardown before quit stopped short, a drain given up.
std::atomic<bool> teardownStoppedShort{false};

// Qt's posted events (deferred deletions, queued calls that release engine
// objects) until the engine's destroy queue is empty.
bool drainDestroyQueue()
{
    return drainEngineDestroyQueue("[main] media engine's destroy queue (teardown)", kQuitDestroyQueueLimit,
                                   [] { QCoreApplication::sendPostedEvents(nullptr, 0); });
}

enum class DestroyWait
{
    Empty,
    Worked,
    TimedOut,
};

// One wait for the destroy queue, on a thread of its own: it waits on the
// engine's video, audio and destroy threads, and none of them has a bound.
DestroyWait waitForDestroyQueueOnce(std::chrono::steady_clock::time_point until)
{
    auto worked = std::make_shared<std::atomic<bool>>(false);
    // Counted before the wait begins: a late end must find itself counted.
    ++destroyWaitsLeftBehind;
    if (!runWithDeadline(
            "[OBS][destroy wait]", [worked] { *worked = obs_wait_for_destroy_queue(); }, until,
            [] { --destroyWaitsLeftBehind; })) {
        return DestroyWait::TimedOut;
    }
    --destroyWaitsLeftBehind;
    return worked->load() ? DestroyWait::Worked : DestroyWait::Empty;
}

} // namespace

bool drainEngineDestroyQueue(const char *what, std::chrono::milliseconds limit,
                             const std::function<void()> &betweenPasses)
{
    const auto started = std::chrono::steady_clock::now();
    const auto spent = [started] {
        return qint64(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    };
    int passes = 0;
    for (;;) {
        if (betweenPasses)
            betweenPasses();
        if (!obs_initialized())
            break;
        const DestroyWait result = waitForDestroyQueueOnce(started + limit);
        if (result == DestroyWait::TimedOut) {
            qCritical().noquote() << what << "did not drain in" << limit.count() << "ms, its wait is left behind";
            return false;
        }
        ++passes;
        if (result == DestroyWait::Empty)
            break;
        if (passes == kDrainPasses) {
            // Every pass still found work: the queue may not be empty yet.
            qCritical().noquote() << what << "did not drain in" << kDrainPasses << "passes," << spent() << "ms";
            return false;
        }
    }
    qInfo().noquote() << what << "drained in" << spent() << "ms," << passes << "passes";
    return true;
}

bool engineWaitLeftBehind()
{
    return destroyWaitsLeftBehind.load() > 0;
}

bool engineTeardownStoppedShort()
{
    return teardownStoppedShort.load();
}

VXOBSApp *obsApp()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    return static_cast<VXOBSApp *>(app->property("VXOBSAppPtr").value<void *>());
}

bool createEngineDirectories()
{
    return makeEngineFolder(engineConfigPath, "basic") && makeEngineFolder(engineLogPath, nullptr)
           && makeEngineFolder(engineLogPath, "crashes");
}

const char *videoResetFailureMessage(int ret)
{
    switch (ret) {
    case OBS_VIDEO_MODULE_NOT_FOUND:
        return "Failed to initialize video:  Graphics module not found";
    case OBS_VIDEO_INVALID_PARAM:
        return "Failed to initialize video:  Invalid parameters";
    case OBS_VIDEO_NOT_SUPPORTED:
        return "Failed to initialize video:\n\nRequired graphics API functionality not found.  Your GPU may "
               "not be supported.";
    default:
        return "Failed to initialize video.  Your GPU may not be supported, or your graphics drivers may need "
               "to be updated.";
    }
}

bool VXOBSApp::initBeforeUI()
{
    qputenv("TAVRO_OBS_LOG_DIR", FileStoreManager::getLogPath().toUtf8());
    installEngineAdapterList();

    AppInit();

    VXOBSApp *published = obsApp();
    config_t *global = published && published->globalIni ? published->globalIni : globalIni;
    openEngineLogFile(engineLogFile, uint32_t(config_get_uint(global, "General", "MaxLogs")));

    char moduleConfig[kPathBufferSize];
    if (engineConfigPath(moduleConfig, sizeof moduleConfig, "plugin_config") <= 0)
        return false;
    // The engine draws through EGL on the X display; without one it must
    // not start.
    if (!prepareEnginePlatform())
        return false;
    return obs_startup(engineLocale.c_str(), moduleConfig, nullptr);
}

void VXOBSApp::AppInit()
{
    ProfileScope profiler(kAppInitProfile);

    MigrateLegacyConfig();
    if (!createEngineDirectories())
        throw "Failed to create required user directories";
    if (!loadGlobalIni())
        throw "Failed to initialize global config";

    for (const char *key : {"Profile", "ProfileDir", "SceneCollection", "SceneCollectionFile"})
        config_set_default_string(userIni, "Basic", key, "Untitled");
    config_set_default_bool(userIni, "Basic", "ConfigOnNewProfile", true);

    const char *profile = config_get_string(userIni, "Basic", "Profile");
    if (!profile || !*profile) {
        config_set_string(userIni, "Basic", "Profile", "Untitled");
        config_set_string(userIni, "Basic", "ProfileDir", "Untitled");
    }
    const char *collection = config_get_string(userIni, "Basic", "SceneCollection");
    if (!collection || !*collection) {
        config_set_string(userIni, "Basic", "SceneCollection", "Untitled");
        config_set_string(userIni, "Basic", "SceneCollectionFile", "Untitled");
    }

    MigrateBasicProfile(profilesDir);
    MigrateBasicSceneCollection(sceneCollectionsDir);
    if (!EnsureProfileFolders(profilesDir, sceneCollectionsDir))
        throw "Failed to create profile directories";
}

bool VXOBSApp::initAfterUI()
{
    std::optional<obs_video_info> video = beginAfterUI();
    return video && completeAfterUI(obs_reset_video(&*video), *video);
}

std::optional<obs_video_info> VXOBSApp::beginAfterUI()
{
    obs_video_info video{};
    if (!runStartStep([&] { video = beginBasicOBSInit(); })) {
        obsInitialized_ = false;
        return std::nullopt;
    }
    return video;
}

bool VXOBSApp::completeAfterUI(int resetResult, const obs_video_info &video)
{
    if (!runStartStep([&] { completeBasicOBSInit(resetResult, video); })) {
        obsInitialized_ = false;
        return false;
    }
    obsInitialized_ = true;
    if (canvasPreviewItem_)
        canvasPreviewItem_->notifyObsInitComplete();
    if (ptzFramePreviewItem_)
        ptzFramePreviewItem_->notifyObsInitComplete();

    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    connect(GlobalSettingManage::getInstance(), &GlobalSettingManage::sigAspectRatioChanged, this,
            &VXOBSApp::onAspectRatioChanged);
    connect(bus, &VXGlobalSignalSlot::OBSCanvasFPSChanged, this, &VXOBSApp::onFpsChanged);
    connect(bus, &VXGlobalSignalSlot::OBSCanvasResolutionChanged, this, &VXOBSApp::onOBSCanvasResolution);

    // Connected only now: a change made while the reset ran reached no slot.
    followCanvasSettingsAfterStart(video);

    fpsProbeEnabled_ = AppConfig::getInstance()->obsFPSCheck();
    if (fpsProbeEnabled_)
        obs_add_main_render_callback(frameIntervalProbe, nullptr);

    emit obsInitialized();
    return true;
}

obs_video_info VXOBSApp::beginBasicOBSInit()
{
    // Without a running engine every engine call below would fail or worse.
    if (!obs_initialized())
        throw "Media engine not started";

    if (!InitBasicConfig())
        throw "Failed to load basic.ini";
    return videoSettings();
}

void VXOBSApp::completeBasicOBSInit(int resetResult, const obs_video_info &video)
{
    const int ret = finishVideoReset(resetResult, video);
    if (ret != OBS_VIDEO_SUCCESS) {
        qCritical() << "ResetVideo failed:" << ret;
        throw videoResetFailureMessage(ret);
    }

    ScanSceneCollections();

    obs_module_failure_info failures{};
    loadProgramModules(&failures);
    obs_module_failure_info_free(&failures);
    obs_log_loaded_modules();
    blog(LOG_INFO, "==== Startup complete ===============================================");

    openConfiguredSceneCollection();
}

void VXOBSApp::teardownBeforeQuit()
{
    teardownStoppedShort = false;
    const bool running = obs_initialized();
    if (running) {
        for (uint32_t channel = 0; channel < kOutputChannels; ++channel)
            obs_set_output_source(channel, nullptr);
    }
    os_sleep_ms(100);
    // An engine that does not work off its queue in time is not asked for
    // more: it is left to the process's end, whatever its queue does later.
    if (!drainDestroyQueue()) {
        teardownStoppedShort = true;
        return;
    }

    qputenv("TAVRO_BEAUTY_EXIT_LEAK", "1");
    VXOBSManager::getInstance()->removeBeautyFilter();
    if (!drainDestroyQueue())
        teardownStoppedShort = true;
}
