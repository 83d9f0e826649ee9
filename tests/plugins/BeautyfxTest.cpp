// beautyfx loaded by the real engine from the build's module folder, its
// filter on a video-input source fed known pictures, the canvas read back,
// and the effect SDK seen through its journal. Nothing of the module's own
// code is linked here: only the module and the SDK it loads.

#include "support/ObsEngine.h"
#include "support/TempDir.h"

#include <bef_effect_ai_api.h>
#include <effect_sdk_test.h>
#include <obs.hpp>
#include <util/platform.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using tavro::test::ObsEngine;
using tavro::test::regionHasColour;

namespace {

// The module's name, which is also the name of its data folder under moduleDataPath.
constexpr const char *kModule = "beautyfx";
constexpr const char *kFilterId = "volcengine_beauty_filter";
// Log texts matched as substrings. The init-done line is followed by the model path, which several
// tests append before counting.
constexpr const char *kInitDone = "[volcengine-beauty] SDK init done, model_path=";
constexpr const char *kInitFailed =
    "[volcengine-beauty] SDK handle init failed, beauty effects disabled, retry in 30 seconds";
constexpr const char *kReinitialised = "[volcengine-beauty] SDK handle reinitialized at ";
// Canvas size. Frames of this size cover the whole canvas.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
// Upper bound for every wait, including the wait on the gate. SDK work runs on other threads, so
// the bound is generous.
constexpr auto kLongWait = std::chrono::seconds(30);

using Rgba = std::array<uint8_t, 4>;

// A picture pushed into a video-input source as one BGRA frame.
struct Frame
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;

    // Builds a frame from an RGBA colour for each (x, y) and stores it as BGRA. For example, red
    // {255,0,0,255} is stored as the bytes 0,0,255,255.
    static Frame make(uint32_t width, uint32_t height, const std::function<Rgba(uint32_t, uint32_t)> &colour)
    {
        Frame frame{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const Rgba c = colour(x, y);
                // Rows follow one another with 4 bytes per pixel. The size_t cast comes before the
                // multiplication, so the offset is computed at full width.
                uint8_t *p = &frame.bgra[(size_t(y) * width + x) * 4];
                p[0] = c[2];
                p[1] = c[1];
                p[2] = c[0];
                p[3] = c[3];
            }
        }
        return frame;
    }

    static Frame solid(uint32_t width, uint32_t height, Rgba colour)
    {
        return make(width, height, [colour](uint32_t, uint32_t) { return colour; });
    }

    // Grey squares of 2 x 2 pixels in two levels.
    static Frame checker(uint32_t width, uint32_t height)
    {
        return make(width, height, [](uint32_t x, uint32_t y) {
            // x/2 + y/2 changes parity every two pixels, so (0,0) and (1,1) are 70 and (2,0) is
            // 170. Half of the pixels sit at each level, which gives a mean of 120 and a high
            // variance for the effects to act on.
            const uint8_t level = ((x / 2 + y / 2) % 2) ? 170 : 70;
            return Rgba{level, level, level, 255};
        });
    }

    Rgba pixel(uint32_t x, uint32_t y) const
    {
        const uint8_t *p = &bgra[(size_t(y) * width + x) * 4];
        // Swaps the bytes back to RGBA so they compare channel for channel with the rendered
        // picture.
        return {p[2], p[1], p[0], p[3]};
    }

    void push(obs_source_t *source) const
    {
        obs_source_frame2 frame = {};
        // The const_cast is there only because the field is not const; this code never writes
        // through it.
        frame.data[0] = const_cast<uint8_t *>(bgra.data());
        frame.linesize[0] = width * 4;
        frame.width = width;
        frame.height = height;
        frame.format = VIDEO_FORMAT_BGRA;
        frame.range = VIDEO_RANGE_FULL;
        // Fills the colour matrix and range bounds from the colour space, range and format chosen
        // above.
        video_format_get_parameters_for_format(VIDEO_CS_SRGB, frame.range, frame.format, frame.color_matrix,
                                               frame.color_range_min, frame.color_range_max);
        frame.timestamp = os_gettime_ns();
        obs_source_output_video2(source, &frame);
    }
};

// The canvas shows the frame at (0, 0), within a tolerance, ignoring alpha.
bool showsFrame(const ObsEngine::Picture &picture, const Frame &frame, int tolerance = 3)
{
    // Only the frame's own area at the top left is compared, so a larger picture passes if that
    // corner matches. Only channels 0 to 2 are compared.
    for (uint32_t y = 0; y < frame.height; ++y) {
        for (uint32_t x = 0; x < frame.width; ++x) {
            const auto shown = picture.pixel(x, y);
            const Rgba pushed = frame.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(shown[c]) - int(pushed[c])) > tolerance)
                    return false;
            }
        }
    }
    return true;
}

struct Stats
{
    double mean = 0;
    double variance = 0;
};

