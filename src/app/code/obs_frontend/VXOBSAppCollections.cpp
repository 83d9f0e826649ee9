// Scene collections: the engine's scenes and sources saved as one JSON file
// per collection, the current scene, and the transition on output channel 0.

#include "VXOBSApp.h"

#include "EnginePaths.h"

#include <util/base.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <algorithm>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Passed to the engine's safe JSON read, which falls back to the file with this suffix, and to the
// safe write, which keeps the previous file under it.
constexpr const char *kBackupSuffix = "bak";
constexpr const char *kTempSuffix = "tmp";
constexpr const char *kSeparator = "------------------------------------------------";
// ResetSceneData empties output channels 0 through 63.
constexpr int kOutputChannels = 64;

const char *textOrEmpty(const char *text)
{
    return text ? text : "";
}

// Adds a new reference per source so the list stays valid after enumeration; returning true
// continues it. The caller releases each entry.
bool collectSource(void *param, obs_source_t *source)
{
    static_cast<std::vector<obs_source_t *> *>(param)->push_back(obs_source_get_ref(source));
    return true;
}

// Keeps a reference to the first scene and stops enumeration by returning false. With no scene the
// target is untouched, so the caller must start it at null.
bool takeFirstScene(void *param, obs_source_t *scene)
{
    *static_cast<obs_source_t **>(param) = obs_source_get_ref(scene);
    return false;
}

// Filters for saveSourcesFiltered: non-groups go to "sources", groups to "groups".
bool isNotGroup(void *, obs_source_t *source)
{
    return !obs_source_is_group(source);
}

bool isGroup(void *, obs_source_t *source)
{
    return obs_source_is_group(source);
}

// Returns one reference either way, a new empty array for null or an added one, so
// ComposeCollectionData releases all of them alike.
obs_data_array_t *arrayOrEmpty(obs_data_array_t *array)
{
    if (!array)
        return obs_data_array_create();
    obs_data_array_addref(array);
    return array;
}

} // namespace

void VXOBSApp::ScanSceneCollections()
{
    const fs::path root = sceneCollectionsDir / "basic/scenes/";
    if (!fs::exists(root)) {
        blog(LOG_WARNING, "Failed to get scene collections config path");
        return;
    }

    std::unordered_map<std::string, SceneCollectionInfo> found;
    // Only plain files ending in ".json" count; directories and other files are skipped.
    for (const fs::directory_entry &entry : fs::directory_iterator(root)) {
        if (entry.is_directory() || entry.path().extension() != ".json")
            continue;
        // Data is null for a file that cannot be read even from its backup; the name then comes
        // from the file stem, as it does for an empty stored name.
        obs_data_t *data = obs_data_create_from_json_file_safe(entry.path().c_str(), kBackupSuffix);
        const char *stored = data ? obs_data_get_string(data, "name") : nullptr;
        const std::string name = (stored && *stored) ? stored : entry.path().stem().string();
        // try_emplace keeps the first file found for a name; a later file with the same name is
        // dropped, and which is first follows directory order.
        found.try_emplace(name, SceneCollectionInfo{name, entry.path()});
        obs_data_release(data);
    }
    // Replaced whole only after a complete scan; the early return above leaves the previous list
    // unchanged.
    sceneCollections = std::move(found);
}

std::optional<SceneCollectionInfo> VXOBSApp::FindSceneCollection(const std::string &name) const
{
    const auto found = sceneCollections.find(name);
    if (found == sceneCollections.end())
        return std::nullopt;
    return found->second;
}

SceneCollectionInfo &VXOBSApp::AddSceneCollection(const std::string &name)
{
    if (sceneCollections.count(name))
        throw std::invalid_argument("Scene collection already exists: " + name);
    std::string safeName;
    if (!MakeSafeFileName(name, safeName))
        throw std::invalid_argument("Failed to create safe directory for new scene collection: "
                                    + name);

    // For example "My Show" becomes "My_Show" and the file ".../basic/scenes/My_Show.json", or
    // "My_Show2.json" when that exists.
    std::string file = sceneCollectionsDir.string() + "/basic/scenes/" + safeName;
    NextFreeFileName(file, "json");
    return sceneCollections.insert_or_assign(name, SceneCollectionInfo{name, fs::path(file)})
        .first->second;
}

