#include "app/code/LifecycleSteps.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/av/VXFFmpegHelper.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using tavro::test::FakeClock;

namespace {

// Each test starts from the tracker's initial state (disabled, no marks, no
// decode time) and leaves no capture hook pointing at it.
class LatencyTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tracker.resetForTests();
        tracker.setEnabled(true);
    }
    void TearDown() override
    {
        lifecycle::detachLatencyProbes();
        tracker.resetForTests();
    }

    LatencyStageStats take(int stage) { return tracker.takeStageStats()[static_cast<std::size_t>(stage)]; }

    FakeClock clock;
    LatencyTracker &tracker = LatencyTracker::getInstance();
};

} // namespace

TEST_F(LatencyTrackerTest, IgnoresMarksWhileDisabledOrOutOfRange)
{
    struct Case
    {
        const char *what;
        bool enabled;
        int stage;
        std::int64_t key;
    };
    const std::int64_t key = clock.wallNow();
    const Case cases[] = {
        {"disabled", false, 0, key}, {"stage 13", true, 13, key}, {"stage -1", true, -1, key},
        {"key 0", true, 0, 0},       {"negative key", true, 0, -5},
    };
    for (const Case &c : cases) {
        tracker.setEnabled(c.enabled);
        tracker.mark(c.stage, c.key);
    }
    tracker.setEnabled(true);
    clock.advance(1000);
    for (const LatencyStageStats &stats : tracker.takeStageStats())
        EXPECT_EQ(stats, LatencyStageStats{stats.name}) << stats.name.toStdString();
    EXPECT_EQ(LatencyTracker::stageName(12), QString::fromUtf8("T8 上屏"));
    EXPECT_EQ(LatencyTracker::stageName(13), "?");
    EXPECT_EQ(LatencyTracker::stageName(-1), "?");
}

TEST_F(LatencyTrackerTest, OneMarkMakesAnActiveWindowWithoutIntervals)
{
    const std::int64_t key = clock.wallNow() - 30;
    tracker.mark(4, key);
    clock.advance(500);
    const LatencyStageStats stats = take(4);
    EXPECT_TRUE(stats.active);
    EXPECT_EQ(stats.frames, 1u);
    EXPECT_DOUBLE_EQ(stats.fps, 2.0);
    EXPECT_DOUBLE_EQ(stats.latMs, 30.0);
    EXPECT_DOUBLE_EQ(stats.segMs, 0.0); // stage 3 never saw the frame
    EXPECT_DOUBLE_EQ(stats.gapAvgMs, 0.0);
    EXPECT_DOUBLE_EQ(stats.gapMinMs, 0.0);
    EXPECT_DOUBLE_EQ(stats.gapMaxMs, 0.0);
}

TEST_F(LatencyTrackerTest, StageDurationComesFromThePreviousStagesRing)
{
    const std::int64_t t0 = clock.wallNow();
    // Two marks of one key at stage 0: the lower ring slot (the older, age
    // 10) is the one stage 1 measures from.
    tracker.mark(0, t0 - 10);
    clock.advance(4);
    tracker.mark(0, t0 - 10);
    clock.advance(6);
    tracker.mark(1, t0 - 10); // age 20, stage 0's first age 10
    // A key that stage 0 pushed out of its 64 slots counts as a frame only.
    const std::int64_t lost = t0 + 1;
    tracker.mark(0, lost);
    for (int i = 0; i < LatencyTracker::kRingSize; ++i)
        tracker.mark(0, t0 + 100 + i);
    tracker.mark(1, lost);
    // Stage 0 has no previous stage, even when stage 12 holds the key.
    tracker.mark(12, t0 + 500);
    clock.advance(10);
    tracker.mark(0, t0 + 500);

    clock.advance(1000);
    const auto stats = tracker.takeStageStats();
    EXPECT_EQ(stats[1].frames, 2u);
    EXPECT_DOUBLE_EQ(stats[1].segMs, 10.0);
    EXPECT_DOUBLE_EQ(stats[1].latMs, (20.0 + 9.0) / 2);
    EXPECT_DOUBLE_EQ(stats[0].segMs, 0.0);
}

TEST_F(LatencyTrackerTest, IntervalsIgnoreAStoredZeroMinimum)
{
    const std::int64_t key = clock.wallNow();
    tracker.mark(2, key);
    tracker.mark(2, key + 1); // 0 ms after the first
    clock.advance(5);
    tracker.mark(2, key + 2);
    clock.advance(3);
    tracker.mark(2, key + 3);
    clock.advance(100);
    const LatencyStageStats stats = take(2);
    EXPECT_EQ(stats.frames, 4u);
    EXPECT_DOUBLE_EQ(stats.gapMinMs, 3.0);
    EXPECT_DOUBLE_EQ(stats.gapMaxMs, 5.0);
    EXPECT_DOUBLE_EQ(stats.gapAvgMs, 8.0 / 3);
}

TEST_F(LatencyTrackerTest, AReadStartsNewWindowsButKeepsTheRings)
{
    const std::int64_t key = clock.wallNow();
    tracker.mark(6, key);
    clock.advance(20);
    EXPECT_TRUE(take(6).active);
    // Same millisecond: no time has passed in the new windows.
    for (const LatencyStageStats &stats : tracker.takeStageStats())
        EXPECT_FALSE(stats.active) << stats.name.toStdString();

    // The marks of the last window still serve the next one: stage 7 finds
    // the key at stage 6, stage 6's interval runs from its earlier mark.
    clock.advance(15);
    tracker.mark(7, key);
    tracker.mark(6, key + 1);
    clock.advance(5);
    const auto stats = tracker.takeStageStats();
    EXPECT_DOUBLE_EQ(stats[7].segMs, 35.0);
    EXPECT_EQ(stats[6].frames, 1u);
    EXPECT_DOUBLE_EQ(stats[6].gapAvgMs, 0.0); // one mark in the window
    EXPECT_DOUBLE_EQ(stats[6].fps, 1000.0 / 20);
    EXPECT_EQ(tracker.lastKey(6), key + 1);
}

