// Scene collections with the engine running as the program runs it: the
// collection opened at start-up, loading and its failures, deferred saving,
// the current scene and the output transition, and a round trip of real
// sources through a file.

#include "EngineFrontEndSupport.h"

#include "support/LogCapture.h"
#include "support/ObsEngine.h"

#include <graphics/vec2.h>
#include <obs.hpp>
#include <util/bmem.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace tavro::test::engine;
using tavro::test::LogCapture;
using tavro::test::ObsEngine;
using tavro::test::regionHasColour;

namespace {

// Colours for the picture checks: green for the fixture picture's visible quarter, black for empty
// canvas.
constexpr std::array<uint8_t, 3> kGreen = {0, 255, 0};
constexpr std::array<uint8_t, 3> kBlack = {0, 0, 0};

// Collection files live under the test's configuration root, in basic/scenes.
fs::path scenesRoot()
{
    return configRoot() / "basic" / "scenes";
}

// Queued calls run, as at the next turn of the event loop.
void nextEventLoopTurn()
{
    // Delivers posted events, including queued calls, at once. Saves are deferred to such a call,
    // so tests check that a file is absent before this and present after.
    QCoreApplication::sendPostedEvents();
}

// Yields an empty string when the source has no name, so a std::string is never built from a null
// pointer.
std::string sceneName(obs_scene_t *scene)
{
    const char *name = obs_source_get_name(obs_scene_get_source(scene));
    return name ? name : "";
}

// "(none)" keeps having no current scene apart from a scene with an empty name.
std::string currentSceneName(const VXOBSApp &app)
{
    OBSSceneAutoRelease scene = app.GetCurrentScene();
    return scene ? sceneName(scene) : "(none)";
}

// The name of what the transition on output channel 0 shows.
std::string outputSceneName()
{
    // Both lookups return new references, which the AutoRelease wrappers drop when they go out of
    // scope.
    OBSSourceAutoRelease output = obs_get_output_source(0);
    if (!output)
        return "(no output)";
    OBSSourceAutoRelease active = obs_transition_get_active_source(output);
    return active ? obs_source_get_name(active) : "(nothing)";
}

// Collects the name of every scene the engine holds, in enumeration order; the callback returns
// true to keep going.
std::vector<std::string> sceneNames()
{
    std::vector<std::string> names;
    obs_enum_scenes(
        [](void *param, obs_source_t *scene) {
            static_cast<std::vector<std::string> *>(param)->push_back(obs_source_get_name(scene));
            return true;
        },
        &names);
    return names;
}

// Each test starts the app the way the program does and checks the files it writes under the
// test's own configuration root.
class SceneCollections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skips the test when no engine can run here.
        TAVRO_SKIP_WITHOUT_ENGINE();
        // Pins the primary screen at 1920x1080 so defaults derived from it do not depend on the
        // host; TearDown clears the override.
        VXOBSApp::setPrimaryScreenSize([] { return QSize(1920, 1080); });
    }

    void TearDown() override { VXOBSApp::setPrimaryScreenSize({}); }

    // The start-up order: configuration, the engine (platform, start-up under
    // the engine configuration root, video), the profile, the collection
    // list, the modules. The engine keeps running to the end of the test, as
    // in the program to its quit.
    void startUp(VXOBSApp &app)
    {
        prepareConfiguration(app);
        ASSERT_FALSE(HasFatalFailure());
        // The first call in a test creates, starts and loads the engine. Later calls in the same
        // test, such as each pass of a case table, reuse it and only redo the configuration and
        // the collection scan.
        if (!engine) {
            ObsEngine::Options options;
            options.withScene = false;
            options.keepRunning = true;
            // The path is a bmem allocation, so it is released with bfree.
            char *moduleConfig = engineConfigPathDup("plugin_config");
            options.moduleConfigPath = moduleConfig;
            bfree(moduleConfig);
            engine.emplace(options);
            std::string error;
            ASSERT_TRUE(engine->start(&error)) << error;
            ASSERT_TRUE(app.InitBasicConfig());
            app.ScanSceneCollections();
            ASSERT_TRUE(engine->loadModules(&error)) << error;
        } else {
            ASSERT_TRUE(app.InitBasicConfig());
            app.ScanSceneCollections();
        }
    }

    // A collection file of hand-made scenes: {"id":"scene", ...} objects.
    static std::string collectionFile(const std::string &name, const std::string &currentScene,
                                      const std::vector<std::string> &scenes,
                                      const std::string &extra = {})
    {
        // Entries are joined with commas and the first has none. For {"First","Second"} this gives
        // two {"id":"scene",...} objects, each with an empty items list.
        std::string sources;
        for (const std::string &scene : scenes) {
            sources += std::string(sources.empty() ? "" : ",") + R"({"id":"scene","name":")"
                       + scene + R"(","settings":{"items":[]}})";
        }
        // `extra` goes after the closing bracket of the sources array, so it must begin with a
        // comma, as the resolution cases do.
        return R"({"name":")" + name + R"(","current_scene":")" + currentScene
               + R"(","sources":[)" + sources + "]" + extra + "}";
    }

    // Each test is a first start; the engine stops as at the quit, after the
    // harness below let go of it.
    FirstStart firstStart;
    // Declared after firstStart, so the engine is destroyed before the first-start harness.
    std::optional<ObsEngine> engine;
};

} // namespace

