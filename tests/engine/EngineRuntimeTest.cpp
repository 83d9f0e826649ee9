// The media engine on this desktop: the platform set-up, the program's
// module folder and loader, the stock pictures and transitions, and what the
// program uses of newer libobs releases on libobs 29.

#include "EngineTestSupport.h"

#include "app/code/obs_core/ObsEnginePlatform.h"
#include "app/code/obs_core/obs_compat.h"
#include "support/LogCapture.h"
#include "support/ObsEngine.h"
#include "support/TempDir.h"

#include <graphics/graphics.h>
#include <graphics/vec2.h>
#include <obs.hpp>

#include <gtest/gtest.h>

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <regex>
#include <set>
#include <thread>

using namespace tavro::test::engine;
using tavro::test::LogCapture;
using tavro::test::ObsEngine;
using tavro::test::regionHasColour;

namespace {

constexpr std::array<uint8_t, 3> kRed = {255, 0, 0};
constexpr std::array<uint8_t, 3> kGreen = {0, 255, 0};
constexpr std::array<uint8_t, 3> kBlue = {0, 0, 255};
constexpr std::array<uint8_t, 3> kWhite = {255, 255, 255};
constexpr std::array<uint8_t, 3> kBlack = {0, 0, 0};
// Passed to every colour check as the allowed deviation, because filtering and blending can move
// channels slightly.
constexpr int kTolerance = 3;

// Fixture files sit in the folder given by TAVRO_ENGINE_FIXTURES at build time.
std::string fixture(const char *name)
{
    return std::string(TAVRO_ENGINE_FIXTURES) + "/" + name;
}

// An image_source reading file; unload asks it to drop the picture while hidden. The caller owns
// the returned reference.
OBSSourceAutoRelease createPicture(const char *name, const std::string &file, bool unload = false)
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "file", file.c_str());
    obs_data_set_bool(settings, "unload", unload);
    return obs_source_create("image_source", name, settings, nullptr);
}

// The returned item belongs to the scene, so the caller does not release it; the position is in
// canvas pixels.
obs_sceneitem_t *place(obs_scene_t *scene, obs_source_t *source, float x, float y)
{
    obs_sceneitem_t *item = obs_scene_add(scene, source);
    vec2 position;
    vec2_set(&position, x, y);
    obs_sceneitem_set_pos(item, &position);
    return item;
}

// The four 32 x 32 quarters of the test picture drawn at (x, y), each looked
// at with a margin against the edges' filtering.
bool showsQuarters(const ObsEngine::Picture &picture, uint32_t x, uint32_t y)
{
    // The picture is 64 x 64 in four 32 x 32 quarters; each check covers 24 x 24 inset by 4 px, so
    // drawn at (100, 50) the green quarter is checked from (136, 54).
    return regionHasColour(picture, x + 4, y + 4, 24, 24, kRed, kTolerance)
           && regionHasColour(picture, x + 36, y + 4, 24, 24, kGreen, kTolerance)
           && regionHasColour(picture, x + 4, y + 36, 24, 24, kBlue, kTolerance)
           && regionHasColour(picture, x + 36, y + 36, 24, 24, kWhite, kTolerance);
}

void keepSource(void *param, obs_source_t *source)
{
    // An enumeration callback: wrapping the raw source in OBSSource adds a reference, so the
    // sources outlive the loading call.
    static_cast<std::vector<OBSSource> *>(param)->emplace_back(source);
}

// Polls the condition every 10 ms; past the deadline it returns false without trying the condition
// again.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class EngineRuntime : public ::testing::Test
{
protected:
    // Every fixture test starts the engine and loads its modules first, failing with the reason
    // the harness gives.
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        std::string error;
        ASSERT_TRUE(engine.start(&error)) << error;
        ASSERT_TRUE(engine.loadModules(&error)) << error;
    }

    bool canvasShows(const std::function<bool(const ObsEngine::Picture &)> &condition)
    {
        // An empty optional means no rendered picture met the condition in time.
        return engine.waitForPicture(condition).has_value();
    }

    ObsEngine engine;
};

} // namespace

// --- platform and modules ------------------------------------------------------------

