#pragma once

// The program's front end to the media engine (libobs): the engine's
// configuration files, the profiles, the scene collections with the current
// scene and the output transition, and the copy of an earlier installation's
// engine configuration. One instance per process, on the GUI thread.
//
// The front end raises errors: profile and scene-collection operations throw
// std::invalid_argument and std::logic_error as documented on each, and let
// std::filesystem::filesystem_error pass.

#include "app/code/model/setting/GlobalSettingTypes.h"
#include "app/code/obs_core/obs_compat.h"

#include <obs.h>
#include <obs.hpp>
#include <util/config-file.h>

#include <QMetaType>
#include <QObject>
#include <QSize>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CanvasPreviewItemBase;

// One profile: a folder of engine output settings with its basic.ini.
struct ProfileInfo
{
    std::string name;
    std::string folderName;
    std::filesystem::path folderPath;
    std::filesystem::path settingsFile;
};

// One scene collection: a JSON file of scenes and sources.
struct SceneCollectionInfo
{
    std::string name;
    std::filesystem::path file;
};

class VXOBSApp : public QObject
{
    Q_OBJECT

public:
    explicit VXOBSApp(QObject *parent = nullptr);
    ~VXOBSApp() override;

    VXOBSApp(const VXOBSApp &) = delete;
    VXOBSApp &operator=(const VXOBSApp &) = delete;

    // --- start-up and teardown -----------------------------------------------

    // Before the first window: the log folder in TAVRO_OBS_LOG_DIR, AppInit,
    // the engine log file, obs_startup. False when the engine did not start.
    // Lets AppInit's failures (a message as const char *, or a file-system
    // error) pass to the caller.
    bool initBeforeUI();
    // Once the window's adapter is known: basic.ini, the video, the modules,
    // the scene collection, the previews told, the canvas settings followed.
    // Catches every failure: one critical line, false.
    bool initAfterUI();
    // The same in two parts around the video reset, which may run on another
    // thread meanwhile (obs_reset_video with the settings the first part
    // returns, nothing else of the engine touched until it ends): the first
    // part reads basic.ini and makes the video settings, nothing on failure;
    // the second takes the reset's result and does the rest.
    std::optional<obs_video_info> beginAfterUI();
    bool completeAfterUI(int resetResult, const obs_video_info &video);
    // On close: empties the output channels, drains the destroy queue,
    // removes the beauty filter. The engine itself is never shut down. A
    // drain that gives up ends the teardown there, and the engine is then
    // left running at the quit (engineTeardownStoppedShort).
    void teardownBeforeQuit();
    void AppInit();
    // The steps of initAfterUI that raise their failures as message strings:
    // the engine's check and basic.ini up to the video reset, and from its
    // result on the modules and the scene collection.
    obs_video_info beginBasicOBSInit();
    void completeBasicOBSInit(int resetResult, const obs_video_info &video);

    bool isObsInitialized() const { return obsInitialized_; }
    CanvasPreviewItemBase *canvasPreviewItem() const { return canvasPreviewItem_; }
    CanvasPreviewItemBase *ptzFramePreviewItem() const { return ptzFramePreviewItem_; }

    // --- video -----------------------------------------------------------------

    // obs_reset_video with the canvas settings, the profile's colour keys and
    // the adapter Qt renders on; its result unchanged. On success the
    // previews get the output size.
    int ResetVideo();
    // Its two parts around obs_reset_video: the settings (sizes below the
    // minimum also corrected in basic.ini), and what follows the reset.
    obs_video_info videoSettings();
    int finishVideoReset(int ret, const obs_video_info &ovi);
    // After the start's video reset, made with these settings off the GUI
    // thread: the canvas settings as they are now (one more reset when the
    // video differs from them), the preview scale, and canvas capture for
    // the outputs that started before the engine had its video.
    void followCanvasSettingsAfterStart(const obs_video_info &ovi);
    // ResetVideo with canvas capture paused around it when it runs.
    void resetVideoAroundCapture();
    void updatePreviewScale();
    // The engine's state from the output channel down to each scene item.
    void logCameraChainDiagnostics() const;

    // How the canvas slots reach canvas capture, installed by the media
    // controller. Without one capture counts as stopped.
    struct CanvasCaptureControl
    {
        std::function<bool()> isWorking;
        std::function<void()> stop;
        std::function<void(int width, int height)> start;
        // Starts or stops capture as the outputs that run need it.
        std::function<void()> followOutputs;
    };
    static void setCanvasCaptureControl(CanvasCaptureControl control);

    // --- configuration files -------------------------------------------------

    // Opens global.ini under the engine configuration root, registers its
    // defaults, chooses the user, profile and collection folders, then opens
    // user.ini. False when a file cannot be opened.
    bool loadGlobalIni();
    bool loadUserIni(const std::filesystem::path &directory);
    // Activates the profile user.ini names, creating it when missing. False
    // when the profile cannot be created or opened.
    bool InitBasicConfig();
    // Migrates old keys of the active basic.ini and registers its defaults,
    // base and output size from the primary screen. False without a screen.
    bool applyBasicIniDefaults();
    void migrateRecordingFormat(const char *section, bool &changed);
    // (Re)creates one private source per transition type without properties.
    void createDefaultTransitions();

