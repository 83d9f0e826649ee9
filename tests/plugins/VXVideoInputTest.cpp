// VXVideoInput loaded by the real engine from the build's module folder, and
// frames pushed into its sources the way the program pushes camera frames,
// read back from the canvas.

#include "support/ObsEngine.h"

#include <obs.hpp>
#include <graphics/vec2.h>

#include <gtest/gtest.h>


#include <array>
#include <string>

using tavro::test::ObsEngine;
using tavro::test::regionHasColour;
using tavro::test::SolidFrame;

namespace {

// Module name passed to ObsEngine::moduleInterface; kSourceId is the id the module registers, and
// every source in these tests is created from it.
constexpr const char *kModule = "VXVideoInput";
constexpr const char *kSourceId = "vx_video_input";
// The tests compare whole log lines against these, so any change in the module's wording or logged
// version breaks them.
constexpr const char *kLoadLine =
    "[VXVideoInput] VXVideoInput av plugin loaded successfully (version 1.0.0)";
constexpr const char *kUnloadLine = "[VXVideoInput] VXVideoInput plugin unloaded";

// Pure black is checked with zero tolerance wherever no source has drawn, so it must match
// exactly.
constexpr std::array<uint8_t, 3> kBlack = {0, 0, 0};
// Width and height in pixels of every pushed frame, and also the size of the canvas area that
// areaShows checks.
constexpr uint32_t kFrameSize = 64;
// Canvas colours after the engine's conversion stay this close to the pushed
// ones (YUV rounding on both sides).
constexpr int kTolerance = 3;

class VXVideoInputEngine : public ::testing::Test
{
protected:
    // The fixture skips when no engine is available. Otherwise both the start and the module load
    // must succeed, since every test needs kSourceId registered.
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        std::string error;
        ASSERT_TRUE(engine.start(&error)) << error;
        ASSERT_TRUE(engine.loadModules(&error)) << error;
    }

    // A camera source as the program makes one: no settings, unbuffered, in
    // the scene at (x, y).
    OBSSourceAutoRelease addCameraSource(const char *name, float x, float y)
    {
        // A null source means the type was not found; it is returned as is, so the caller's
        // ASSERT_TRUE reports it.
        OBSSourceAutoRelease source = obs_source_create(kSourceId, name, nullptr, nullptr);
        if (!source)
            return source;
        // Unbuffered makes libobs show each pushed frame as soon as it arrives instead of holding
        // it to its timestamp, so the canvas follows the pushes.
        obs_source_set_async_unbuffered(source, true);
        // The scene item's position is the top-left corner of the frame on the canvas; areaShows
        // is called with the same x and y.
        obs_sceneitem_t *item = obs_scene_add(engine.scene(), source);
        vec2 position;
        vec2_set(&position, x, y);
        obs_sceneitem_set_pos(item, &position);
        return source;
    }

    // Waits until the frame-sized area at (x, y) shows the colour (a small
    // inset keeps the edges' filtering out).
    bool areaShows(uint32_t x, uint32_t y, std::array<uint8_t, 3> colour,
                   ObsEngine::Picture *picture = nullptr)
    {
        // Keeps taking canvas pictures until the predicate holds or waitForPicture gives up. For a
        // frame at (16, 16), the checked square starts at (20, 20) and is 56 pixels on each side.
        auto shown = engine.waitForPicture([&](const ObsEngine::Picture &p) {
            return regionHasColour(p, x + 4, y + 4, kFrameSize - 8, kFrameSize - 8, colour,
                                   kTolerance);
        });
        // The matching picture is copied out only on success, so callers can check other areas of
        // that same picture.
        if (shown && picture)
            *picture = *shown;
        return shown.has_value();
    }

    ObsEngine engine;
};

// Builds one kFrameSize square frame of a single RGB colour in the given pixel format and pushes
// it as an asynchronous video frame.
void pushColour(obs_source_t *source, video_format format, std::array<uint8_t, 3> colour)
{
    SolidFrame frame(format, kFrameSize, kFrameSize, colour[0], colour[1], colour[2]);
    obs_source_output_video2(source, frame.frame());
}

} // namespace

// The module's interface answers without an engine running.
TEST(VXVideoInputModule, VersionAndDescription)
{
    std::string error;
    // Only the module's interface is queried; no engine is started. An empty result carries its
    // reason in error.
    const auto answers = ObsEngine::moduleInterface(kModule, &error);
    ASSERT_TRUE(answers) << error;
    EXPECT_EQ(answers->version, 0x1F010002u); // 31.1.2
    EXPECT_EQ(answers->description, "TAVRO STUDIO video source");
}

TEST_F(VXVideoInputEngine, LoadAndUnloadLinesAtInformationLevel)
{
    // SetUp loaded the modules, so exactly one load line must exist, and no unload line may appear
    // before shutdown.
    const auto loaded = engine.logLinesContaining("VXVideoInput av plugin loaded");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].text, kLoadLine);
    EXPECT_EQ(loaded[0].level, LOG_INFO);
    EXPECT_TRUE(engine.logLinesContaining("plugin unloaded").empty());

    // The module unloads only during shutdown, so the unload line is looked for after it.
    engine.shutdown();
    const auto unloaded = engine.logLinesContaining("plugin unloaded");
    ASSERT_EQ(unloaded.size(), 1u);
    EXPECT_EQ(unloaded[0].text, kUnloadLine);
    EXPECT_EQ(unloaded[0].level, LOG_INFO);
}