// Runs before any test here starts the engine, which keeps its display to
// the end of the process; the tests after it get DISPLAY back.
TEST(EnginePlatform, WithoutAReachableDisplayTheEngineIsRefusedWithOneCriticalLine)
{
    // Both the presence and the value are kept, so an unset DISPLAY is restored as unset, not as
    // empty.
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    const QByteArray display = qgetenv("DISPLAY");
    const struct
    {
        const char *display;
        bool triedAgain;
    } cases[] = {
        {nullptr, false},
        // No server answers there: it is tried again until the deadline.
        {":4711", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.display ? c.display : "unset");
        if (c.display)
            qputenv("DISPLAY", c.display);
        else
            qunsetenv("DISPLAY");
        LogCapture log;
        // Refused in both cases, with one critical line; the unreachable display may also log
        // warnings for each retry.
        EXPECT_FALSE(prepareEnginePlatform());
        EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("No X display")), 1);
        const int retries = log.count(QtWarningMsg, QStringLiteral("refused connection attempt"));
        EXPECT_EQ(retries > 0, c.triedAgain) << retries;
        // Besides the critical line and the retry warnings nothing else is logged.
        EXPECT_EQ(log.entries().size(), 1 + retries);
    }
    if (hadDisplay)
        qputenv("DISPLAY", display);
    else
        qunsetenv("DISPLAY");
}

TEST_F(EngineRuntime, LoadedModulesAreExactlyThoseOfTheProgramsFolder)
{
    std::set<std::string> inFolder;
    // Module names are file stems, so the loaded modules' file names are reduced the same way
    // before comparing.
    for (const fs::directory_entry &entry : fs::directory_iterator(programModuleFolder())) {
        if (entry.path().extension() == ".so")
            inFolder.insert(entry.path().stem().string());
    }
    std::set<std::string> loaded;
    // A capture-less lambda converts to the plain function pointer libobs expects; the set travels
    // through param.
    obs_enum_modules(
        [](void *param, obs_module_t *module) {
            static_cast<std::set<std::string> *>(param)->insert(obs_get_module_file_name(module));
        },
        &loaded);
    std::set<std::string> loadedNames;
    for (const std::string &file : loaded)
        loadedNames.insert(fs::path(file).stem().string());
    EXPECT_EQ(loadedNames, inFolder);
    EXPECT_TRUE(inFolder.count("obs_stock"));

    // A display name for each id shows the stock and program modules registered these sources.
    for (const char *id : {"image_source", "fade_transition", "cut_transition", "vx_video_input"})
        EXPECT_NE(obs_source_get_display_name(id), nullptr) << id;
    // Fade and cut have no properties to configure.
    EXPECT_FALSE(obs_is_source_configurable("fade_transition"));
    EXPECT_FALSE(obs_is_source_configurable("cut_transition"));
}

TEST_F(EngineRuntime, LoaderRecordsFailedModulesAndPassesOverOtherLibraries)
{
    const tavro::test::TempDir folder;
    const fs::path modules = folder.path().toStdString();
    // plain.so is a real library that is not a module and is passed over; broken.so is not a
    // library at all and is the one recorded.
    fs::copy_file(TAVRO_NOT_A_MODULE, modules / "plain.so");
    writeFile(modules / "broken.so", "not a library");
    writeFile(modules / "notes.txt", "not a module");

    obs_module_failure_info failures = {};
    loadModulesFromFolder(modules.string(), (modules / "data" / "%module%").string(), &failures);
    ASSERT_EQ(failures.count, 1u);
    ASSERT_NE(failures.failed_modules, nullptr);
    EXPECT_STREQ(failures.failed_modules[0], "broken");
    // The list of failed names ends with a null pointer after its count entries.
    EXPECT_EQ(failures.failed_modules[1], nullptr);
    obs_module_failure_info_free(&failures);

    obs_module_failure_info none = {};
    // A folder that does not exist records no failures.
    loadModulesFromFolder((modules / "empty").string(), "", &none);
    EXPECT_EQ(none.count, 0u);
    obs_module_failure_info_free(&none);
}

// --- stock pictures and transitions ------------------------------------------------------