TEST_F(SceneCollections, FirstStartMakesTheCleanCollectionUntitledAndSavesItAtTheNextTurn)
{
    VXOBSApp app;
    startUp(app);
    ASSERT_FALSE(HasFatalFailure());
    // A first start creates exactly one profile named Untitled.
    EXPECT_EQ(app.profileList().count("Untitled"), 1u);

    app.openConfiguredSceneCollection();
    // A depth of zero means saving is not blocked once the collection has opened.
    EXPECT_EQ(VXOBSAppTestAccess::saveBlockDepth(app), 0);
    EXPECT_EQ(currentSceneName(app), "Basic.Scene");
    EXPECT_EQ(outputSceneName(), "Basic.Scene");
    EXPECT_EQ(engine->logLinesContaining("Created scene collection 'Untitled' (clean, Untitled.json)",
                                         LOG_INFO)
                  .size(),
              1u);
    // The user configuration records which file the opened collection uses.
    EXPECT_STREQ(config_get_string(app.userConfig(), "Basic", "SceneCollectionFile"),
                 "Untitled.json");

    const fs::path file = scenesRoot() / "Untitled.json";
    // Opening only queues the save; the file appears at the next turn.
    EXPECT_FALSE(fs::exists(file));
    nextEventLoopTurn();
    ASSERT_TRUE(fs::exists(file));

    OBSDataAutoRelease saved = obs_data_create_from_json_file(file.c_str());
    ASSERT_TRUE(saved);
    // The saved scene order and the saved sources are checked separately: the order holds one
    // entry named VXScene1, and the single source is Basic.Scene.
    OBSDataArrayAutoRelease order = obs_data_get_array(saved, "scene_order");
    ASSERT_EQ(obs_data_array_count(order), 1u);
    OBSDataAutoRelease first = obs_data_array_item(order, 0);
    EXPECT_STREQ(obs_data_get_string(first, "name"), "VXScene1");
    EXPECT_STREQ(obs_data_get_string(saved, "current_scene"), "Basic.Scene");
    EXPECT_STREQ(obs_data_get_string(saved, "current_program_scene"), "Basic.Scene");
    EXPECT_STREQ(obs_data_get_string(saved, "name"), "Untitled");
    EXPECT_STREQ(obs_data_get_string(saved, "current_transition"), "Fade");
    EXPECT_EQ(obs_data_get_int(saved, "transition_duration"), 300);
    EXPECT_EQ(obs_data_get_int(saved, "version"), 2);
    // No resolution is written unless the loaded collection had one.
    EXPECT_FALSE(obs_data_has_user_value(saved, "resolution"));
    OBSDataArrayAutoRelease sources = obs_data_get_array(saved, "sources");
    ASSERT_EQ(obs_data_array_count(sources), 1u);
    OBSDataAutoRelease scene = obs_data_array_item(sources, 0);
    EXPECT_STREQ(obs_data_get_string(scene, "name"), "Basic.Scene");
    // The saved UUID must equal the live scene's, so a reload restores the same source.
    OBSSceneAutoRelease current = app.GetCurrentScene();
    EXPECT_STREQ(obs_data_get_string(scene, "uuid"),
                 obs_source_get_uuid(obs_scene_get_source(current)));
}