// Mean and variance of the grey level over the frame, a border left out.
Stats greyStats(const ObsEngine::Picture &picture, uint32_t width = kWidth, uint32_t height = kHeight)
{
    std::vector<double> values;
    // An 8-pixel margin is left out on each side. At 320 x 180 that gives 304 x 164 values. Width
    // and height must exceed 16: at 16 no values are gathered and the mean divides by zero, and
    // below that the unsigned bounds wrap.
    for (uint32_t y = 8; y < height - 8; ++y) {
        for (uint32_t x = 8; x < width - 8; ++x) {
            const auto p = picture.pixel(x, y);
            // Grey level is the plain average of the three colour channels.
            values.push_back((p[0] + p[1] + p[2]) / 3.0);
        }
    }
    Stats stats;
    for (double v : values)
        stats.mean += v;
    stats.mean /= double(values.size());
    for (double v : values)
        stats.variance += (v - stats.mean) * (v - stats.mean);
    // Population variance: the sum is divided by n, not n - 1.
    stats.variance /= double(values.size());
    return stats;
}

size_t sdkCalls(const char *function)
{
    // Counts calls recorded in the SDK's journal since SetUp reset it.
    return effect_sdk_test::calls(function).size();
}

size_t nodeListCalls()
{
    // A node list can arrive through either function, so the sum shows whether new settings
    // reached the SDK.
    return sdkCalls("bef_effect_ai_composer_set_nodes") + sdkCalls("bef_effect_ai_composer_set_nodes_with_tags");
}

// Holds the SDK's initialisation inside bef_effect_ai_init: the test takes
// the SDK's log callback, which the initialisation's information line
// passes on the handle's GL thread.
class InitGate
{
public:
    // Opening on destruction releases an SDK thread still parked in hold, so a failing test does
    // not leave it blocked.
    ~InitGate() { open(); }

    // Must run before the filter is added, so the first initialisation's line is caught. The log
    // level is raised to info because the line the gate waits for is an information line.
    void arm()
    {
        s_gate = this;
        bef_effect_ai_set_log_level(BEF_LOG_INFO);
        bef_effect_ai_set_log_callback(&InitGate::callback);
    }

    // True once the SDK thread is parked in hold, false if kLongWait passes first.
    bool waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kLongWait, [this] { return m_held; });
    }

    // m_open is set under the lock so that hold's predicate sees it after the notify. It is never
    // reset, so later initialisation lines pass straight through hold.
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    // Runs on the thread that logs, and blocks only lines containing "bef_effect_ai_init:" while a
    // gate is set. The callback is a plain function with no user data, so the gate is found
    // through the static pointer.
    static int callback(int, const char *message)
    {
        if (s_gate && std::strstr(message, "bef_effect_ai_init:"))
            s_gate->hold();
        return 0;
    }

    void hold()
    {
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        // m_held is set and announced before waiting, so waitUntilHeld wakes while this thread
        // stays inside the SDK's initialisation until open().
        m_changed.wait(lock, [this] { return m_open; });
    }

    static inline InitGate *s_gate = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};

class BeautyfxEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test is skipped when no engine can run. The SDK journal is reset so that call counts
        // start from zero for each test.
        TAVRO_SKIP_WITHOUT_ENGINE();
        effect_sdk_test::reset();
        // An earlier test's engine left its handles at its exit on purpose.
        effect_sdk_test::forgetLiveHandles();
        // Cleared so this test's filters release their handles normally until TearDown sets the
        // flag again.
        unsetenv("TAVRO_BEAUTY_EXIT_LEAK");
        m_root = m_temp.path().toStdString();
        m_logDir = m_root + "/logs/";
        // This test's logs, including the SDK's own log file, go under its temporary folder.
        setenv("TAVRO_OBS_LOG_DIR", m_logDir.c_str(), 1);
    }

    void TearDown() override
    {
        // The gate opens first, so a held initialisation can finish. Filters and cameras are
        // released before the engine shuts down.
        m_gate.open();
        m_filters.clear();
        m_cameras.clear();
        // As the program does at its shutdown.
        setenv("TAVRO_BEAUTY_EXIT_LEAK", "1", 1);
        engine.shutdown();
    }

    // The engine with VXVideoInput and beautyfx, the latter with its own
    // data folder unless told otherwise.
    void startEngine(const std::string &beautyData = ObsEngine::moduleDataPath(kModule))
    {
        // A failed step ends this helper through ASSERT, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test too. VXVideoInput is loaded before beautyfx.
        std::string error;
        ASSERT_TRUE(engine.start(&error)) << error;
        ASSERT_TRUE(engine.loadModule("VXVideoInput", &error)) << error;
        ASSERT_TRUE(engine.loadModule(kModule, beautyData, &error)) << error;
    }

    // A camera source as the program makes one, at the canvas origin.
    obs_source_t *addCamera(const char *name)
    {
        // The auto-release holder keeps the creation reference and is stored in m_cameras. The raw
        // pointer returned stays valid until TearDown clears that list.
        OBSSourceAutoRelease camera = obs_source_create("vx_video_input", name, nullptr, nullptr);
        if (!camera)
            return nullptr;
        // Unbuffered, so each pushed frame shows at once instead of waiting on its timestamp.
        obs_source_set_async_unbuffered(camera, true);
        obs_scene_add(engine.scene(), camera);
        obs_source_t *added = camera.Get();
        m_cameras.push_back(std::move(camera));
        return added;
    }

    // The beauty filter on the camera; with `gated`, its first
    // initialisation stops inside the SDK until the gate opens.
    obs_source_t *addBeauty(obs_source_t *camera, const std::function<void(obs_data_t *)> &settings = {},
                            bool gated = false, const char *name = "tavro_volcengine_beauty")
    {
        OBSDataAutoRelease data = obs_data_create();
        // Settings are filled in before creation, so the filter starts with them.
        if (settings)
            settings(data);
        OBSSourceAutoRelease filter = obs_source_create(kFilterId, name, data, nullptr);
        if (!filter)
            return nullptr;
        // Armed before the filter is attached, because attaching it may start initialisation on
        // the next frame.
        if (gated)
            m_gate.arm();
        obs_source_filter_add(camera, filter);
        obs_source_t *added = filter.Get();
        m_filters.push_back(std::move(filter));
        return added;
    }

    static void update(obs_source_t *filter, const std::function<void(obs_data_t *)> &settings)
    {
        OBSDataAutoRelease data = obs_data_create();
        settings(data);
        // Only the keys the callback sets are given. Keys set by an earlier update stay as they
        // were, which the strength test relies on when it switches the other effect off
        // explicitly.
        obs_source_update(filter, data);
    }

    // Waits, frame by frame, until the condition holds.
    bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout = kLongWait)
    {
        // Checked once first, so a condition that already holds needs no new picture. Otherwise it
        // is checked again on each rendered picture until the timeout.
        if (condition())
            return true;
        return engine.waitForPicture([&](const ObsEngine::Picture &) { return condition(); }, timeout).has_value();
    }

    bool logged(const std::string &text) { return !engine.logLinesContaining(text).empty(); }
    size_t count(const std::string &text, int level = -1) { return engine.logLinesContaining(text, level).size(); }

    // A picture made after the latest settings were handed to the SDK and
    // used on a few frames.
    std::optional<ObsEngine::Picture> settledPicture(size_t nodeListsBefore)
    {
        // First, a new node list shows that the settings reached the SDK. Then three more
        // processed textures show they were used, and four more pictures ensure the one returned
        // was drawn after that. nodeListsBefore must be taken before the update is made.
        if (!waitFor([&] { return nodeListCalls() > nodeListsBefore; }))
            return std::nullopt;
        const size_t processed = sdkCalls("bef_effect_ai_process_texture");
        if (!waitFor([&] { return sdkCalls("bef_effect_ai_process_texture") >= processed + 3; }))
            return std::nullopt;
        return engine.waitForPictures(4);
    }

    // Camera, pushed frame and filter, waited for until effects run.
    obs_source_t *readyFilter(obs_source_t *camera, const std::function<void(obs_data_t *)> &settings = {})
    {
        obs_source_t *filter = addBeauty(camera, settings);
        // Ready means the init-done line was logged and at least one texture was processed. The
        // camera needs a pushed frame first, since the first frame starts the initialisation.
        if (filter && !waitFor([&] { return logged(kInitDone) && sdkCalls("bef_effect_ai_process_texture") > 0; }))
            return nullptr;
        return filter;
    }

    // An engine whose canvas is kWidth x kHeight.
    ObsEngine engine{[] {
        ObsEngine::Options options;
        options.width = kWidth;
        options.height = kHeight;
        return options;
    }()};
    tavro::test::TempDir m_temp;
    std::string m_root;
    std::string m_logDir;
    // One gate for each test. The two vectors below hold the test's references to its sources
    // until TearDown.
    InitGate m_gate;
    std::vector<OBSSourceAutoRelease> m_cameras;
    std::vector<OBSSourceAutoRelease> m_filters;
};

void whitening(obs_data_t *settings, int strength)
{
    // Turns whitening on at the given strength and leaves every other setting alone.
    obs_data_set_bool(settings, "whiten_enable", true);
    obs_data_set_int(settings, "whiten_value", strength);
}

} // namespace

// The module's interface answers without an engine running.
TEST(BeautyfxModule, VersionAndDescription)
{
    std::string error;
    // Asks the module for its version and description without starting an engine.
    const auto answers = ObsEngine::moduleInterface(kModule, &error);
    ASSERT_TRUE(answers) << error;
    EXPECT_EQ(answers->version, 0x1F010002u); // 31.1.2
    EXPECT_EQ(answers->description, "火山引擎智能美化特效滤镜 (Volcengine Effect SDK Filter)");
}