TEST_F(VXVideoInputEngine, RegistersAsynchronousInputThatIsNeverDuplicated)
{
    EXPECT_EQ(obs_get_source_output_flags(kSourceId), 0x87u);

    bool listedAsInput = false;
    const char *id = nullptr;
    // obs_enum_input_types returns false past the last type, which ends the loop. Ids are compared
    // by content, not by pointer.
    for (size_t i = 0; obs_enum_input_types(i, &id); ++i)
        listedAsInput = listedAsInput || std::string(id) == kSourceId;
    EXPECT_TRUE(listedAsInput);

    OBSSourceAutoRelease source = obs_source_create(kSourceId, "vxcam-0", nullptr, nullptr);
    ASSERT_TRUE(source);
    // Duplicating is expected to hand back the very same source rather than a new one.
    OBSSourceAutoRelease copy = obs_source_duplicate(source, "vxcam-copy", false);
    EXPECT_EQ(copy.Get(), source.Get());
}

TEST_F(VXVideoInputEngine, DisplayNameIsTheSameInEveryLanguageWithoutLocaleFiles)
{
    // Both locales must give the same name, so the display name does not depend on the locale that
    // is set.
    for (const char *locale : {"en-US", "zh-CN"}) {
        SCOPED_TRACE(locale);
        obs_set_locale(locale);
        EXPECT_STREQ(obs_source_get_display_name(kSourceId), "TavroVideoInput");
    }
}

TEST_F(VXVideoInputEngine, SourceWithoutSettingsStaysBlankUntilTheFirstFrame)
{
    OBSSourceAutoRelease source = addCameraSource("vxcam-blank", 16, 16);
    ASSERT_TRUE(source);

    // Waiting for five pictures gives a source that draws before its first frame time to show. The
    // whole canvas must still be exact black.
    const auto before = engine.waitForPictures(5);
    ASSERT_TRUE(before);
    EXPECT_TRUE(regionHasColour(*before, 0, 0, before->width, before->height, kBlack, 0));

    pushColour(source, VIDEO_FORMAT_BGRA, {200, 60, 30});
    EXPECT_TRUE(areaShows(16, 16, {200, 60, 30}));
}

TEST_F(VXVideoInputEngine, PushedFormatsAppearInTheirColour)
{
    OBSSourceAutoRelease source = addCameraSource("vxcam-formats", 16, 16);
    ASSERT_TRUE(source);

    // I420 appears twice, so the format switches back after NV12 and BGRA on the same source. The
    // last case is an equal-channel grey.
    const struct
    {
        video_format format;
        std::array<uint8_t, 3> colour;
    } cases[] = {
        {VIDEO_FORMAT_I420, {200, 60, 30}},
        {VIDEO_FORMAT_NV12, {40, 180, 90}},
        {VIDEO_FORMAT_BGRA, {30, 70, 220}},
        {VIDEO_FORMAT_I420, {128, 128, 128}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(get_video_format_name(c.format));
        pushColour(source, c.format, c.colour);
        ObsEngine::Picture picture;
        EXPECT_TRUE(areaShows(16, 16, c.colour, &picture));
        // Nothing spills outside the frame.
        EXPECT_TRUE(regionHasColour(picture, 100, 100, 200, 70, kBlack, 0));
    }
}

TEST_F(VXVideoInputEngine, NullFrameBlanksTheSourceUntilTheNextFrame)
{
    OBSSourceAutoRelease source = addCameraSource("vxcam-stop", 16, 16);
    ASSERT_TRUE(source);

    pushColour(source, VIDEO_FORMAT_NV12, {40, 180, 90});
    ASSERT_TRUE(areaShows(16, 16, {40, 180, 90}));

    // A null frame clears the source's current frame, so its area falls back to the canvas black.
    obs_source_output_video2(source, nullptr);
    EXPECT_TRUE(areaShows(16, 16, kBlack));

    // A frame pushed after the null one must show again, so clearing does not stop the source.
    pushColour(source, VIDEO_FORMAT_I420, {200, 60, 30});
    EXPECT_TRUE(areaShows(16, 16, {200, 60, 30}));
}

TEST_F(VXVideoInputEngine, TwoSourcesStayIndependent)
{
    OBSSourceAutoRelease left = addCameraSource("vxcam-left", 16, 16);
    OBSSourceAutoRelease right = addCameraSource("vxcam-right", 176, 16);
    ASSERT_TRUE(left);
    ASSERT_TRUE(right);

    ObsEngine::Picture picture;
    pushColour(left, VIDEO_FORMAT_I420, {200, 60, 30});
    ASSERT_TRUE(areaShows(16, 16, {200, 60, 30}, &picture));
    // The right source has had no frame yet, so its whole area stays exactly black.
    EXPECT_TRUE(regionHasColour(picture, 176, 16, kFrameSize, kFrameSize, kBlack, 0));

    pushColour(right, VIDEO_FORMAT_I420, {30, 70, 220});
    ASSERT_TRUE(areaShows(176, 16, {30, 70, 220}, &picture));
    // The left source keeps its colour after the right one receives a frame.
    EXPECT_TRUE(regionHasColour(picture, 20, 20, kFrameSize - 8, kFrameSize - 8, {200, 60, 30},
                                kTolerance));

    // Clearing the left source must leave the right one's last frame on the canvas.
    obs_source_output_video2(left, nullptr);
    ASSERT_TRUE(areaShows(16, 16, kBlack, &picture));
    EXPECT_TRUE(regionHasColour(picture, 180, 20, kFrameSize - 8, kFrameSize - 8, {30, 70, 220},
                                kTolerance));
}