    config_t *globalConfig() const { return globalIni; }
    config_t *userConfig() const { return userIni; }
    config_t *basicConfig() const { return basicIni; }
    const std::filesystem::path &userIniFolder() const { return userIniDir; }
    const std::filesystem::path &sceneCollectionsFolder() const { return sceneCollectionsDir; }
    const std::filesystem::path &profilesFolder() const { return profilesDir; }
    obs_source_t *fadeTransitionSource() const { return fadeTransition; }
    obs_source_t *cutTransitionSource() const { return cutTransition; }

    // The size of the primary screen, or nothing when there is no screen.
    // The default asks Qt; tests present screens of their own.
    using PrimaryScreenSize = std::function<std::optional<QSize>()>;
    static void setPrimaryScreenSize(PrimaryScreenSize probe);

    // --- profiles ------------------------------------------------------------

    void ScanProfiles();
    std::optional<ProfileInfo> FindProfile(const std::string &name) const;
    // Throws std::invalid_argument (name taken, no safe folder name) and
    // std::logic_error (folder not created).
    ProfileInfo &AddProfile(const std::string &name);
    // Throws std::logic_error when the profile's basic.ini cannot be opened.
    void SwitchToProfile(ProfileInfo profile);
    const std::map<std::string, ProfileInfo> &profileList() const { return profiles; }

    // --- scene collections ---------------------------------------------------

    void ScanSceneCollections();
    std::optional<SceneCollectionInfo> FindSceneCollection(const std::string &name) const;
    // Throws std::invalid_argument (name taken, no safe file name).
    SceneCollectionInfo &AddSceneCollection(const std::string &name);
    void SwitchToSceneCollection(const SceneCollectionInfo &collection);
    // Throws std::logic_error for an empty name, and what AddSceneCollection
    // and DropStaleCollectionBackup throw.
    void StartCleanSceneCollection(const std::string &name);
    // Opens the collection user.ini names at start-up (a clean one when it is
    // not listed) and then allows saving.
    void openConfiguredSceneCollection();
    void LoadCollectionFile(const SceneCollectionInfo &collection);
    void ApplyCollectionData(obs_data_t *data, const SceneCollectionInfo &collection);
    void ResetSceneData();
    void BuildDefaultScene();
    // Throws std::invalid_argument when user.ini names no listed collection.
    const SceneCollectionInfo &CurrentSceneCollection() const;
    void WriteCollectionFile(const SceneCollectionInfo &collection);
    // A new reference to the current scene (release it), or null.
    obs_scene_t *GetCurrentScene() const;
    const std::unordered_map<std::string, SceneCollectionInfo> &sceneCollectionList() const
    {
        return sceneCollections;
    }
    std::optional<std::pair<uint32_t, uint32_t>> collectionResolution() const
    {
        return savedResolution;
    }

signals:
    void obsInitialized();

public slots:
    void onAspectRatioChanged(const AspectRatioType &val, const AspectRatioType &oldVal);
    void onFpsChanged(int fps);
    void onOBSCanvasResolution(const std::pair<int, int> &resolution);
    void setCanvasPreviewItem(CanvasPreviewItemBase *item);
    void setPtzFramePreviewItem(CanvasPreviewItemBase *item);
    void SaveProjectDeferred();
    void SaveProject();
    void SetCurrentScene(OBSSource scene, bool force = false);
    void SetTransition(OBSSource transition);
    void TransitionToScene(OBSSource scene, bool force = false, bool quickTransition = false,
                           int quickDuration = 0, bool black = false, bool manual = false);

private:
    friend struct VXOBSAppTestAccess;

    void putTransitionOnOutput(obs_source_t *transition);
    void showSceneOnOutput(obs_source_t *scene, bool force);
    // The canvas sizes from a resolution; false, with a warning, and nothing
    // stored for one with a zero side.
    bool storeCanvasResolution(const std::pair<int, int> &resolution);

    std::filesystem::path userIniDir;
    std::filesystem::path sceneCollectionsDir;
    std::filesystem::path profilesDir;
    CanvasPreviewItemBase *canvasPreviewItem_ = nullptr;
    CanvasPreviewItemBase *ptzFramePreviewItem_ = nullptr;
    int32_t pendingW = 0;
    int32_t pendingH = 0;
    std::fstream engineLogFile;
    std::string engineLocale = "en-US";
    config_t *globalIni = nullptr;
    config_t *userIni = nullptr;
    config_t *basicIni = nullptr;
    bool obsInitialized_ = false;
    std::optional<std::pair<uint32_t, uint32_t>> savedResolution;
    float previewScale_ = 0.0f;
    std::map<std::string, ProfileInfo> profiles;
    obs_data_t *collectionModules = nullptr;
    int32_t saveBlockDepth = 1;
    bool projectDirty = false;
    std::unordered_map<std::string, SceneCollectionInfo> sceneCollections;
    std::vector<obs_canvas_t *> canvases;
    std::atomic<obs_scene_t *> currentScene{nullptr};
    obs_weak_source_t *programSceneWeak = nullptr;
    bool collectionLoading = false;
    std::vector<obs_data_t *> collectionDataObjects;
    obs_source_t *fadeTransition = nullptr;
    obs_source_t *cutTransition = nullptr;
    uint32_t canvasFps = 30;
    uint32_t base_width_ = 1920;
    uint32_t canvasBaseHeight = 1080;
    uint32_t canvasOutputWidth = 1920;
    uint32_t canvasOutputHeight = 1080;
    bool fpsProbeEnabled_ = false;