// A file that does not parse is renamed, and the default scene made in its place is not written
// while start-up is still running.
TEST_F(SceneCollections, CorruptFileIsSetAsideAndItsDefaultSceneIsNotSavedDuringStartUp)
{
    // Written before start-up so that the collection scan lists it.
    writeFile(scenesRoot() / "Untitled.json", "{ not json");
    VXOBSApp app;
    startUp(app);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(app.sceneCollectionList().count("Untitled"), 1u);

    app.openConfiguredSceneCollection();
    // The broken bytes are kept unchanged under the .invalid name.
    EXPECT_EQ(readFile(scenesRoot() / "Untitled.json.invalid"), "{ not json");
    EXPECT_EQ(engine->logLinesContaining("File exists but appears to be corrupt, renaming to "
                                         "\"Untitled.json.invalid\" before continuing.",
                                         LOG_WARNING)
                  .size(),
              1u);
    EXPECT_EQ(currentSceneName(app), "Basic.Scene");
    nextEventLoopTurn();
    // Even after the next turn nothing is written, because saving is blocked during start-up.
    EXPECT_FALSE(fs::exists(scenesRoot() / "Untitled.json"));

    // Saving is possible once start-up is over.
    EXPECT_EQ(VXOBSAppTestAccess::saveBlockDepth(app), 0);
    app.SaveProject();
    nextEventLoopTurn();
    EXPECT_TRUE(fs::exists(scenesRoot() / "Untitled.json"));
}

TEST_F(SceneCollections, LoadingChoosesTheCurrentSceneAndKeepsAValidResolution)
{
    // Each case writes a collection file, opens it in a new app and checks the current scene, the
    // scene count and the resolution saved back.
    const struct
    {
        const char *name;
        std::string file;
        const char *current; // nullptr: the first scene the engine lists, if any
        size_t scenes;
        const char *resolution; // saved back, or nullptr
    } cases[] = {
        {"named scene", collectionFile("Untitled", "Second", {"First", "Second"}), "Second", 2,
         nullptr},
        {"unknown scene", collectionFile("Untitled", "Missing", {"First", "Second"}), nullptr, 2,
         nullptr},
        {"no scene", collectionFile("Untitled", "First", {}), nullptr, 0, nullptr},
        {"zero width",
         collectionFile("Untitled", "First", {"First"}, R"(,"resolution":{"x":0,"y":720})"),
         "First", 1, nullptr},
        {"resolution",
         collectionFile("Untitled", "First", {"First"}, R"(,"resolution":{"x":1280,"y":720})"),
         "First", 1, "1280x720"},
    };
    // Each pass builds a new app on a freshly written file. The engine started by the first pass
    // keeps running, so scenes from earlier passes must not remain.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scenesRoot() / "Untitled.json";
        writeFile(file, c.file);
        // A capture per case, so the critical line is counted for this case alone.
        LogCapture log;
        VXOBSApp app;
        startUp(app);
        ASSERT_FALSE(HasFatalFailure());
        app.openConfiguredSceneCollection();

        // Every scene of the file stays, current or not.
        const std::vector<std::string> scenes = sceneNames();
        EXPECT_EQ(scenes.size(), c.scenes);
        if (c.current) {
            EXPECT_EQ(currentSceneName(app), c.current);
            EXPECT_EQ(outputSceneName(), c.current);
        } else if (!scenes.empty()) {
            EXPECT_EQ(currentSceneName(app), scenes.front());
        } else {
            EXPECT_EQ(currentSceneName(app), "(none)");
            // A collection with no scenes logs exactly one critical line and leaves no current
            // scene.
            EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("obs_scene_from_source failed")), 1);
        }

        // Saving back shows which resolution survived: 1280x720 is kept, while a zero width is
        // dropped.
        app.SaveProject();
        nextEventLoopTurn();
        OBSDataAutoRelease saved = obs_data_create_from_json_file(file.c_str());
        OBSDataAutoRelease resolution = obs_data_get_obj(saved, "resolution");
        if (c.resolution) {
            ASSERT_TRUE(resolution);
            EXPECT_EQ(std::to_string(obs_data_get_int(resolution, "x")) + "x"
                          + std::to_string(obs_data_get_int(resolution, "y")),
                      c.resolution);
        } else {
            EXPECT_FALSE(resolution);
        }
    }
}

