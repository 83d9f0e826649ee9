// The latency frame tap on a real vx_video_input source: frames pushed at
// known pts, read back from the canvas, and the history and tracker marks
// they leave.

#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/obs_core/ObsFrameTapFilter.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "support/LogCapture.h"
#include "support/ObsEngine.h"

#include <obs.hpp>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using tavro::test::LogCapture;
using tavro::test::ObsEngine;
using tavro::test::regionHasColour;
using tavro::test::SolidFrame;

// Stage index under which the tests read the tap's marks back from the LatencyTracker, through
// lastKey and markCount.
constexpr int kTapStage = 7;
// Side of each pushed frame in pixels; show() checks only the inner 56 by 56 square from (4, 4),
// leaving a 4-pixel border out of the colour check.
constexpr uint32_t kFrameSize = 64;
// Pts below are in milliseconds and obs frame timestamps in nanoseconds; e.g. pts
// 1'700'000'000'100 is pushed as 1'700'000'000'100'000'000 ns, and the tests expect the tap to
// record the millisecond value again.
constexpr std::uint64_t kNsPerMs = 1'000'000;

class FrameTap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        // What an earlier engine of the process left: its filter type, the
        // entry history and the tracker's window.
        ObsFrameTap::resetForTests();
        resetCanvasPtsStateForTests();
        LatencyTracker::getInstance().takeStageStats();
        std::string error;
        ASSERT_TRUE(engine.start(&error)) << error;
        ASSERT_TRUE(engine.loadModules(&error)) << error;
        // The source name shows up in the tap's attach log line, which the first test counts.
        source = obs_source_create("vx_video_input", "vxcam-net", nullptr, nullptr);
        ASSERT_TRUE(source);
        // Unbuffered async output shows each pushed frame at once instead of scheduling it by its
        // timestamp, so pts of 0 or far in the future still reach the canvas.
        obs_source_set_async_unbuffered(source, true);
        obs_scene_add(engine.scene(), source);
        // Enabled after the reset above, so every mark a test counts comes from its own frames.
        LatencyTracker::getInstance().setEnabled(true);
    }

    // Pushes one frame of the colour stamped `timestampNs` and waits until
    // the canvas shows it.
    bool show(std::array<uint8_t, 3> colour, std::uint64_t timestampNs)
    {
        SolidFrame solid(VIDEO_FORMAT_I420, kFrameSize, kFrameSize, colour[0], colour[1], colour[2]);
        // A copy of the frame header, so only the copy's timestamp changes; its planes still
        // belong to `solid`, which lives until this call returns.
        obs_source_frame2 frame = *solid.frame();
        frame.timestamp = timestampNs;
        obs_source_output_video2(source, &frame);
        return engine
            .waitForPicture([&](const ObsEngine::Picture &picture) {
                return regionHasColour(picture, 4, 4, kFrameSize - 8, kFrameSize - 8, colour, 3);
            })
            .has_value();
    }

    // The pts of the newest `count` history entries, oldest first.
    static std::vector<std::int64_t> newestEntries(int count)
    {
        std::vector<std::int64_t> pts(std::size_t(count), 0);
        // Read as the slot of the newest entry; the loop walks backwards from it and fills the
        // vector from the end, so the result comes out oldest first.
        std::uint32_t slot = obsFrameEntryIndex.load();
        for (int i = count - 1; i >= 0; --i) {
            // A zero wall time would mean the slot was never written by the tap.
            EXPECT_GT(obsFrameEntries[slot].wallMs.load(), 0);
            pts[std::size_t(i)] = obsFrameEntries[slot].ptsMs.load();
            // Steps back one slot with wrap-around; adding kObsFrameEntryCount - 1 avoids an
            // unsigned underflow, e.g. slot 0 becomes kObsFrameEntryCount - 1.
            slot = (slot + kObsFrameEntryCount - 1) % kObsFrameEntryCount;
        }
        return pts;
    }

    ObsEngine engine;
    OBSSourceAutoRelease source;
    LogCapture log;
};

TEST_F(FrameTap, AttachingTwiceLeavesOneTapAndTheTypeRegistersAtTheFirstAttach)
{
    // The filter type is not known before any attach, and an attach to a null source does not
    // register it.
    EXPECT_EQ(obs_source_get_display_name("vx_frame_tap"), nullptr);
    ObsFrameTap::attachTo(nullptr);
    EXPECT_EQ(obs_source_get_display_name("vx_frame_tap"), nullptr);

    ObsFrameTap::attachTo(source);
    // A second attach to the same source adds no second filter.
    ObsFrameTap::attachTo(source);
    EXPECT_EQ(obs_source_filter_count(source), 1u);
    EXPECT_STREQ(obs_source_get_display_name("vx_frame_tap"), "VX Frame Tap (debug)");
    EXPECT_EQ(log.count(QtInfoMsg, "[FRAME-TAP] filter type registered: vx_frame_tap"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[FRAME-TAP] attached to source vxcam-net"), 1);

    OBSSourceAutoRelease other = obs_source_create("vx_video_input", "vxcam-other", nullptr, nullptr);
    // A tap on another source registers no second type: the registration line stays at one.
    ObsFrameTap::attachTo(other);
    EXPECT_EQ(obs_source_filter_count(other), 1u);
    EXPECT_EQ(log.count(QtInfoMsg, "[FRAME-TAP] filter type registered"), 1);
    EXPECT_TRUE(configureSourceTransfer(source, 16));
}

TEST_F(FrameTap, FramesPassUnchangedInOrderAndEachLeavesItsPts)
{
    ObsFrameTap::attachTo(source);
    // Roughly 33 ms apart, each frame in its own colour, so show() waits for that frame and not
    // for an earlier one.
    const std::int64_t pts[] = {1'700'000'000'100, 1'700'000'000'133, 1'700'000'000'166};
    const std::array<uint8_t, 3> colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(show(colours[i], std::uint64_t(pts[i]) * kNsPerMs)) << "frame " << i;
        EXPECT_EQ(lastObsFrameEntryPts.load(), pts[i]);
        EXPECT_EQ(LatencyTracker::getInstance().lastKey(kTapStage), pts[i]);
    }
    EXPECT_EQ(newestEntries(3), (std::vector<std::int64_t>{pts[0], pts[1], pts[2]}));
    EXPECT_EQ(LatencyTracker::getInstance().markCount(kTapStage), 3u);
}

// Timestamps under one millisecond, which come out as pts 0 once converted.
class FrameTapSmallTimestamp : public FrameTap, public ::testing::WithParamInterface<std::uint64_t>
{
};

TEST_P(FrameTapSmallTimestamp, RecordsPtsZeroAndTheTrackerIgnoresIt)
{
    ObsFrameTap::attachTo(source);
    // 999'999 ns divides to 0 ms, as 0 ns does.
    ASSERT_TRUE(show({255, 0, 0}, GetParam()));
    EXPECT_EQ(lastObsFrameEntryPts.load(), 0);
    EXPECT_EQ(newestEntries(1), std::vector<std::int64_t>{0});
    // The entry is still written with pts 0, but the tracker records no mark for it.
    EXPECT_EQ(LatencyTracker::getInstance().markCount(kTapStage), 0u);
}

// Both ends of the sub-millisecond range: zero and the largest value still below 1 ms.
INSTANTIATE_TEST_SUITE_P(, FrameTapSmallTimestamp, ::testing::Values(0u, 999'999u));

} // namespace