    // The scenes and sources of the active collection. The engine destroys a
    // source with its last reference, and loading keeps none: without these,
    // every scene not on the output would vanish right after loading (and so
    // from the next save), and the current scene could go while still
    // current. Released when the scene data is cleared.
    std::vector<OBSSource> collectionSources;
};

Q_DECLARE_METATYPE(OBSSource)

// The published front end (application property "VXOBSAppPtr"), or null.
VXOBSApp *obsApp();

// How long each step of the quit lets the engine work off its destroy queue.
inline constexpr std::chrono::seconds kQuitDestroyQueueLimit{2};

// Waits until the engine's destroy queue is empty, at most `limit` and at
// most eight passes (a source whose destroy queues another gets a few),
// running `betweenPasses` before each; logs the end under `what`. False,
// with a log line, when the queue still has work after the eighth pass, or
// when a wait runs past the limit: that wait is left behind on a thread of
// its own, and the engine must not be shut down under it while it runs
// (engineWaitLeftBehind).
bool drainEngineDestroyQueue(const char *what, std::chrono::milliseconds limit,
                             const std::function<void()> &betweenPasses = {});
bool engineWaitLeftBehind();
// Whether the last teardown before quit gave up on a drain: the engine is
// then not shut down, even once its queue has emptied.
bool engineTeardownStoppedShort();

// The three folders the engine needs before it starts: <config>/basic, the
// engine log root and its "crashes". False at the first failure.
bool createEngineDirectories();

// The start-up message for a failed video reset.
const char *videoResetFailureMessage(int ret);

// --- graphics adapter --------------------------------------------------------------

// The engine library's optional obs_set_preferred_adapter_luid, looked up
// once in the already loaded library; null when it has none.
using PreferredAdapterLuidFn = void (*)(uint64_t luid);
PreferredAdapterLuidFn obsSetPreferredAdapterLuidFn();
void obsSetPreferredAdapterLuid(uint64_t luid);
// After each reset: which adapter the engine really took, and whether it is
// Qt's.
void logObsAdapterAfterReset(int ret, unsigned requestedAdapter);

// Engine main render callback: the frame interval on the signal bus.
void frameIntervalProbe(void *param, uint32_t cx, uint32_t cy);

// --- file names ----------------------------------------------------------------

// A file-safe form of a UTF-8 name: white space becomes '_', what is neither
// '_', a letter nor a digit (Unicode classes) is dropped, nothing left gives
// "characters_only". False for an empty or malformed name.
bool MakeSafeFileName(const std::string &name, std::string &safe);
// Appends "." + extension (none for a null one) and, while that name exists,
// a counter from 2 before it: Untitled, Untitled2, Untitled3...
void NextFreeFileName(std::string &path, const char *extension);

// --- folders and one-time layout migrations --------------------------------------

// Creates <profilesDir>/basic/profiles and <sceneCollectionsDir>/basic/scenes.
bool EnsureProfileFolders(const std::filesystem::path &profilesDir,
                          const std::filesystem::path &sceneCollectionsDir);
// Copies the files of the old single-profile folder <root>/basic into the
// profile Untitled, once (while <profilesDir>/basic/profiles is missing).
void MigrateBasicProfile(const std::filesystem::path &profilesDir);
// Moves <root>/basic/scenes.json to the collection Untitled, once (while
// <sceneCollectionsDir>/basic/scenes is missing).
void MigrateBasicSceneCollection(const std::filesystem::path &sceneCollectionsDir);

// Removes the collection's leftover ".json.bak". Throws std::logic_error when
// it cannot be removed.
void DropStaleCollectionBackup(const SceneCollectionInfo &collection);

// The top-level object of a collection file (a new reference).
obs_data_t *ComposeCollectionData(const char *collectionName, obs_data_array_t *sceneOrder,
                                  obs_data_array_t *quickTransitions, int transitionDuration,
                                  obs_data_array_t *transitions, obs_scene_t *scene,
                                  obs_source_t *programScene, obs_data_array_t *savedProjectors,
                                  obs_data_array_t *canvases);

// --- the earlier installation's engine configuration ------------------------------

// Copies the earlier installation's engine configuration folder into the
// engine configuration root, once (while the root has no global.ini).
void MigrateLegacyConfig();
// Copies a folder tree, skipping every folder named "logs" or "crashes".
// Throws std::filesystem::filesystem_error at the first failure.
void CopyConfigTree(const std::filesystem::path &source, const std::filesystem::path &destination);