void DropStaleCollectionBackup(const SceneCollectionInfo &collection)
{
    // For "Show.json" replace_extension gives "Show.json.bak".
    fs::path backup = collection.file;
    backup.replace_extension(".json.bak");
    if (!fs::exists(backup))
        return;
    std::error_code error;
    // The error_code overload lets a failed removal become std::logic_error instead of a
    // filesystem_error.
    fs::remove(backup, error);
    if (error)
        throw std::logic_error("Failed to remove pre-existing scene collection backup file: "
                               + backup.string());
}

void VXOBSApp::SwitchToSceneCollection(const SceneCollectionInfo &collection)
{
    // Written before loading so CurrentSceneCollection and the next save refer to this collection.
    config_set_string(userIni, "Basic", "SceneCollection", collection.name.c_str());
    config_set_string(userIni, "Basic", "SceneCollectionFile",
                      collection.file.filename().c_str());
    LoadCollectionFile(collection);
}

void VXOBSApp::StartCleanSceneCollection(const std::string &name)
{
    if (name.empty())
        throw std::logic_error("Cannot create new scene collection with empty collection name");
    const SceneCollectionInfo collection = AddSceneCollection(name);
    // Removed first so the safe read in LoadCollectionFile cannot pick up an old backup for the
    // fresh file name and the collection really starts with the default scene.
    DropStaleCollectionBackup(collection);
    SwitchToSceneCollection(collection);
    blog(LOG_INFO, "Created scene collection '%s' (clean, %s)", collection.name.c_str(),
         collection.file.filename().c_str());
    blog(LOG_INFO, "%s", kSeparator);
}

void VXOBSApp::openConfiguredSceneCollection()
{
    // An empty or missing name is not listed and reaches StartCleanSceneCollection, which throws
    // std::logic_error out of here.
    const std::string name = textOrEmpty(config_get_string(userIni, "Basic", "SceneCollection"));
    if (const std::optional<SceneCollectionInfo> found = FindSceneCollection(name)) {
        SwitchToSceneCollection(*found);
    } else {
        // A clean collection's default scene is saved at the next event-loop
        // turn; a listed one that failed to load is not.
        --saveBlockDepth;
        StartCleanSceneCollection(name);
        ++saveBlockDepth;
    }
    // Drops the start-up block the field begins with, after which SaveProject can queue saves.
    --saveBlockDepth;
}

void VXOBSApp::LoadCollectionFile(const SceneCollectionInfo &requested)
{
    // Copied because the argument may refer to an entry of sceneCollections, which
    // ApplyCollectionData rewrites.
    const SceneCollectionInfo collection = requested;
    // Raised here; ApplyCollectionData lowers it on success, the failure path below lowers it
    // otherwise.
    ++saveBlockDepth;
    savedResolution.reset();

    if (obs_data_t *data =
            obs_data_create_from_json_file_safe(collection.file.c_str(), kBackupSuffix)) {
        // ApplyCollectionData takes over the data and releases it.
        ApplyCollectionData(data, collection);
        return;
    }

    --saveBlockDepth;
    // An existing file that failed to read is kept aside, "Show.json" as "Show.json.invalid", so
    // the next save does not overwrite it; a failed rename is only logged.
    if (fs::exists(collection.file)) {
        fs::path invalid = collection.file;
        invalid.replace_extension(".json.invalid");
        blog(LOG_WARNING,
             "File exists but appears to be corrupt, renaming to \"%s\" before continuing.",
             invalid.filename().c_str());
        try {
            fs::rename(collection.file, invalid);
        } catch (const fs::filesystem_error &error) {
            blog(LOG_ERROR, "Failed renaming corrupt file:\n%s", error.what());
        }
    }
    blog(LOG_INFO, "No scene file found, creating default scene");
    BuildDefaultScene();
    // Zero only when no caller holds a block, as in openConfiguredSceneCollection's clean branch;
    // otherwise the default scene is not saved.
    if (saveBlockDepth == 0) {
        projectDirty = true;
        // Queued by name through the meta-object system, so SaveProjectDeferred must stay an
        // invokable slot.
        QMetaObject::invokeMethod(this, "SaveProjectDeferred", Qt::QueuedConnection);
    }
}

