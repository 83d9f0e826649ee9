/*
 * Drives the shared LatencyStatusVM with a FakeClock, so each refresh covers a window of known
 * length. A refresh reads the LatencyTracker's stage, audio-sink and capture-drop figures and the
 * lowest-numbered ObsInjectPacer channel. It publishes them as properties and logs [AV-SYNC],
 * [CAP-DROP] and [PACER] lines, which LogCapture counts. Tests that register pacer channels
 * unregister them before they end.
 */
#include "app/code/obs_core/ObsInjectPacer.h"
#include "app/code/view_model/LatencyStatus/LatencyStatusVM.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

using tavro::test::FakeClock;
using tavro::test::LogCapture;

namespace {

class LatencyStatusVMTest : public ::testing::Test
{
protected:
    // The tracker ignores marks while it is disabled, so each test switches it on.
    void SetUp() override { tracker.setEnabled(true); }

    // A frame reaching the screen `ageMs` after capture, and an audio sample
    // of `audioMs` in all (20 ms of it queued), then a second on.
    void oneSecondOf(double ageMs, double audioMs)
    {
        // The audio production time is set audioMs - 20 before now, and the 20 ms sink delay
        // brings the total to audioMs. For example, audioMs 100 gives mix 80 and sink 20, as in
        // the logged line below.
        const std::int64_t now = clock.wallNow();
        tracker.mark(12, now - static_cast<std::int64_t>(ageMs));
        tracker.recordAudioSink(now - static_cast<std::int64_t>(audioMs - 20), 20.0);
        // Each refresh needs elapsed time in its window. Otherwise no stage counts as active.
        clock.advance(1000);
    }

    FakeClock clock;
    LogCapture log;
    LatencyTracker &tracker = LatencyTracker::getInstance();
    LatencyStatusVM *vm = LatencyStatusVM::getInstance();
};

} // namespace

TEST_F(LatencyStatusVMTest, StartsWithNothingKnown)
{
    // The value -1 means nothing has been measured yet.
    EXPECT_EQ(vm->pacerDepth(), -1);
    EXPECT_DOUBLE_EQ(vm->audioTotalMs(), -1.0);
    EXPECT_DOUBLE_EQ(vm->gpuLatencyMs(), -1.0);
    EXPECT_FALSE(vm->note().isEmpty());
    clock.advance(1000);
    vm->refresh();
    // There is one row per tracker stage, and each row is a map with at least a name and an active
    // flag.
    ASSERT_EQ(vm->rows().size(), LatencyTracker::kStageCount);
    const QVariantMap first = vm->rows().front().toMap();
    EXPECT_EQ(first.value("name").toString(), LatencyTracker::stageName(0));
    EXPECT_FALSE(first.value("active").toBool());
    EXPECT_EQ(vm->pacerDepth(), -1); // no channel
    EXPECT_DOUBLE_EQ(vm->endToEndMs(), 0.0);
    EXPECT_FALSE(vm->avSkewValid());
    EXPECT_DOUBLE_EQ(vm->decodeMs(), -1.0);
    EXPECT_DOUBLE_EQ(vm->obsTickFps(), 0.0); // no engine running
    // With no pacer channel registered, no [PACER] line is logged.
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER]"), 0);
}

TEST_F(LatencyStatusVMTest, SkewIsLoggedAtFortyFiveLateOrNinetyEarly)
{
    struct Case
    {
        double videoMs, audioMs;
        bool logged;
    };
    // Skew is video minus audio: 50, 45, -60, -90, -95 and 44. Only 45 or more, or -90 or less, is
    // logged, so both limits are inclusive.
    const Case cases[] = {{150, 100, true}, {145, 100, true}, {40, 100, false}, {10, 100, true}, {5, 100, true},
                          {144, 100, false}};
    // This first refresh starts the windows that the one-second steps then fill.
    vm->refresh();
    for (const Case &c : cases) {
        const int before = log.count(QtInfoMsg, "[AV-SYNC]");
        oneSecondOf(c.videoMs, c.audioMs);
        vm->refresh();
        ASSERT_TRUE(vm->avSkewValid());
        EXPECT_DOUBLE_EQ(vm->endToEndMs(), c.videoMs);
        EXPECT_DOUBLE_EQ(vm->audioTotalMs(), c.audioMs);
        EXPECT_DOUBLE_EQ(vm->avSkewMs(), c.videoMs - c.audioMs);
        EXPECT_EQ(log.count(QtInfoMsg, "[AV-SYNC]") - before, c.logged ? 1 : 0) << "skew " << c.videoMs - c.audioMs;
    }
    EXPECT_EQ(log.count(QtInfoMsg, "[AV-SYNC] video=150.0ms audio=100.0ms (mix=80.0 sink=20.0) skew=50.0ms"), 1);

    // Only the picture at the screen: no skew.
    tracker.mark(12, clock.wallNow() - 30);
    // This second has no audio sample, so the skew is invalid, reset to 0, and audio returns to
    // -1.
    clock.advance(1000);
    vm->refresh();
    EXPECT_FALSE(vm->avSkewValid());
    EXPECT_DOUBLE_EQ(vm->avSkewMs(), 0.0);
    EXPECT_DOUBLE_EQ(vm->audioTotalMs(), -1.0);
    EXPECT_DOUBLE_EQ(vm->endToEndMs(), 30.0);
}