TEST_F(BeautyfxEngine, LoadsAVideoFilterNamedByItsKey)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    // Loading logs exactly one [beautyfx] line, at info level.
    const auto loaded = engine.logLinesContaining("[beautyfx]");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].text, "[beautyfx] 插件加载成功 v1.0.0");
    EXPECT_EQ(loaded[0].level, LOG_INFO);

    // The filter's only output flag is video.
    EXPECT_EQ(obs_get_source_output_flags(kFilterId), uint32_t(OBS_SOURCE_VIDEO));
    bool listed = false;
    const char *id = nullptr;
    // Walks the registered filter types until the enumeration returns false.
    for (size_t i = 0; obs_enum_filter_types(i, &id); ++i)
        listed = listed || std::string(id) == kFilterId;
    EXPECT_TRUE(listed);
    for (const char *locale : {"en-US", "zh-CN"}) {
        SCOPED_TRACE(locale);
        obs_set_locale(locale);
        // The display name is the same under both locales.
        EXPECT_STREQ(obs_source_get_display_name(kFilterId), "VolcengineBeautyFilter");
    }

    engine.shutdown();
    const auto unloaded = engine.logLinesContaining("[beautyfx] 插件已卸载", LOG_INFO);
    EXPECT_EQ(unloaded.size(), 1u);
}

TEST_F(BeautyfxEngine, SixteenSettingsWithTheirDefaultsAndControls)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    struct ListItem
    {
        std::string label;
        long long value;
        bool operator==(const ListItem &) const = default;
    };
    struct Control
    {
        std::string key;
        std::string label;
        obs_property_type type;
        long long defaultValue; // booleans as 0 and 1
        std::vector<ListItem> items;
    };
    const std::vector<ListItem> whitenTypes = {
        {"WhitenNatural", 0}, {"WhitenFair", 1}, {"WhitenPink", 2}, {"WhitenRosy", 3}};
    const std::vector<ListItem> slimTypes = {{"SlimFaceNatural", 0}, {"SlimFaceGoddess", 1}, {"SlimFaceMale", 2}};
    const std::vector<ListItem> logLevels = {
        {"SdkLogVerbose", 2}, {"SdkLogDebug", 3}, {"SdkLogInfo", 4}, {"SdkLogWarn", 5}, {"SdkLogError", 6}};
    // Properties are walked in order and must match this list one for one, with all sixteen in
    // this order.
    const std::vector<Control> expected = {
        {"smooth_enable", "SmoothEnable", OBS_PROPERTY_BOOL, 0, {}},
        {"smooth_value", "SmoothValue", OBS_PROPERTY_INT, 60, {}},
        {"whiten_enable", "WhitenEnable", OBS_PROPERTY_BOOL, 0, {}},
        {"whiten_type", "WhitenType", OBS_PROPERTY_LIST, 0, whitenTypes},
        {"whiten_value", "WhitenValue", OBS_PROPERTY_INT, 30, {}},
        {"sharpen_enable", "SharpenEnable", OBS_PROPERTY_BOOL, 0, {}},
        {"sharpen_value", "SharpenValue", OBS_PROPERTY_INT, 40, {}},
        {"clarity_enable", "ClarityEnable", OBS_PROPERTY_BOOL, 0, {}},
        {"clarity_value", "ClarityValue", OBS_PROPERTY_INT, 20, {}},
        {"slim_face_enable", "SlimFaceEnable", OBS_PROPERTY_BOOL, 0, {}},
        {"slim_face_type", "SlimFaceType", OBS_PROPERTY_LIST, 0, slimTypes},
        {"slim_face_value", "SlimFaceValue", OBS_PROPERTY_INT, 30, {}},
        {"big_eye_enable", "BigEyeEnable", OBS_PROPERTY_BOOL, 0, {}},
        {"big_eye_value", "BigEyeValue", OBS_PROPERTY_INT, 30, {}},
        {"sdk_log_enable", "SdkLogEnable", OBS_PROPERTY_BOOL, 0, {}},
        {"sdk_log_level", "SdkLogLevel", OBS_PROPERTY_LIST, 5, logLevels},
    };

    OBSDataAutoRelease defaults = obs_get_source_defaults(kFilterId);
    obs_properties_t *properties = obs_get_source_properties(kFilterId);
    ASSERT_NE(properties, nullptr);
    obs_property_t *property = obs_properties_first(properties);
    for (const Control &control : expected) {
        SCOPED_TRACE(control.key);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(obs_property_name(property), control.key);
        EXPECT_EQ(obs_property_description(property), control.label);
        EXPECT_EQ(obs_property_get_type(property), control.type);
        switch (control.type) {
        case OBS_PROPERTY_BOOL:
            EXPECT_EQ(obs_data_get_default_bool(defaults, control.key.c_str()), control.defaultValue != 0);
            break;
        case OBS_PROPERTY_INT:
            EXPECT_EQ(obs_data_get_default_int(defaults, control.key.c_str()), control.defaultValue);
            // Every integer setting is a slider from 0 to 100 in steps of 1.
            EXPECT_EQ(obs_property_int_type(property), OBS_NUMBER_SLIDER);
            EXPECT_EQ(obs_property_int_min(property), 0);
            EXPECT_EQ(obs_property_int_max(property), 100);
            EXPECT_EQ(obs_property_int_step(property), 1);
            break;
        // The remaining type is a list, whose integer items are compared in order with their
        // labels.
        default: {
            EXPECT_EQ(obs_data_get_default_int(defaults, control.key.c_str()), control.defaultValue);
            EXPECT_EQ(obs_property_list_type(property), OBS_COMBO_TYPE_LIST);
            EXPECT_EQ(obs_property_list_format(property), OBS_COMBO_FORMAT_INT);
            std::vector<ListItem> items;
            for (size_t i = 0; i < obs_property_list_item_count(property); ++i)
                items.push_back({obs_property_list_item_name(property, i), obs_property_list_item_int(property, i)});
            EXPECT_EQ(items, control.items);
            break;
        }
        }
        obs_property_next(&property);
    }
    // Nothing follows the sixteenth property.
    EXPECT_EQ(property, nullptr);
    obs_properties_destroy(properties);
}