void VXOBSApp::BuildDefaultScene()
{
    // ResetSceneData raises the depth itself; this outer raise also covers creating and showing
    // the scene.
    ++saveBlockDepth;
    ResetSceneData();
    createDefaultTransitions();
    putTransitionOnOutput(fadeTransition);
    // The scene's creation reference is released at the end; collectionSources and the current
    // scene keep it alive through their own OBSSource references.
    obs_scene_t *scene = obs_scene_create("Basic.Scene");
    // Kept like a loaded collection's scene, also when no transition holds it.
    collectionSources.emplace_back(obs_scene_get_source(scene));
    // Forced, so the fade transition on channel 0 shows it at once.
    SetCurrentScene(OBSSource(obs_scene_get_source(scene)), true);
    --saveBlockDepth;
    obs_scene_release(scene);
}

void VXOBSApp::ApplyCollectionData(obs_data_t *data, const SceneCollectionInfo &requested)
{
    const SceneCollectionInfo collection = requested;
    // Clears every scene, source, canvas and output channel before the file's contents are
    // created.
    ResetSceneData();
    createDefaultTransitions();

    OBSDataArrayAutoRelease sources = obs_data_get_array(data, "sources");
    OBSDataArrayAutoRelease groups = obs_data_get_array(data, "groups");
    OBSDataArrayAutoRelease transitions = obs_data_get_array(data, "transitions");
    OBSDataArrayAutoRelease canvasArray = obs_data_get_array(data, "canvases");
    const std::string currentSceneName = textOrEmpty(obs_data_get_string(data, "current_scene"));

    // Entries without "info" or that the engine cannot load are skipped; without a "canvases"
    // array the canvas list stays as ResetSceneData left it.
    if (canvasArray) {
        std::vector<obs_canvas_t *> restored;
        for (size_t i = 0, count = obs_data_array_count(canvasArray); i < count; ++i) {
            OBSDataAutoRelease element = obs_data_array_item(canvasArray, i);
            OBSDataAutoRelease info = obs_data_get_obj(element, "info");
            if (!info)
                continue;
            if (obs_canvas_t *canvas = obs_load_canvas(info))
                restored.push_back(canvas);
        }
        for (obs_canvas_t *canvas : canvases) {
            obs_canvas_remove(canvas);
            obs_canvas_release(canvas);
        }
        canvases = std::move(restored);
    }

    // With only "groups" those are loaded alone; with both, groups are appended to sources so one
    // load pass creates them all.
    obs_data_array_t *sourceList = sources ? sources.Get() : groups.Get();
    if (sources && groups)
        obs_data_array_push_back_array(sources, groups);

    int64_t resolutionX = 0;
    int64_t resolutionY = 0;
    if (OBSDataAutoRelease resolution = obs_data_get_obj(data, "resolution")) {
        // Negative values are clamped to 0, and savedResolution is set below only when both sides
        // are positive.
        resolutionX = std::max<int64_t>(0, obs_data_get_int(resolution, "x"));
        resolutionY = std::max<int64_t>(0, obs_data_get_int(resolution, "y"));
    }

    // Adds or refreshes the list entry, also for a collection the scan never listed.
    sceneCollections.insert_or_assign(collection.name, collection);

    if (sourceList) {
        // The callback keeps a reference to every loaded source in collectionSources so loading
        // does not destroy scenes that are not on the output.
        obs_compat::loadSources(
            sourceList,
            [](void *param, obs_source_t *source) {
                static_cast<VXOBSApp *>(param)->collectionSources.emplace_back(source);
            },
            this);
    }

    if (transitions) {
        for (size_t i = 0, count = obs_data_array_count(transitions); i < count; ++i) {
            OBSDataAutoRelease element = obs_data_array_item(transitions, i);
            OBSDataAutoRelease settings = obs_data_get_obj(element, "settings");
            obs_source_release(obs_source_create_private(obs_data_get_string(element, "id"),
                                                         obs_data_get_string(element, "name"),
                                                         settings));
        }
    }

    // Channel 0 always gets the fade transition, whatever "current_transition" the file names.
    putTransitionOnOutput(fadeTransition);

    // Falls back to the first enumerated scene when the saved name is empty or unknown; with no
    // scenes at all the pointer stays null and SetCurrentScene logs a critical line.
    obs_source_t *scene = obs_get_source_by_name(currentSceneName.c_str());
    if (!scene)
        obs_enum_scenes(takeFirstScene, &scene);
    SetCurrentScene(OBSSource(scene), true);
    // Only this function's reference; the OBSSource passed above and collectionSources hold their
    // own.
    obs_source_release(scene);

    config_set_string(userIni, "Basic", "SceneCollection", collection.name.c_str());
    config_set_string(userIni, "Basic", "SceneCollectionFile",
                      collection.file.filename().c_str());

    // For example {"x":1920,"y":1080} gives (1920, 1080); a zero or missing side leaves
    // savedResolution reset as LoadCollectionFile left it.
    if (resolutionX > 0 && resolutionY > 0)
        savedResolution = std::make_pair(uint32_t(resolutionX), uint32_t(resolutionY));

    obs_data_release(data);
    // Lowers the depth LoadCollectionFile raised.
    --saveBlockDepth;
}