TEST_F(LatencyStatusVMTest, DropsAreLoggedOnlyWithARateAndResetClearsTheTotals)
{
    vm->refresh();
    tracker.countCaptureDrop();
    tracker.countCaptureDrop();
    clock.advance(1000);
    vm->refresh();
    // Two drops in one second give 2/s and one warning. The next second gives 0/s and no further
    // warning.
    EXPECT_EQ(vm->captureDropPerSec(), 2);
    EXPECT_EQ(vm->captureDropTotal(), 2);
    EXPECT_EQ(log.count(QtWarningMsg, "[CAP-DROP] 2/s"), 1);
    clock.advance(1000);
    vm->refresh();
    EXPECT_EQ(vm->captureDropPerSec(), 0);
    EXPECT_EQ(log.count(QtWarningMsg, "[CAP-DROP]"), 1);

    QSignalSpy totals(vm, &LatencyStatusVM::captureDropTotalChanged);
    // Resetting the pacer totals also clears the tracker's drop total. The property's signal fires
    // once.
    vm->resetPacerTotals();
    EXPECT_EQ(vm->captureDropTotal(), 0);
    EXPECT_EQ(totals.count(), 1);
    EXPECT_EQ(tracker.takeCaptureDropStats().total, 0);
}

TEST_F(LatencyStatusVMTest, ReadsTheFirstPacerChannelAndEmitsOnlyOnChange)
{
    ObsInjectPacer &pacer = ObsInjectPacer::getInstance();
    // Channel 7 is registered before 4. The figures come from the lower channel, as the next test
    // shows.
    pacer.registerChannel(7, [](AVFrame *) {});
    pacer.registerChannel(4, [](AVFrame *) {});
    vm->refresh();
    EXPECT_EQ(vm->pacerDepth(), 0);
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER] feedMs=0.0 depth=0 underrun/s=0 overrun/s=0 totalUnderrun=0 totalOverrun=0"),
              1);

    // The same figures again: the rows are equal element by element.
    QSignalSpy rows(vm, &LatencyStatusVM::rowsChanged);
    QSignalSpy depth(vm, &LatencyStatusVM::pacerDepthChanged);
    // A refresh with unchanged figures emits neither rowsChanged nor pacerDepthChanged.
    vm->refresh();
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(depth.count(), 0);
    // A mark at stage 3 makes that row active, which changes the rows and emits one signal.
    tracker.mark(3, clock.wallNow());
    clock.advance(1000);
    vm->refresh();
    EXPECT_EQ(rows.count(), 1);
    EXPECT_TRUE(vm->rows().at(3).toMap().value("active").toBool());
    // Unregistering leaves the shared pacer with no channels for the tests that follow.
    pacer.unregisterChannel(7);
    pacer.unregisterChannel(4);
}

TEST_F(LatencyStatusVMTest, OnlyTheFirstValidChannelsWindowIsRestarted)
{
    ObsInjectPacer &pacer = ObsInjectPacer::getInstance();
    for (const std::uint32_t cam : {9u, 5u})
        pacer.registerChannel(cam, [](AVFrame *) {});
    // Both windows open now.
    pacer.channelStats(5);
    pacer.channelStats(9);

    // Twelve frames into a queue of two: ten overruns on each channel.
    AVFrame *frame = av_frame_alloc();
    frame->width = 16;
    frame->height = 16;
    frame->format = AV_PIX_FMT_YUV420P;
    // The buffer is allocated once, and the same frame is submitted to both channels twelve times
    // each.
    ASSERT_EQ(av_frame_get_buffer(frame, 32), 0);
    for (int i = 0; i < 12; ++i) {
        pacer.submitFrame(5, frame);
        pacer.submitFrame(9, frame);
    }
    av_frame_free(&frame);
    clock.advance(1000);

    vm->refresh();
    // The refresh read channel 5, the lower number, and found ten overruns in one second. The
    // running total is also ten.
    EXPECT_EQ(vm->pacerOverrun(), 10);
    EXPECT_EQ(vm->pacerOverrunTotal(), 10);
    EXPECT_EQ(vm->pacerDepth(), 2);
    EXPECT_EQ(
        log.count(QtInfoMsg, "[PACER] feedMs=0.0 depth=2 underrun/s=0 overrun/s=10 totalUnderrun=0 totalOverrun=10"),
        1);
    // The lower camera's window was read and restarted; the other one still
    // holds its ten overruns, now over two seconds.
    clock.advance(1000);
    EXPECT_EQ(pacer.channelStats(5).overrunPerSec, 0);
    EXPECT_EQ(pacer.channelStats(9).overrunPerSec, 5);
    pacer.unregisterChannel(5);
    pacer.unregisterChannel(9);
}