TEST_F(BeautyfxEngine, TheFirstFrameStartsAnInitAndSettingsChangedMeanwhileFollowIt)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    obs_source_t *camera = addCamera("vxcam-first");
    ASSERT_NE(camera, nullptr);
    const Frame input = Frame::checker(kWidth, kHeight);
    input.push(camera);
    // Gated, so the first initialisation stops inside the SDK.
    obs_source_t *filter = addBeauty(camera, {}, true);
    ASSERT_NE(filter, nullptr);

    // The SDK's thread is now parked inside bef_effect_ai_init.
    ASSERT_TRUE(m_gate.waitUntilHeld());
    // The render thread logs the size right after it starts the worker, which
    // may reach the gate first.
    EXPECT_TRUE(waitFor([&] { return logged("[volcengine-beauty] [resolution] Canvas (filter input)"); }));
    // The size is logged once at info level, and there is no second line for any size.
    EXPECT_EQ(count("[volcengine-beauty] [resolution] Canvas (filter input) resolution = 320x180", LOG_INFO), 1u);
    EXPECT_EQ(count("[volcengine-beauty] [resolution] Canvas (filter input)"), 1u);
    // While initialisation is held, the filter passes the input through unchanged.
    EXPECT_TRUE(engine.waitForPicture([&](const ObsEngine::Picture &p) { return showsFrame(p, input); }));

    // Whitening asked for while the SDK initialises: nothing reaches it yet.
    update(filter, [](obs_data_t *s) { whitening(s, 100); });
    // Ten pictures after the update still show the input. There is no init-done line and no node
    // list, so settings wait for the initialisation.
    const auto during = engine.waitForPictures(10);
    ASSERT_TRUE(during);
    EXPECT_TRUE(showsFrame(*during, input));
    EXPECT_FALSE(logged(kInitDone));
    EXPECT_EQ(nodeListCalls(), 0u);

    // Releasing the gate lets initialisation finish. The pending whitening must then be applied
    // without another update.
    m_gate.open();
    ASSERT_TRUE(waitFor([&] { return logged(kInitDone); }));
    const std::string model = ObsEngine::moduleDataPath(kModule) + "/resource/model";
    EXPECT_EQ(count(kInitDone + model, LOG_INFO), 1u);
    const auto inits = effect_sdk_test::calls("bef_effect_ai_init");
    ASSERT_EQ(inits.size(), 1u);
    // The model path, built from the module's data folder plus /resource/model, is the third
    // argument of the init call.
    EXPECT_EQ(inits[0].args.at(2), model);

    const double before = greyStats(*during).mean;
    // Whitening at 100 must lift the grey mean more than 30 above the held picture's, which is
    // about 120 for the checker.
    EXPECT_TRUE(engine.waitForPicture([&](const ObsEngine::Picture &p) { return greyStats(p).mean > before + 30; },
                                      kLongWait));
    const auto whiten = effect_sdk_test::calls("bef_effect_ai_composer_update_node");
    ASSERT_FALSE(whiten.empty());
    // The latest node update names whiten, with "1" as its third argument.
    EXPECT_EQ(whiten.back().args.at(1), "whiten");
    EXPECT_EQ(whiten.back().args.at(2), "1");
}

TEST_F(BeautyfxEngine, WhiteningRaisesTheMeanAndSmoothingLowersTheVarianceWithStrength)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    obs_source_t *camera = addCamera("vxcam-strength");
    ASSERT_NE(camera, nullptr);
    Frame::checker(kWidth, kHeight).push(camera);
    obs_source_t *filter = readyFilter(camera);
    ASSERT_NE(filter, nullptr);

    struct Effect
    {
        const char *name;
        const char *enable;
        const char *value;
    };
    for (const Effect effect : {Effect{"whitening", "whiten_enable", "whiten_value"},
                                Effect{"smoothing", "smooth_enable", "smooth_value"}}) {
        std::vector<Stats> stats;
        // Each step switches both effects off and then turns on only the one under test. Settings
        // persist between updates, so the other effect would otherwise stay on.
        for (int strength : {0, 40, 100}) {
            SCOPED_TRACE(std::string(effect.name) + " at " + std::to_string(strength));
            // Taken before the update, as settledPicture requires.
            const size_t before = nodeListCalls();
            update(filter, [&](obs_data_t *s) {
                obs_data_set_bool(s, "whiten_enable", false);
                obs_data_set_bool(s, "smooth_enable", false);
                obs_data_set_bool(s, effect.enable, true);
                obs_data_set_int(s, effect.value, strength);
            });
            const auto picture = settledPicture(before);
            ASSERT_TRUE(picture);
            stats.push_back(greyStats(*picture));
        }
        SCOPED_TRACE(effect.name);
        if (std::string(effect.name) == "whitening") {
            // The mean must rise by more than 10 at each step, from 0 to 40 and from 40 to 100.
            EXPECT_LT(stats[0].mean + 10, stats[1].mean);
            EXPECT_LT(stats[1].mean + 10, stats[2].mean);
        } else {
            // The variance must fall by more than 10% at each step, while smoothing moves the mean
            // by at most 3.
            EXPECT_GT(stats[0].variance * 0.9, stats[1].variance);
            EXPECT_GT(stats[1].variance * 0.9, stats[2].variance);
            EXPECT_NEAR(stats[2].mean, stats[0].mean, 3);
        }
    }
}