void VXOBSApp::ResetSceneData()
{
    ++saveBlockDepth;
    // Emptying every channel keeps outputs from holding scenes of the old collection.
    for (int channel = 0; channel < kOutputChannels; ++channel)
        obs_set_output_source(uint32_t(channel), nullptr);

    // References are collected from the global lists and every canvas before any removal, then
    // each source is removed and its reference released.
    std::vector<obs_source_t *> doomed;
    obs_enum_scenes(collectSource, &doomed);
    obs_enum_sources(collectSource, &doomed);
    for (obs_canvas_t *canvas : canvases)
        obs_canvas_enum_scenes(canvas, collectSource, &doomed);
    for (obs_source_t *source : doomed) {
        obs_source_remove(source);
        obs_source_release(source);
    }
    for (obs_canvas_t *canvas : canvases) {
        obs_canvas_remove(canvas);
        obs_canvas_release(canvas);
    }
    canvases.clear();
    // Drops the held references so the sources can be destroyed with their last reference.
    collectionSources.clear();

    // Deferred deletions and queued calls may hold the last references of
    // engine objects; the engine destroys some of them on its own thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Repeats while the engine reports destroy work, since delivering posted events can release
    // references that queue more destroys.
    do {
        QCoreApplication::sendPostedEvents();
    } while (obs_wait_for_destroy_queue());
    QCoreApplication::sendPostedEvents();

    --saveBlockDepth;
    blog(LOG_INFO, "All scene data cleared");
    blog(LOG_INFO, "%s", kSeparator);
}

void VXOBSApp::SaveProject()
{
    // A blocked save is dropped, not remembered: projectDirty stays unchanged.
    if (saveBlockDepth > 0)
        return;
    projectDirty = true;
    // Several calls before the event loop turns queue several invocations, but only the first
    // writes, since it clears projectDirty.
    QMetaObject::invokeMethod(this, "SaveProjectDeferred", Qt::QueuedConnection);
}

void VXOBSApp::SaveProjectDeferred()
{
    // Rechecked when it runs, because a block may have begun after the save was queued.
    if (saveBlockDepth > 0 || !projectDirty)
        return;
    projectDirty = false;
    try {
        // Only CurrentSceneCollection's std::invalid_argument is caught and logged; the write
        // itself reports failure by a log line.
        WriteCollectionFile(CurrentSceneCollection());
    } catch (const std::invalid_argument &error) {
        blog(LOG_ERROR, "%s", error.what());
    }
}

