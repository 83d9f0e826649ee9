#pragma once

// Shared pieces of the media-engine front-end tests: access to the front
// end's private state, the configuration steps of start-up in their order,
// and small file helpers.

#include "app/code/obs_frontend/EnginePaths.h"
#include "app/code/obs_frontend/VXOBSApp.h"

#include <util/config-file.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct VXOBSAppTestAccess
{
    static int32_t &saveBlockDepth(VXOBSApp &app) { return app.saveBlockDepth; }
    static bool projectDirty(const VXOBSApp &app) { return app.projectDirty; }
    static obs_scene_t *currentScene(const VXOBSApp &app) { return app.currentScene.load(); }
    static size_t canvasCount(const VXOBSApp &app) { return app.canvases.size(); }
    static std::pair<int32_t, int32_t> pending(const VXOBSApp &app) { return {app.pendingW, app.pendingH}; }
    static void setCanvas(VXOBSApp &app, uint32_t baseW, uint32_t baseH, uint32_t outW, uint32_t outH)
    {
        app.base_width_ = baseW;
        app.canvasBaseHeight = baseH;
        app.canvasOutputWidth = outW;
        app.canvasOutputHeight = outH;
    }
    static void setCurrentScene(VXOBSApp &app, obs_scene_t *scene) { app.currentScene.store(scene); }
    static float previewScale(const VXOBSApp &app) { return app.previewScale_; }
    static uint32_t canvasFps(const VXOBSApp &app) { return app.canvasFps; }
};

namespace tavro::test::engine {

namespace fs = std::filesystem;

inline fs::path configRoot()
{
    return engineConfigRootPath();
}

inline void writeFile(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A value as stored in an INI file on disk (not the in-memory defaults);
// empty when the key is not stored.
inline std::string storedValue(const fs::path &file, const char *section, const char *key)
{
    config_t *ini = nullptr;
    if (config_open(&ini, file.c_str(), CONFIG_OPEN_EXISTING) != CONFIG_SUCCESS)
        return {};
    const char *value = config_get_string(ini, section, key);
    std::string result = value ? value : "";
    config_close(ini);
    return result;
}

// The configuration steps of the engine's start-up, in their order, up to
// the point where the engine itself is started.
inline void prepareConfiguration(VXOBSApp &app)
{
    MigrateLegacyConfig();
    fs::create_directories(configRoot() / "basic");
    ASSERT_TRUE(app.loadGlobalIni());
    config_t *user = app.userConfig();
    for (const char *key : {"Profile", "ProfileDir", "SceneCollection", "SceneCollectionFile"})
        config_set_default_string(user, "Basic", key, "Untitled");
    config_set_default_bool(user, "Basic", "ConfigOnNewProfile", true);
    if (!*config_get_string(user, "Basic", "Profile")) {
        config_set_string(user, "Basic", "Profile", "Untitled");
        config_set_string(user, "Basic", "ProfileDir", "Untitled");
    }
    if (!*config_get_string(user, "Basic", "SceneCollection")) {
        config_set_string(user, "Basic", "SceneCollection", "Untitled");
        config_set_string(user, "Basic", "SceneCollectionFile", "Untitled");
    }
    MigrateBasicProfile(app.profilesFolder());
    MigrateBasicSceneCollection(app.sceneCollectionsFolder());
    ASSERT_TRUE(EnsureProfileFolders(app.profilesFolder(), app.sceneCollectionsFolder()));
}

} // namespace tavro::test::engine