TEST_F(BeautyfxEngine, ASizeChangeWhileReadyProcessesTheSameFrameAtTheNewSize)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    obs_source_t *camera = addCamera("vxcam-size");
    ASSERT_NE(camera, nullptr);
    Frame::solid(kWidth, kHeight, {128, 128, 128, 255}).push(camera);
    ASSERT_NE(readyFilter(camera, [](obs_data_t *s) { whitening(s, 100); }), nullptr);
    // Grey 128 whitened at 100 must show a mean above 170 before the size changes.
    ASSERT_TRUE(engine.waitForPicture([](const ObsEngine::Picture &p) { return greyStats(p).mean > 170; },
                                      kLongWait));

    // The same grey at half the width and half the height.
    Frame::solid(160, 90, {128, 128, 128, 255}).push(camera);
    // The first picture at the new size is already whitened.
    const auto resized = engine.waitForPicture(
        [](const ObsEngine::Picture &p) {
            // Waits for the first picture in which the region from (200,120), outside the 160x90
            // frame, is exactly black (the new size is shown) and the frame's centre (80,45) is
            // not dark.
            return regionHasColour(p, 200, 120, 100, 50, {0, 0, 0}, 0) && p.pixel(80, 45)[0] > 60;
        },
        kLongWait);
    ASSERT_TRUE(resized);
    // That first picture at the new size is already whitened, so no frame at the new size was
    // drawn without the effect.
    EXPECT_GT(resized->pixel(80, 45)[0], 170);
    // Stats over the 160x90 frame only: 144 x 74 values once the margins are left out.
    EXPECT_GT(greyStats(*resized, 160, 90).mean, 170);

    EXPECT_EQ(count("[volcengine-beauty] [resolution] Canvas (filter input) resolution = 160x90"), 1u);
    // The shared textures are created once for the new size.
    EXPECT_EQ(count("[volcengine-beauty] [Linux] SDK GL shared textures created: 160x90", LOG_INFO), 1u);
    bool processedAtNewSize = false;
    // At least one set_width_height call carried 160 and 90.
    for (const auto &call : effect_sdk_test::calls("bef_effect_ai_set_width_height"))
        processedAtNewSize = processedAtNewSize || (call.args == std::vector<std::string>{"160", "90"});
    EXPECT_TRUE(processedAtNewSize);
}

TEST_F(BeautyfxEngine, AFailedInitKeepsShowingTheInputAndIsNotRetriedOnTheNextFrames)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    // Every init call now fails, so the filter never becomes ready.
    effect_sdk_test::setFailure("bef_effect_ai_init", BEF_RESULT_FAIL);
    obs_source_t *camera = addCamera("vxcam-failed");
    ASSERT_NE(camera, nullptr);
    const Frame input = Frame::checker(kWidth, kHeight);
    input.push(camera);
    ASSERT_NE(addBeauty(camera, [](obs_data_t *s) { whitening(s, 100); }), nullptr);

    ASSERT_TRUE(waitFor([&] { return logged(kInitFailed); }));
    EXPECT_EQ(count(kInitFailed, LOG_ERROR), 1u);
    // Thirty pictures later the input still shows unchanged.
    const auto later = engine.waitForPictures(30);
    ASSERT_TRUE(later);
    EXPECT_TRUE(showsFrame(*later, input));
    // One reinitialised line, one init_ok=0 line, and a single init call across thirty pictures:
    // the failure is not retried frame by frame. No texture is ever processed.
    EXPECT_EQ(count(kReinitialised), 1u);
    EXPECT_EQ(count("init_ok=0"), 1u);
    EXPECT_EQ(sdkCalls("bef_effect_ai_init"), 1u);
    EXPECT_FALSE(logged("Retrying SDK init"));
    EXPECT_EQ(sdkCalls("bef_effect_ai_process_texture"), 0u);
}