const SceneCollectionInfo &VXOBSApp::CurrentSceneCollection() const
{
    const std::string name = textOrEmpty(config_get_string(userIni, "Basic", "SceneCollection"));
    if (name.empty())
        throw std::invalid_argument(
            "No valid scene collection name in configuration Basic->SceneCollection");
    const auto found = sceneCollections.find(name);
    if (found == sceneCollections.end())
        throw std::invalid_argument("Scene collection not found in collection list: " + name);
    // A reference into sceneCollections, valid until that entry is replaced or the list is
    // rescanned.
    return found->second;
}

obs_data_t *ComposeCollectionData(const char *collectionName, obs_data_array_t *sceneOrder,
                                  obs_data_array_t *quickTransitions, int transitionDuration,
                                  obs_data_array_t *transitions, obs_scene_t *scene,
                                  obs_source_t *programScene, obs_data_array_t *savedProjectors,
                                  obs_data_array_t *canvases)
{
    // The caller owns the returned reference; sources and groups are saved apart, and
    // ApplyCollectionData merges them back when loading.
    obs_data_t *data = obs_data_create();
    OBSDataArrayAutoRelease sources = obs_compat::saveSourcesFiltered(isNotGroup, nullptr);
    OBSDataArrayAutoRelease groups = obs_compat::saveSourcesFiltered(isGroup, nullptr);
    OBSDataArrayAutoRelease order = arrayOrEmpty(sceneOrder);
    OBSDataArrayAutoRelease quick = arrayOrEmpty(quickTransitions);
    OBSDataArrayAutoRelease transitionList = arrayOrEmpty(transitions);
    OBSDataArrayAutoRelease projectors = arrayOrEmpty(savedProjectors);
    OBSDataArrayAutoRelease canvasList = arrayOrEmpty(canvases);
    // Channel 0's source names "current_transition"; an empty channel gives an empty string.
    OBSSourceAutoRelease transition = obs_get_output_source(0);

    // A null scene gives a null name and so an empty string.
    obs_data_set_string(data, "current_scene",
                        textOrEmpty(obs_source_get_name(obs_scene_get_source(scene))));
    obs_data_set_string(data, "current_program_scene",
                        textOrEmpty(obs_source_get_name(programScene)));
    obs_data_set_array(data, "scene_order", order);
    obs_data_set_string(data, "name", textOrEmpty(collectionName));
    obs_data_set_array(data, "sources", sources);
    obs_data_set_array(data, "groups", groups);
    obs_data_set_array(data, "quick_transitions", quick);
    obs_data_set_array(data, "transitions", transitionList);
    obs_data_set_array(data, "saved_projectors", projectors);
    obs_data_set_array(data, "canvases", canvasList);
    obs_data_set_string(data, "current_transition", textOrEmpty(obs_source_get_name(transition)));
    obs_data_set_int(data, "transition_duration", transitionDuration);
    return data;
}

void VXOBSApp::WriteCollectionFile(const SceneCollectionInfo &collection)
{
    // Own reference, released at the end; programScene is borrowed from it, so both current-scene
    // keys name the same scene.
    obs_scene_t *scene = GetCurrentScene();
    obs_source_t *programScene = obs_scene_get_source(scene);

    OBSDataArrayAutoRelease sceneOrder = obs_data_array_create();
    OBSDataAutoRelease orderEntry = obs_data_create();
    // The scene order always holds one fixed entry, whatever scenes exist.
    obs_data_set_string(orderEntry, "name", "VXScene1");
    obs_data_array_push_back(sceneOrder, orderEntry);

    OBSDataArrayAutoRelease canvasArray = obs_data_array_create();
    for (obs_canvas_t *canvas : canvases) {
        if (!canvas)
            continue;
        OBSDataAutoRelease saved = obs_save_canvas(canvas);
        if (!saved)
            continue;
        OBSDataAutoRelease entry = obs_data_create();
        obs_data_set_obj(entry, "info", saved);
        obs_data_array_push_back(canvasArray, entry);
    }

    // The duration is always 300, and the null arrays are saved as empty ones through
    // arrayOrEmpty.
    OBSDataAutoRelease data = ComposeCollectionData(
        config_get_string(userIni, "Basic", "SceneCollection"), sceneOrder, nullptr, 300, nullptr,
        scene, programScene, nullptr, canvasArray);
    if (savedResolution) {
        OBSDataAutoRelease resolution = obs_data_create();
        obs_data_set_int(resolution, "x", savedResolution->first);
        obs_data_set_int(resolution, "y", savedResolution->second);
        obs_data_set_obj(data, "resolution", resolution);
    }
    obs_data_set_int(data, "version", 2);

    // The safe save goes through a ".tmp" file and keeps the previous file as ".bak"; a failure is
    // only logged.
    if (!obs_data_save_json_pretty_safe(data, collection.file.c_str(), kTempSuffix, kBackupSuffix))
        blog(LOG_ERROR, "Could not save scene data to %s", collection.file.c_str());
    obs_scene_release(scene);
}