TEST_F(LatencyTrackerTest, AudioWindowNeedsElapsedTimeAndMeasuresGapsFromTheSecondSample)
{
    const std::int64_t t0 = clock.wallNow();
    tracker.recordAudioSink(0, 5.0); // no production time: ignored
    tracker.recordAudioSink(t0 - 40, 20.0);
    EXPECT_FALSE(tracker.takeAudioSinkStats().valid); // no time has passed

    tracker.recordAudioSink(t0 - 40, 20.0);
    clock.advance(10);
    tracker.recordAudioSink(t0 - 20, 30.0);
    clock.advance(30);
    tracker.recordAudioSink(t0 + 10, 10.0);
    clock.advance(60);
    const LatencyAudioStats stats = tracker.takeAudioSinkStats();
    ASSERT_TRUE(stats.valid);
    EXPECT_DOUBLE_EQ(stats.samplesPerSec, 30.0);
    EXPECT_DOUBLE_EQ(stats.mixMs, (40.0 + 30.0 + 30.0) / 3);
    EXPECT_DOUBLE_EQ(stats.sinkMs, 20.0);
    EXPECT_DOUBLE_EQ(stats.totalMs, stats.mixMs + stats.sinkMs);
    EXPECT_DOUBLE_EQ(stats.gapAvgMs, 20.0);
    EXPECT_DOUBLE_EQ(stats.gapMaxMs, 30.0);

    tracker.setEnabled(false);
    tracker.recordAudioSink(t0, 1.0);
    clock.advance(10);
    EXPECT_FALSE(tracker.takeAudioSinkStats().valid);
}

TEST_F(LatencyTrackerTest, DropRateStartsAtZeroAndResetRestartsTheCount)
{
    tracker.setEnabled(false); // drops count regardless
    for (int i = 0; i < 3; ++i)
        tracker.countCaptureDrop();
    LatencyDropStats stats = tracker.takeCaptureDropStats();
    EXPECT_EQ(stats.perSecond, 0);
    EXPECT_EQ(stats.total, 3);

    tracker.countCaptureDrop();
    tracker.countCaptureDrop();
    clock.advance(500);
    stats = tracker.takeCaptureDropStats();
    EXPECT_EQ(stats.perSecond, 4);
    EXPECT_EQ(stats.total, 5);

    tracker.resetCaptureDrops();
    tracker.countCaptureDrop();
    clock.advance(1000);
    stats = tracker.takeCaptureDropStats();
    EXPECT_EQ(stats.perSecond, 1);
    EXPECT_EQ(stats.total, 1);
}

TEST_F(LatencyTrackerTest, CaptureHooksMarkTheFirstStagesAndStoreTheDecodeTime)
{
    EXPECT_DOUBLE_EQ(tracker.decodeMs(), -1.0);
    tracker.installHooks();
    ::reportDecodeTime(2500);
    EXPECT_DOUBLE_EQ(tracker.decodeMs(), 2.5);

    const std::int64_t key = clock.wallNow();
    ::reportLatencyStage(2, key);
    ::reportLatencyStage(0, key);
    ::reportLatencyStage(1, key);
    ::reportLatencyStage(7, key + 1);
    EXPECT_EQ(tracker.markCount(0), 1u);
    EXPECT_EQ(tracker.markCount(1), 1u);
    EXPECT_EQ(tracker.markCount(2), 2u);
    EXPECT_EQ(tracker.lastKey(2), key + 1);
    EXPECT_EQ(tracker.markCount(3), 0u);
}

TEST_F(LatencyTrackerTest, TheClosingStepSwitchesOffMarksAndHooks)
{
    tracker.installHooks();
    lifecycle::detachLatencyProbes();
    EXPECT_FALSE(tracker.isEnabled());
    const std::int64_t key = clock.wallNow();
    tracker.mark(5, key);
    EXPECT_EQ(tracker.markCount(5), 0u);

    // Even switched on again, the capture framework no longer reaches it.
    tracker.setEnabled(true);
    ::reportLatencyStage(2, key);
    ::reportDecodeTime(1000);
    EXPECT_EQ(tracker.markCount(0), 0u);
    EXPECT_DOUBLE_EQ(tracker.decodeMs(), -1.0);
}

TEST_F(LatencyTrackerTest, ConcurrentMarksAddUpWhileTheGuiThreadReads)
{
    constexpr int kThreads = 8;
    constexpr int kFrames = 2000;
    // A first read opens every stage's window, so each later read, one
    // millisecond on, counts every mark made since the one before.
    tracker.takeStageStats();
    std::array<std::uint64_t, LatencyTracker::kStageCount> counted{};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFrames; ++i) {
                const std::int64_t key = 1'000'000'000'000 + std::int64_t(t) * 1'000'000 + i;
                for (int stage = 0; stage < LatencyTracker::kStageCount; ++stage)
                    tracker.mark(stage, key);
            }
            running.fetch_sub(1);
        });
    }
    const auto collect = [&] {
        clock.advance(1);
        const auto stats = tracker.takeStageStats();
        for (std::size_t s = 0; s < stats.size(); ++s)
            counted[s] += stats[s].frames;
    };
    while (running.load() > 0) {
        collect();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (std::thread &thread : threads)
        thread.join();
    collect();
    for (std::size_t s = 0; s < counted.size(); ++s)
        EXPECT_EQ(counted[s], std::uint64_t(kThreads) * kFrames) << "stage " << s;
}