TEST_F(BeautyfxEngine, WithoutAResourceFolderNothingInitialisesAndTheInputShowsOpaque)
{
    // A data folder that exists but has no resource folder inside it.
    const std::string data = m_root + "/data-without-resource";
    std::filesystem::create_directories(data);
    ASSERT_NO_FATAL_FAILURE(startEngine(data));
    // The SDK log then goes to the module's configuration folder.
    unsetenv("TAVRO_OBS_LOG_DIR");
    obs_source_t *camera = addCamera("vxcam-bare");
    ASSERT_NE(camera, nullptr);
    // A 64x64 frame whose alpha is 0, so seeing its colour in the picture means it was drawn.
    Frame::solid(64, 64, {200, 60, 30, 0}).push(camera);
    ASSERT_NE(addBeauty(camera,
                        [](obs_data_t *s) {
                            whitening(s, 100);
                            obs_data_set_bool(s, "sdk_log_enable", true);
                        }),
              nullptr);

    ASSERT_TRUE(engine.waitForPicture(
        [](const ObsEngine::Picture &p) { return regionHasColour(p, 4, 4, 56, 56, {200, 60, 30}, 3); }, kLongWait));
    ASSERT_TRUE(engine.waitForPictures(30));
    EXPECT_TRUE(logged("[volcengine-beauty] 'tavro_volcengine_beauty' Filter created"));
    // No resource root is logged, no reinitialisation happens, and no SDK handle is ever created.
    EXPECT_FALSE(logged("resource_root"));
    EXPECT_FALSE(logged(kReinitialised));
    EXPECT_EQ(sdkCalls("bef_effect_ai_create"), 0u);
    // The expected log path is built from XDG_CONFIG_HOME, so the test environment must set it.
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(xdg, nullptr);
    EXPECT_EQ(count(std::string("[volcengine-beauty] SDK log path: ") + xdg
                    + "/tavro-engine-test/plugin_config/beautyfx/logs/beautySDK.log"),
              1u);
}

TEST_F(BeautyfxEngine, AStalledSdkCallIsReportedAndTheFrameStillDrawn)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    obs_source_t *camera = addCamera("vxcam-stall");
    ASSERT_NE(camera, nullptr);
    Frame::solid(kWidth, kHeight, {128, 128, 128, 255}).push(camera);
    ASSERT_NE(readyFilter(camera, [](obs_data_t *s) { whitening(s, 100); }), nullptr);
    ASSERT_TRUE(engine.waitForPicture([](const ObsEngine::Picture &p) { return greyStats(p).mean > 170; },
                                      kLongWait));
    // The first frames of a fresh handle compile its shaders and may be
    // reported too; only what follows the stall counts here.
    const size_t before = count("possible SDK stall");

    // Each process call now blocks for 150 ms. The stall is lifted as soon as a new warning
    // appears.
    effect_sdk_test::setProcessStall(std::chrono::milliseconds(150));
    ASSERT_TRUE(waitFor([&] { return count("possible SDK stall") > before; }));
    effect_sdk_test::setProcessStall(std::chrono::milliseconds(0));
    const auto warnings = engine.logLinesContaining("possible SDK stall");
    const auto after = engine.waitForPictures(10);
    ASSERT_TRUE(after);
    // Once the stall is lifted, the picture is still whitened.
    EXPECT_GT(greyStats(*after).mean, 170);

    ASSERT_GT(warnings.size(), before);
    // Every warning logged after the baseline must follow the exact format, report at least 150
    // ms, and be logged at warning level.
    for (size_t i = before; i < warnings.size(); ++i) {
        const auto &line = warnings[i];
        long long ms = 0;
        ASSERT_EQ(std::sscanf(line.text.c_str(), "[volcengine-beauty] setInput blocked for %lld ms (possible SDK stall)",
                              &ms),
                  1)
            << line.text;
        EXPECT_GE(ms, 150);
        EXPECT_EQ(line.level, LOG_WARNING);
    }
}

TEST_F(BeautyfxEngine, AtStrengthZeroTheFrameKeepsItsColoursAndComesOutOpaque)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    obs_source_t *camera = addCamera("vxcam-red");
    ASSERT_NE(camera, nullptr);
    // Red above blue, fully transparent: a channel swap, a flip or a lost
    // alpha would all show.
    Frame::make(kWidth, kHeight, [](uint32_t, uint32_t y) {
        // Top half red, bottom half blue, both with alpha 0.
        return y < kHeight / 2 ? Rgba{255, 0, 0, 0} : Rgba{0, 0, 255, 0};
    }).push(camera);
    obs_source_t *filter = readyFilter(camera);
    ASSERT_NE(filter, nullptr);
    const size_t before = nodeListCalls();
    // Four effects are switched on, all at strength 0.
    update(filter, [](obs_data_t *s) {
        for (const char *effect : {"smooth", "whiten", "sharpen", "clarity"}) {
            obs_data_set_bool(s, (std::string(effect) + "_enable").c_str(), true);
            obs_data_set_int(s, (std::string(effect) + "_value").c_str(), 0);
        }
    });
    const auto picture = settledPicture(before);
    ASSERT_TRUE(picture);
    // The two rows on either side of the middle, where the halves meet, are left out. Each band is
    // therefore 88 rows: rows 0 to 87, and rows 92 to 179.
    EXPECT_TRUE(regionHasColour(*picture, 0, 0, kWidth, kHeight / 2 - 2, {255, 0, 0}, 3));
    EXPECT_TRUE(regionHasColour(*picture, 0, kHeight / 2 + 2, kWidth, kHeight / 2 - 2, {0, 0, 255}, 3));
}