obs_scene_t *VXOBSApp::GetCurrentScene() const
{
    obs_scene_t *scene = currentScene.load();
    // A new reference for the caller, or null when no scene is current.
    return scene ? obs_scene_get_ref(scene) : nullptr;
}

void VXOBSApp::putTransitionOnOutput(obs_source_t *transition)
{
    // When both exist, the swap calls let the new transition take over the previous one's state;
    // otherwise the source is set directly, and a null transition empties channel 0.
    obs_source_t *previous = obs_get_output_source(0);
    if (previous && transition) {
        obs_transition_swap_begin(transition, previous);
        obs_set_output_source(0, transition);
        obs_transition_swap_end(transition, previous);
    } else {
        obs_set_output_source(0, transition);
    }
    obs_source_release(previous);
}

void VXOBSApp::showSceneOnOutput(obs_source_t *scene, bool force)
{
    // Sources that are not scenes are ignored.
    if (!obs_scene_from_source(scene))
        return;
    OBSSourceAutoRelease output = obs_get_output_source(0);
    // Without force, or with channel 0 empty, nothing on the output changes.
    if (output && force)
        obs_transition_set(output, scene);
}

void VXOBSApp::SetCurrentScene(OBSSource scene, bool force)
{
    showSceneOnOutput(scene, force);
    obs_scene_t *asScene = obs_scene_from_source(scene);
    // Stored even when null, clearing the current scene; no reference is held here,
    // collectionSources keeps the scene alive.
    currentScene.store(asScene);
    if (!asScene)
        qCritical("obs_scene_from_source failed");
    if (scene) {
        // "User switched" is logged only for unforced switches outside any save block.
        blog(LOG_INFO, "%s to scene '%s'",
             (!force && saveBlockDepth == 0) ? "User switched" : "Switched",
             obs_source_get_name(scene));
    }
}

void VXOBSApp::SetTransition(OBSSource transition)
{
    putTransitionOnOutput(transition);
}

// Only scene and force are used; the other parameters are ignored.
void VXOBSApp::TransitionToScene(OBSSource scene, bool force, bool, int, bool, bool)
{
    showSceneOnOutput(scene, force);
}

void MigrateBasicSceneCollection(const fs::path &sceneCollectionsDir)
{
    // The old single-profile folder is <engine configuration root>/basic.
    const fs::path oldFolder = engineConfigRootPath() / "basic";
    if (!fs::exists(oldFolder))
        return;
    const fs::path sceneRoot = sceneCollectionsDir / "basic/scenes";
    // An existing scenes folder marks the migration as done, so it runs once.
    if (fs::exists(sceneRoot))
        return;
    try {
        fs::create_directories(sceneRoot);
    } catch (const fs::filesystem_error &error) {
        blog(LOG_ERROR,
             "Failed to create scene collection directory for migration from basic scene "
             "collection\n%s",
             error.what());
        return;
    }
    // A first start has the old folder (profiles are made there) but no
    // scenes file: nothing to move.
    const fs::path oldFile = oldFolder / "scenes.json";
    if (!fs::exists(oldFile))
        return;
    try {
        // For example <root>/basic/scenes.json becomes
        // <sceneCollectionsDir>/basic/scenes/Untitled.json.
        fs::rename(oldFile, sceneRoot / "Untitled.json");
    } catch (const fs::filesystem_error &error) {
        blog(LOG_ERROR, "Failed to rename basic scene collection file:\n%s", error.what());
    }
}