// Several save requests in one turn produce one write at the next turn.
TEST_F(SceneCollections, SaveRequestsOfOneTurnAreWrittenOnce)
{
    VXOBSApp app;
    startUp(app);
    ASSERT_FALSE(HasFatalFailure());
    app.openConfiguredSceneCollection();
    nextEventLoopTurn();
    const fs::path file = scenesRoot() / "Untitled.json";
    // Removes both the file and its backup, so any file found afterwards was written during this
    // turn.
    fs::remove(file);
    fs::remove(file.string() + ".bak");

    app.SaveProject();
    app.SaveProject();
    app.SaveProject();
    // Three requests, and still nothing on disk before the event loop turns.
    EXPECT_FALSE(fs::exists(file));
    nextEventLoopTurn();
    EXPECT_TRUE(fs::exists(file));
    // A second write would have kept the first as the backup.
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
    // The write clears the dirty flag.
    EXPECT_FALSE(VXOBSAppTestAccess::projectDirty(app));
}

// When the configured collection name is not listed, or is empty, a save logs one error and writes
// nothing.
TEST_F(SceneCollections, SaveWithoutAListedCollectionLeavesTheFileAlone)
{
    VXOBSApp app;
    startUp(app);
    ASSERT_FALSE(HasFatalFailure());
    app.openConfiguredSceneCollection();
    nextEventLoopTurn();
    const fs::path file = scenesRoot() / "Untitled.json";
    const std::string before = readFile(file);

    const struct
    {
        const char *configured;
        const char *error;
    } cases[] = {
        {"Ghost", "Scene collection not found in collection list: Ghost"},
        {"", "No valid scene collection name in configuration Basic->SceneCollection"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        // Points the configuration at a name missing from the list, then at an empty name.
        config_set_string(app.userConfig(), "Basic", "SceneCollection", c.configured);
        app.SaveProject();
        nextEventLoopTurn();
        const auto errors = engine->logLinesContaining(c.error, LOG_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        // The logged error must be exactly the expected text, not just contain it.
        EXPECT_EQ(errors[0].text, c.error);
    }
    // The file is byte for byte unchanged and has no backup, so no write happened.
    EXPECT_EQ(readFile(file), before);
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
}

// Untitled.json already belongs to another collection, so the new clean Untitled collection gets
// the next free file name.
TEST_F(SceneCollections, CleanUntitledBesideAForeignUntitledFileTakesTheNextFreeName)
{
    // The file's own name is Foreign, so it is listed as Foreign, not as Untitled.
    const std::string foreign = collectionFile("Foreign", "Theirs", {"Theirs"});
    writeFile(scenesRoot() / "Untitled.json", foreign);
    // A stale backup under the chosen name is removed when that name is taken.
    writeFile(scenesRoot() / "Untitled2.json.bak", collectionFile("Stale", "Old", {"Old"}));

    VXOBSApp app;
    startUp(app);
    ASSERT_FALSE(HasFatalFailure());
    app.openConfiguredSceneCollection();

    EXPECT_FALSE(fs::exists(scenesRoot() / "Untitled2.json.bak"));
    EXPECT_EQ(engine->logLinesContaining(
                        "Created scene collection 'Untitled' (clean, Untitled2.json)", LOG_INFO)
                  .size(),
              1u);
    EXPECT_EQ(currentSceneName(app), "Basic.Scene");
    nextEventLoopTurn();
    OBSDataAutoRelease saved =
        obs_data_create_from_json_file((scenesRoot() / "Untitled2.json").c_str());
    ASSERT_TRUE(saved);
    EXPECT_STREQ(obs_data_get_string(saved, "name"), "Untitled");
    // The other collection's file is untouched and stays listed under its own name.
    EXPECT_EQ(readFile(scenesRoot() / "Untitled.json"), foreign);
    EXPECT_EQ(app.FindSceneCollection("Foreign")->file, scenesRoot() / "Untitled.json");
}

// Scenes and pictures placed by hand must return after save, reset and reload with the same UUIDs,
// transforms, crop and output picture, and an unknown canvas entry must be written back.
TEST_F(SceneCollections, RealSourcesSurviveSaveClearAndReload)
{
    VXOBSApp app;
    startUp(app);
    ASSERT_FALSE(HasFatalFailure());
    app.openConfiguredSceneCollection();
    nextEventLoopTurn();

    // The test picture's green quarter, 1.5 times its size, in the current
    // scene; another picture in a scene that is not current.
    const std::string picturePath = std::string(TAVRO_ENGINE_FIXTURES) + "/quarters.png";
    // The scene opened at start-up, which the picture is added to.
    OBSSceneAutoRelease current = app.GetCurrentScene();
    ASSERT_TRUE(current);
    std::vector<std::pair<std::string, std::string>> uuids; // name, UUID
    {
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_string(settings, "file", picturePath.c_str());
        OBSSourceAutoRelease picture = obs_source_create("image_source", "picture", settings, nullptr);
        obs_sceneitem_t *item = obs_scene_add(current, picture);
        obs_transform_info info = {};
        obs_sceneitem_get_info2(item, &info);
        vec2_set(&info.pos, 40.0f, 30.0f);
        vec2_set(&info.scale, 1.5f, 1.5f);
        obs_sceneitem_set_info2(item, &info);
        // Crop fields in the order left, top, right, bottom: 32 pixels off the left and off the
        // bottom. The checks after reload read them back in the same order.
        const obs_sceneitem_crop crop = {32, 0, 0, 32};
        obs_sceneitem_set_crop(item, &crop);

        OBSSceneAutoRelease other = obs_scene_create("Other");
        OBSSourceAutoRelease otherPicture =
            obs_source_create("image_source", "other picture", settings, nullptr);
        obs_scene_add(other, otherPicture);
        // Records the name and UUID of both scenes and both pictures, so the reload can check that
        // each comes back as the same source.
        for (obs_source_t *source : {obs_scene_get_source(current), picture.Get(),
                                     obs_scene_get_source(other), otherPicture.Get()})
            uuids.emplace_back(obs_source_get_name(source), obs_source_get_uuid(source));
        // The collection keeps what it saves once it is loaded; until then
        // the test holds "Other".
        app.SaveProject();
        nextEventLoopTurn();
    }
    // Drops the test's reference to the scene before the reset, so the reset can release it.
    current = nullptr;
    const auto showsGreenQuarter = [](const ObsEngine::Picture &p) {
        // The item is placed at 40,30, so the 40x40 square from 44,34 lies inside the green
        // quarter, and columns 0 to 35 left of it stay black.
        return regionHasColour(p, 44, 34, 40, 40, kGreen, 3)
               && regionHasColour(p, 0, 0, 36, 180, kBlack, 0);
    };
    EXPECT_TRUE(engine->waitForPicture(showsGreenQuarter));

    // A newer engine's file may carry canvases of its own.
    const fs::path file = scenesRoot() / "Untitled.json";
    {
        OBSDataAutoRelease data = obs_data_create_from_json_file(file.c_str());
        // A canvas entry the app did not create, added to the saved file by hand.
        OBSDataAutoRelease canvasInfo = obs_data_create_from_json(
            R"({"name":"Vertical","uuid":"6f1c2d9e-1f34-4c55-9a0b-0c1d2e3f4a5b","flags":1})");
        OBSDataAutoRelease canvas = obs_data_create();
        obs_data_set_obj(canvas, "info", canvasInfo);
        OBSDataArrayAutoRelease canvases = obs_data_array_create();
        obs_data_array_push_back(canvases, canvas);
        obs_data_set_array(data, "canvases", canvases);
        ASSERT_TRUE(obs_data_save_json(data, file.c_str()));
    }

    // After the reset none of the recorded UUIDs resolves, and the output turns fully black.
    app.ResetSceneData();
    for (const auto &[name, uuid] : uuids) {
        OBSSourceAutoRelease left = obs_get_source_by_uuid(uuid.c_str());
        EXPECT_FALSE(left) << name;
    }
    EXPECT_TRUE(engine->waitForPicture([](const ObsEngine::Picture &p) {
        return regionHasColour(p, 0, 0, p.width, p.height, kBlack, 0);
    }));

    // Loads the same file again, which brings back the scenes and the added canvas.
    app.LoadCollectionFile(app.CurrentSceneCollection());
    EXPECT_EQ(currentSceneName(app), "Basic.Scene");
    // One canvas is held: the one read from the file.
    EXPECT_EQ(VXOBSAppTestAccess::canvasCount(app), 1u);
    for (const auto &[name, uuid] : uuids) {
        OBSSourceAutoRelease byName = obs_get_source_by_name(name.c_str());
        ASSERT_TRUE(byName) << name;
        EXPECT_EQ(obs_source_get_uuid(byName), uuid) << name;
        OBSSourceAutoRelease byUuid = obs_get_source_by_uuid(uuid.c_str());
        // Looking up by UUID and by name gives the same object, so the UUID was restored and not
        // newly made.
        EXPECT_EQ(byUuid.Get(), byName.Get()) << name;
    }
    OBSSceneAutoRelease reloaded = app.GetCurrentScene();
    obs_sceneitem_t *item = obs_scene_find_source(reloaded, "picture");
    ASSERT_NE(item, nullptr);
    obs_transform_info info = {};
    obs_sceneitem_get_info2(item, &info);
    EXPECT_EQ(info.pos.x, 40.0f);
    EXPECT_EQ(info.pos.y, 30.0f);
    EXPECT_EQ(info.scale.x, 1.5f);
    EXPECT_EQ(info.scale.y, 1.5f);
    obs_sceneitem_crop crop = {};
    obs_sceneitem_get_crop(item, &crop);
    EXPECT_EQ(crop.left, 32);
    EXPECT_EQ(crop.top, 0);
    EXPECT_EQ(crop.right, 0);
    EXPECT_EQ(crop.bottom, 32);
    EXPECT_TRUE(engine->waitForPicture(showsGreenQuarter));

    // Saved again: the canvas comes back unchanged.
    app.SaveProject();
    nextEventLoopTurn();
    OBSDataAutoRelease saved = obs_data_create_from_json_file(file.c_str());
    OBSDataArrayAutoRelease canvases = obs_data_get_array(saved, "canvases");
    ASSERT_EQ(obs_data_array_count(canvases), 1u);
    OBSDataAutoRelease canvas = obs_data_array_item(canvases, 0);
    OBSDataAutoRelease canvasInfo = obs_data_get_obj(canvas, "info");
    EXPECT_STREQ(obs_data_get_string(canvasInfo, "uuid"), "6f1c2d9e-1f34-4c55-9a0b-0c1d2e3f4a5b");
    EXPECT_EQ(obs_data_get_int(canvasInfo, "flags"), 1);
    OBSDataArrayAutoRelease sources = obs_data_get_array(saved, "sources");
    // Four sources are saved: the two scenes and the two pictures.
    EXPECT_EQ(obs_data_array_count(sources), 4u);
}

// The scene being edited and the scene on the output stay apart unless a switch is forced.
TEST_F(SceneCollections, CurrentSceneAndOutputMoveTogetherOnlyWhenForced)
{
    VXOBSApp app;
    startUp(app);
    ASSERT_FALSE(HasFatalFailure());
    app.openConfiguredSceneCollection();
    OBSSceneAutoRelease other = obs_scene_create("Other");
    OBSSource otherSource = obs_scene_get_source(other);

    // An unforced switch changes only the current scene; the output keeps Basic.Scene.
    app.SetCurrentScene(otherSource);
    EXPECT_EQ(currentSceneName(app), "Other");
    EXPECT_EQ(outputSceneName(), "Basic.Scene");
    EXPECT_EQ(engine->logLinesContaining("User switched to scene 'Other'", LOG_INFO).size(), 1u);

    // By name, as the slots are reached from elsewhere.
    ASSERT_TRUE(QMetaObject::invokeMethod(&app, "SetCurrentScene", Q_ARG(OBSSource, otherSource),
                                          Q_ARG(bool, true)));
    // The forced call made by name moves the output too, and logs its own line.
    EXPECT_EQ(outputSceneName(), "Other");
    const auto forced = engine->logLinesContaining("Switched to scene 'Other'", LOG_INFO);
    ASSERT_EQ(forced.size(), 1u);
    EXPECT_EQ(forced[0].text, "Switched to scene 'Other'");

    OBSSourceAutoRelease basicReference = obs_get_source_by_name("Basic.Scene");
    OBSSource basic = basicReference.Get();
    // A forced transition moves only the output; the current scene stays Other.
    app.TransitionToScene(basic, true);
    EXPECT_EQ(outputSceneName(), "Basic.Scene");
    EXPECT_EQ(currentSceneName(app), "Other");
    // Without force, the transition leaves the output where it was.
    app.TransitionToScene(otherSource);
    EXPECT_EQ(outputSceneName(), "Basic.Scene");

    // Another transition takes over what the output shows.
    app.SetTransition(OBSSource(app.cutTransitionSource()));
    // Output channel 0 now holds the cut transition, which still shows Basic.Scene.
    OBSSourceAutoRelease output = obs_get_output_source(0);
    EXPECT_EQ(output.Get(), app.cutTransitionSource());
    EXPECT_EQ(outputSceneName(), "Basic.Scene");
}

// Calling createDefaultTransitions twice leaves exactly one fade and one cut.
TEST_F(SceneCollections, DefaultTransitionsAreOnePerTypeAfterEveryCall)
{
    VXOBSApp app;
    startUp(app);
    ASSERT_FALSE(HasFatalFailure());
    app.createDefaultTransitions();
    // A weak reference to the first fade, so the test can see that the second call released it.
    OBSWeakSourceAutoRelease firstFade = obs_source_get_weak_source(app.fadeTransitionSource());
    app.createDefaultTransitions();
    ASSERT_NE(app.fadeTransitionSource(), nullptr);
    ASSERT_NE(app.cutTransitionSource(), nullptr);
    // The first fade has expired, so the second call replaced it rather than adding another.
    EXPECT_TRUE(obs_weak_source_expired(firstFade));

    std::vector<std::string> transitions;
    obs_enum_all_sources(
        [](void *param, obs_source_t *source) {
            if (obs_source_get_type(source) == OBS_SOURCE_TYPE_TRANSITION)
                static_cast<std::vector<std::string> *>(param)->push_back(obs_source_get_id(source));
            return true;
        },
        &transitions);
    std::sort(transitions.begin(), transitions.end());
    // Sorted, so the check does not depend on enumeration order: exactly one cut and one fade
    // transition exist.
    EXPECT_EQ(transitions, (std::vector<std::string>{"cut_transition", "fade_transition"}));
    EXPECT_STREQ(obs_source_get_name(app.fadeTransitionSource()), "Fade");
}