TEST_F(BeautyfxEngine, ADataFolderOutsideAsciiGivesTheUtf8PathToTheSdk)
{
    // A folder name with non-ASCII characters and a space, holding a copy of the module's data.
    const std::filesystem::path folder = std::filesystem::path(m_root) / "模块 données" / kModule;
    std::filesystem::create_directories(folder);
    std::filesystem::copy(ObsEngine::moduleDataPath(kModule), folder, std::filesystem::copy_options::recursive);
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working folder is changed so the data path can be given relative to it. It is restored
    // once the filter is ready and has logged its paths.
    std::filesystem::current_path(m_root);
    const std::string cwd = std::filesystem::current_path().string();
    ASSERT_NO_FATAL_FAILURE(startEngine(std::string("模块 données/") + kModule));

    obs_source_t *camera = addCamera("vxcam-path");
    ASSERT_NE(camera, nullptr);
    Frame::checker(kWidth, kHeight).push(camera);
    ASSERT_NE(readyFilter(camera,
                          [](obs_data_t *s) {
                              obs_data_set_bool(s, "sdk_log_enable", true);
                              obs_data_set_int(s, "sdk_log_level", 4);
                          }),
              nullptr);
    std::filesystem::current_path(previous);

    // The absolute resource root the module must resolve: the working folder followed by the
    // relative data path.
    const std::string root = cwd + "/模块 données/beautyfx/resource";
    // Both ways of reading the working folder and the resource root must log the same UTF-8 path,
    // each once.
    EXPECT_EQ(count("[volcengine-beauty] CWD (u8string/UTF-8)      = " + cwd), 1u);
    EXPECT_EQ(count("[volcengine-beauty] CWD (string/ACP)          = " + cwd), 1u);
    EXPECT_EQ(count("[volcengine-beauty] obs_module_file(resource) = 模块 données/beautyfx/resource"), 1u);
    EXPECT_EQ(count("[volcengine-beauty] resource_root (string/ACP)   = " + root), 1u);
    EXPECT_EQ(count("[volcengine-beauty] resource_root (u8string/UTF8)= " + root), 1u);
    EXPECT_EQ(count(kInitDone + root + "/model"), 1u);
    const auto inits = effect_sdk_test::calls("bef_effect_ai_init");
    ASSERT_EQ(inits.size(), 1u);
    // The SDK's init receives the UTF-8 model path under that root.
    EXPECT_EQ(inits[0].args.at(2), root + "/model");

    // The SDK's own lines went to its log under the program's log folder.
    std::ifstream sdkLog(m_logDir + "beautyfx/beautySDK.log");
    std::string line;
    ASSERT_TRUE(std::getline(sdkLog, line));
    // The first SDK line carries level 4, the level set in sdk_log_level.
    EXPECT_NE(line.find("][4] [effect_sdk.cpp:"), std::string::npos) << line;
}

TEST_F(BeautyfxEngine, FiltersShareOneEffectManagerUntilTheLastIsDestroyed)
{
    ASSERT_NO_FATAL_FAILURE(startEngine());
    obs_source_t *first = addCamera("vxcam-one");
    obs_source_t *second = addCamera("vxcam-two");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Frame::checker(kWidth, kHeight).push(first);
    Frame::checker(kWidth, kHeight).push(second);
    ASSERT_NE(addBeauty(first, {}, false, "beauty-one"), nullptr);
    ASSERT_NE(addBeauty(second, {}, false, "beauty-two"), nullptr);
    // Two filters, and two init-done lines.
    ASSERT_TRUE(waitFor([&] { return count(kInitDone) == 2; }));
    // Yet only one EffectManager is created for both filters.
    EXPECT_EQ(count("[volcengine-beauty] EffectManager created", LOG_INFO), 1u);

    const auto destroyFilter = [&](obs_source_t *camera, size_t index, const std::string &name) {
        // Removes the filter from its camera and releases the test's reference, then waits for the
        // destroy line. Clearing the slot also keeps TearDown from releasing it again.
        obs_source_filter_remove(camera, m_filters[index]);
        m_filters[index] = nullptr;
        return waitFor([&] { return logged("[volcengine-beauty] '" + name + "' Filter destroyed"); });
    };
    ASSERT_TRUE(destroyFilter(first, 0, "beauty-one"));
    // The manager survives the first filter's removal.
    EXPECT_FALSE(logged("EffectManager destroyed"));
    ASSERT_TRUE(destroyFilter(second, 1, "beauty-two"));
    EXPECT_EQ(count("[volcengine-beauty] EffectManager destroyed", LOG_INFO), 1u);
    // Once the last filter is gone, no SDK handle is still live.
    EXPECT_EQ(effect_sdk_test::liveHandles(), 0);
}