TEST_F(EngineRuntime, StillPictureIsDrawnWhereItsItemIs)
{
    OBSSourceAutoRelease picture = createPicture("still", fixture("quarters.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(obs_source_get_width(picture), 64u);
    EXPECT_EQ(obs_source_get_height(picture), 64u);
    place(engine.scene(), picture, 100, 50);
    EXPECT_TRUE(canvasShows([](const ObsEngine::Picture &p) {
        // Left of the picture placed at x = 100 nothing is drawn, so that strip stays exactly
        // black.
        return showsQuarters(p, 100, 50) && regionHasColour(p, 0, 0, 90, 180, kBlack, 0);
    }));
}

TEST_F(EngineRuntime, AnimatedPictureAlternatesItsFrames)
{
    OBSSourceAutoRelease animation = createPicture("animated", fixture("red-blue.gif"));
    ASSERT_TRUE(animation);
    EXPECT_EQ(obs_source_get_width(animation), 80u);
    place(engine.scene(), animation, 16, 16);
    // Each colour is waited for in turn, so the picture must switch between the two frames at
    // least three times.
    for (const auto &colour : {kRed, kBlue, kRed, kBlue}) {
        EXPECT_TRUE(canvasShows([&](const ObsEngine::Picture &p) {
            return regionHasColour(p, 20, 20, 72, 72, colour, kTolerance);
        }));
    }
}

TEST_F(EngineRuntime, HiddenPictureIsUnloadedOnlyWhenAskedTo)
{
    OBSSourceAutoRelease unloading = createPicture("unloading", fixture("quarters.png"), true);
    OBSSourceAutoRelease keeping = createPicture("keeping", fixture("quarters.png"), false);
    obs_sceneitem_t *unloadingItem = place(engine.scene(), unloading, 0, 0);
    obs_sceneitem_t *keepingItem = place(engine.scene(), keeping, 100, 0);
    // The width becomes 64 once the file has loaded; until then it is 0.
    ASSERT_TRUE(eventually([&] { return obs_source_get_width(unloading) == 64; }));

    obs_sceneitem_set_visible(unloadingItem, false);
    obs_sceneitem_set_visible(keepingItem, false);
    // Hidden, the picture asked to unload drops to width 0, while the other keeps its 64.
    EXPECT_TRUE(eventually([&] { return obs_source_get_width(unloading) == 0; }));
    EXPECT_EQ(obs_source_get_width(keeping), 64u);

    obs_sceneitem_set_visible(unloadingItem, true);
    EXPECT_TRUE(eventually([&] { return obs_source_get_width(unloading) == 64; }));
    EXPECT_TRUE(canvasShows([](const ObsEngine::Picture &p) { return showsQuarters(p, 0, 0); }));
}

TEST_F(EngineRuntime, FadeMixesThePicturesAndCutShowsTheNewOneAtOnce)
{
    OBSSourceAutoRelease picture = createPicture("faded", fixture("quarters.png"));
    OBSSceneAutoRelease withPicture = obs_scene_create("with picture");
    OBSSceneAutoRelease empty = obs_scene_create("empty");
    place(withPicture, picture, 16, 16);
    obs_source_t *pictureScene = obs_scene_get_source(withPicture);
    obs_source_t *emptyScene = obs_scene_get_source(empty);

    // A private transition is not listed among the program's sources; it is given output channel
    // 0, so the canvas draws it.
    OBSSourceAutoRelease fade = obs_source_create_private("fade_transition", "Fade", nullptr);
    ASSERT_TRUE(fade);
    obs_transition_set(fade, pictureScene);
    obs_set_output_source(0, fade);
    ASSERT_TRUE(canvasShows([](const ObsEngine::Picture &p) { return showsQuarters(p, 16, 16); }));

    ASSERT_TRUE(obs_transition_start(fade, OBS_TRANSITION_MODE_MANUAL, 0, emptyScene));
    // With zero torque the manual time is taken at once rather than approached over several
    // frames.
    obs_transition_set_manual_torque(fade, 0.0f, 0.0f);
    obs_transition_set_manual_time(fade, 0.5f);
    // Half way between the picture and black (how far depends on the colour
    // space the engine blends in), with the hues kept.
    EXPECT_TRUE(canvasShows([](const ObsEngine::Picture &p) {
        // (30, 30) lies in the red quarter of the picture at (16, 16) and (60, 60) in the white
        // one; each is checked half faded.
        const auto red = p.pixel(30, 30);
        const auto white = p.pixel(60, 60);
        return red[0] > 60 && red[0] < 200 && red[1] < 8 && red[2] < 8
               && regionHasColour(p, 20, 20, 24, 24, {red[0], red[1], red[2]}, kTolerance)
               && white[0] > 60 && white[0] < 200
               && regionHasColour(p, 52, 52, 24, 24, {white[0], white[0], white[0]}, kTolerance);
    }));

    OBSSourceAutoRelease cut = obs_source_create_private("cut_transition", "Cut", nullptr);
    ASSERT_TRUE(cut);
    obs_transition_set(cut, pictureScene);
    obs_set_output_source(0, cut);
    ASSERT_TRUE(canvasShows([](const ObsEngine::Picture &p) { return showsQuarters(p, 16, 16); }));
    // However long the transition is given, the new scene shows at once.
    ASSERT_TRUE(obs_transition_start(cut, OBS_TRANSITION_MODE_AUTO, 60000, emptyScene));
    EXPECT_TRUE(canvasShows([](const ObsEngine::Picture &p) {
        return regionHasColour(p, 0, 0, p.width, p.height, kBlack, 0);
    }));
    // Clearing the channel lets the transitions go when their references are released.
    obs_set_output_source(0, nullptr);
}

// --- source UUIDs ------------------------------------------------------------------------

TEST_F(EngineRuntime, SourceUuidIsAStableVersion4TextThatFindsOnlyLiveSources)
{
    OBSSourceAutoRelease first = createPicture("first", fixture("quarters.png"));
    OBSSourceAutoRelease second = createPicture("second", fixture("quarters.png"));
    const char *uuid = obs_source_get_uuid(first);
    // The pattern requires lower-case hex, the version digit 4 and a variant digit of 8, 9, a or
    // b.
    ASSERT_NE(uuid, nullptr);
    const std::string text = uuid;
    EXPECT_TRUE(std::regex_match(
        text, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << text;
    // EXPECT_EQ on two char pointers compares addresses, so the source hands back the same stored
    // text each time.
    EXPECT_EQ(obs_source_get_uuid(first), uuid);
    EXPECT_NE(text, obs_source_get_uuid(second));

    std::string upper = text;
    for (char &c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // The lookup is tested with the lower-case text and its upper-case copy, and both must find
    // the same source.
    for (const std::string &key : {text, upper}) {
        OBSSourceAutoRelease found = obs_get_source_by_uuid(key.c_str());
        EXPECT_EQ(found.Get(), first.Get()) << key;
    }
    // The empty string, a malformed text and a well-formed UUID no source holds all find nothing.
    for (const char *miss : {"", "not-a-uuid", "00000000-0000-4000-8000-000000000000"}) {
        OBSSourceAutoRelease found = obs_get_source_by_uuid(miss);
        EXPECT_FALSE(found) << miss;
    }

    // Removed, then gone.
    const std::string secondUuid = obs_source_get_uuid(second);
    // Once removed the source is no longer found, even while this test still holds a reference.
    obs_source_remove(second);
    EXPECT_FALSE(OBSSourceAutoRelease(obs_get_source_by_uuid(secondUuid.c_str())));
    // Assigning nullptr releases the reference; the destroy queue is then drained so the source is
    // really gone.
    second = nullptr;
    engine.waitForDestroyQueue();
    EXPECT_FALSE(OBSSourceAutoRelease(obs_get_source_by_uuid(secondUuid.c_str())));
    first = nullptr;
    engine.waitForDestroyQueue();
    EXPECT_FALSE(OBSSourceAutoRelease(obs_get_source_by_uuid(text.c_str())));
}

TEST_F(EngineRuntime, SavedUuidsComeBackWhenLoadedUnlessALiveSourceHoldsThem)
{
    std::string firstUuid;
    std::string secondUuid;
    OBSDataArrayAutoRelease saved;
    {
        OBSSourceAutoRelease first = createPicture("first", fixture("quarters.png"));
        OBSSourceAutoRelease second = createPicture("second", fixture("quarters.png"));
        firstUuid = obs_source_get_uuid(first);
        secondUuid = obs_source_get_uuid(second);
        // The two pictures, not the harness's scene.
        saved = obs_compat::saveSourcesFiltered(
            [](void *, obs_source_t *source) {
                return std::strcmp(obs_source_get_id(source), "image_source") == 0;
            },
            nullptr);
        ASSERT_EQ(obs_data_array_count(saved), 2u);
        for (size_t i = 0; i < 2; ++i) {
            OBSDataAutoRelease element = obs_data_array_item(saved, i);
            const std::string name = obs_data_get_string(element, "name");
            // The array's order is not assumed; each element is matched by its name.
            EXPECT_EQ(obs_data_get_string(element, "uuid"), name == "first" ? firstUuid : secondUuid);
        }
        obs_source_remove(first);
        obs_source_remove(second);
    }
    engine.waitForDestroyQueue();

    // The file's text may be upper case; the table keeps lower case.
    OBSDataAutoRelease secondElement = obs_data_array_item(saved, 1);
    std::string upper = obs_data_get_string(secondElement, "uuid");
    for (char &c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    obs_data_set_string(secondElement, "uuid", upper.c_str());

    std::vector<OBSSource> loaded;
    obs_compat::loadSources(saved, keepSource, &loaded);
    ASSERT_EQ(loaded.size(), 2u);
    for (const OBSSource &source : loaded) {
        const std::string name = obs_source_get_name(source);
        // Each loaded source has its saved UUID back and is what the lookup returns for it.
        EXPECT_EQ(obs_source_get_uuid(source), name == "first" ? firstUuid : secondUuid) << name;
        OBSSourceAutoRelease found =
            obs_get_source_by_uuid(name == "first" ? firstUuid.c_str() : secondUuid.c_str());
        EXPECT_EQ(found.Get(), source.Get());
    }

    // Loaded again while those live: the copies get UUIDs of their own.
    std::vector<OBSSource> copies;
    // The same array loaded again while the first copies live: their UUIDs are taken, so each copy
    // gets a new one and one warning per copy is logged.
    obs_compat::loadSources(saved, keepSource, &copies);
    ASSERT_EQ(copies.size(), 2u);
    for (const OBSSource &copy : copies) {
        EXPECT_NE(obs_source_get_uuid(copy), firstUuid);
        EXPECT_NE(obs_source_get_uuid(copy), secondUuid);
    }
    EXPECT_EQ(engine.logLinesContaining("keeps a new UUID", LOG_WARNING).size(), 2u);
}

// --- the other gaps ----------------------------------------------------------------------

TEST_F(EngineRuntime, TransformInfo2ReadsBackWhatItWrote)
{
    OBSSourceAutoRelease picture = createPicture("transformed", fixture("quarters.png"));
    obs_sceneitem_t *item = obs_scene_add(engine.scene(), picture);
    obs_transform_info written = {};
    // Negative scale, a rotation and bounds are used because a read-back that dropped or
    // normalised them would show.
    vec2_set(&written.pos, 12.5f, 40.0f);
    written.rot = 90.0f;
    vec2_set(&written.scale, -2.0f, 0.5f);
    written.alignment = OBS_ALIGN_TOP | OBS_ALIGN_RIGHT;
    written.bounds_type = OBS_BOUNDS_SCALE_INNER;
    written.bounds_alignment = OBS_ALIGN_BOTTOM;
    vec2_set(&written.bounds, 100.0f, 50.0f);
    obs_sceneitem_set_info2(item, &written);

    obs_transform_info read = {};
    obs_sceneitem_get_info2(item, &read);
    EXPECT_EQ(read.pos.x, 12.5f);
    EXPECT_EQ(read.pos.y, 40.0f);
    EXPECT_EQ(read.rot, 90.0f);
    EXPECT_EQ(read.scale.x, -2.0f);
    EXPECT_EQ(read.scale.y, 0.5f);
    EXPECT_EQ(read.alignment, written.alignment);
    EXPECT_EQ(read.bounds_type, OBS_BOUNDS_SCALE_INNER);
    // The flag is cast because bounds_alignment is unsigned and EXPECT_EQ compares both sides as
    // given.
    EXPECT_EQ(read.bounds_alignment, uint32_t(OBS_ALIGN_BOTTOM));
    EXPECT_EQ(read.bounds.x, 100.0f);
}

TEST(EngineCompat, CanvasKeepsItsSavedInfoAndHoldsNoScenes)
{
    // A null argument gives a null result either way.
    EXPECT_EQ(obs_load_canvas(nullptr), nullptr);
    EXPECT_EQ(obs_save_canvas(nullptr), nullptr);

    OBSDataAutoRelease info =
        obs_data_create_from_json(R"({"name":"Vertical","uuid":"x","flags":3,"video":{"w":1080}})");
    obs_canvas_t *canvas = obs_load_canvas(info);
    ASSERT_NE(canvas, nullptr);
    OBSDataAutoRelease saved = obs_save_canvas(canvas);
    // The saved JSON equals the loaded one, the unknown fields included.
    EXPECT_STREQ(obs_data_get_json(saved), obs_data_get_json(info));

    int scenes = 0;
    // The callback counts each scene and returns true to go on; it is never called, so the count
    // stays 0.
    obs_canvas_enum_scenes(
        canvas, [](void *param, obs_source_t *) { return ++*static_cast<int *>(param) > 0; },
        &scenes);
    EXPECT_EQ(scenes, 0);
    obs_canvas_remove(canvas);
    obs_canvas_release(canvas);
}

TEST(EngineCompat, PrettySaveKeepsTheSafeSaveProtocol)
{
    const fs::path file = configRoot() / "pretty.json";
    fs::create_directories(file.parent_path());
    OBSDataAutoRelease first = obs_data_create_from_json(R"({"z":1,"a":2})");
    OBSDataAutoRelease second = obs_data_create_from_json(R"({"z":3,"a":4})");
    // A first save has nothing to back up, so no .bak file appears.
    ASSERT_TRUE(obs_data_save_json_pretty_safe(first, file.c_str(), "tmp", "bak"));
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
    ASSERT_TRUE(obs_data_save_json_pretty_safe(second, file.c_str(), "tmp", "bak"));

    OBSDataAutoRelease current = obs_data_create_from_json_file(file.c_str());
    OBSDataAutoRelease backup = obs_data_create_from_json_file((file.string() + ".bak").c_str());
    EXPECT_EQ(obs_data_get_int(current, "z"), 3);
    // The second save keeps the previous content as .bak and writes the new one to the file.
    EXPECT_EQ(obs_data_get_int(backup, "z"), 1);
    // The temporary file does not remain after a save.
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(EngineRuntime, MainRenderedCallbackRunsOncePerFrameInTheGraphicsContext)
{
    // count holds calls, outsideGraphics calls with no graphics context, thread the first caller's
    // thread, and threads calls from any other thread.
    struct Calls
    {
        std::atomic<int> count{0};
        std::atomic<int> outsideGraphics{0};
        std::atomic<int> threads{0};
        std::atomic<std::thread::id> thread{};
    } calls;
    const auto rendered = [](void *param) {
        auto *c = static_cast<Calls *>(param);
        if (!gs_get_context())
            ++c->outsideGraphics;
        const std::thread::id self = std::this_thread::get_id();
        std::thread::id none{};
        // The first call records its thread; a later call on a different thread is counted.
        if (!c->thread.compare_exchange_strong(none, self) && c->thread.load() != self)
            ++c->threads;
        ++c->count;
    };

    // Frames the engine rendered (frames it skipped when late are not drawn).
    const auto renderedFrames = [] {
        // Frames skipped for lateness are counted as total but not drawn, so they are subtracted.
        return int64_t(obs_get_total_frames()) - int64_t(obs_get_lagged_frames());
    };
    obs_add_main_rendered_callback(rendered, &calls);
    ASSERT_TRUE(eventually([&] { return calls.count > 0; }));
    const int64_t framesBefore = renderedFrames();
    const int callsBefore = calls.count;
    ASSERT_TRUE(eventually([&] { return renderedFrames() >= framesBefore + 15; }));
    const int64_t frames = renderedFrames() - framesBefore;
    const int during = calls.count - callsBefore;
    obs_remove_main_rendered_callback(rendered, &calls);

    // One call per rendered frame (the two counters are read a moment apart).
    EXPECT_GE(during, frames - 2);
    EXPECT_LE(during, frames + 2);
    EXPECT_EQ(calls.outsideGraphics, 0);
    EXPECT_EQ(calls.threads, 0);
    // The callback runs on the engine's graphics thread, not the test's.
    EXPECT_NE(calls.thread.load(), std::this_thread::get_id());

    const int removedAt = calls.count;
    ASSERT_TRUE(engine.waitForPictures(5));
    // Five more pictures with no further calls show the removal took effect.
    EXPECT_EQ(calls.count, removedAt);
}

TEST_F(EngineRuntime, RemovingAMainRenderedCallbackWaitsForTheRunningCall)
{
    struct Gate
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> removed{false};
        std::atomic<bool> removedWhileRunning{false};
    } gate;
    const auto rendered = [](void *param) {
        auto *g = static_cast<Gate *>(param);
        // Only the first call waits; any later one returns at once.
        if (g->entered.exchange(true))
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The wait is capped at 10 s, so a removal that never returns does not hold the engine
        // forever.
        while (!g->release && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Records whether the remover had already returned while this call was still running.
        g->removedWhileRunning = g->removed.load();
    };

    obs_add_main_rendered_callback(rendered, &gate);
    ASSERT_TRUE(eventually([&] { return gate.entered.load(); }));
    std::thread remover([&] {
        obs_remove_main_rendered_callback(rendered, &gate);
        gate.removed = true;
    });
    // Long enough for an unguarded removal to have returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.release = true;
    remover.join();
    EXPECT_TRUE(gate.removed);
    EXPECT_FALSE(gate.removedWhileRunning);
}

TEST_F(EngineRuntime, AMainRenderedCallbackIsRemovedInsideTheGraphicsContextWhileTheTickWaitsForIt)
{
    // A tick callback added earlier runs earlier in the tick: once armed, it
    // holds one tick until the remover holds the graphics context, so that
    // the rendered callback's tick then waits for that context under the
    // engine's draw-callback lock.
    struct Hold
    {
        std::atomic<bool> armed{false};
        std::atomic<bool> inTick{false};
        std::atomic<bool> graphicsHeld{false};
    } hold;
    const auto holder = [](void *param, float) {
        auto *h = static_cast<Hold *>(param);
        // exchange(false) disarms, so only one tick is held however often the callback runs.
        if (!h->armed.exchange(false))
            return;
        h->inTick = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The tick is held until the remover owns the graphics context, capped at 10 s.
        while (!h->graphicsHeld && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Added before the rendered callback so it runs first in the tick.
    obs_add_tick_callback(holder, &hold);
    std::atomic<int> calls{0};
    const auto rendered = [](void *param) { ++*static_cast<std::atomic<int> *>(param); };
    obs_add_main_rendered_callback(rendered, &calls);
    // The rendered callback is known to run before the tick is held.
    ASSERT_TRUE(eventually([&] { return calls > 0; }));
    hold.armed = true;
    ASSERT_TRUE(eventually([&] { return hold.inTick.load(); }));

    std::promise<void> removed;
    std::thread remover([&] {
        // The remover holds the context first; released, the tick then waits for that context
        // under the draw-callback lock while the remover removes the callback.
        obs_enter_graphics();
        hold.graphicsHeld = true;
        // The tick goes on to the rendered callback and waits there.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        obs_remove_main_rendered_callback(rendered, &calls);
        obs_leave_graphics();
        removed.set_value();
    });
    // std::_Exit ends the process at once, without destructors and without the std::terminate a
    // joinable thread object would cause.
    if (removed.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A deadlock: the process cannot end its threads.
        std::fprintf(stderr, "removal inside the graphics context did not return\n");
        std::_Exit(1);
    }
    remover.join();
    // Removed only after the remover returned, so no held tick remains.
    obs_remove_tick_callback(holder, &hold);

    // Nothing of the removed callback runs any more; the engine renders on.
    const int removedAt = calls;
    ASSERT_TRUE(engine.waitForPictures(5));
    // The count is unchanged after five more pictures, so the removed callback is not called
    // again.
    EXPECT_EQ(calls, removedAt);
}
