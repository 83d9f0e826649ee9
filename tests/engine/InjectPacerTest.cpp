// The frame-injection pacer driven by hand (graphics ticks called by the
// test, the fake clock), and once by the real engine's graphics tick.

#include "InjectPacerTestAccess.h"

#include "app/code/obs_core/obs_compat.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/ObsEngine.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Access = ObsInjectPacerTestAccess;
using tavro::test::FakeClock;
using tavro::test::LogCapture;

// The camera id shows in the pacer's log lines as "cam= 3".
constexpr std::uint32_t kCam = 3;

// A writable frame whose pixels all hold `fill`, with the pts.
struct TestFrame
{
    TestFrame(int width, int height, AVPixelFormat format = AV_PIX_FMT_YUV420P)
    {
        frame = av_frame_alloc();
        frame->width = width;
        frame->height = height;
        frame->format = format;
        // EXPECT rather than ASSERT, since the ASSERT macros can only be used in functions that
        // return void.
        EXPECT_EQ(av_frame_get_buffer(frame, 32), 0);
    }
    ~TestFrame() { av_frame_free(&frame); }
    TestFrame(const TestFrame &) = delete;
    TestFrame &operator=(const TestFrame &) = delete;

    // Reused between submits as a camera thread reuses its work frame.
    const AVFrame *with(std::int64_t pts, std::uint8_t fill)
    {
        frame->pts = pts;
        // Fills every referenced buffer whole, padding included, so data[0][0] reads back as
        // `fill` and stale bytes of an earlier call cannot remain.
        for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
            memset(frame->buf[plane]->data, fill, frame->buf[plane]->size);
        return frame;
    }

    AVFrame *frame = nullptr;
};

struct Delivery
{
    std::int64_t pts;
    std::uint8_t firstPixel;
    int width;
};

// Records what a channel's sink is handed, on any thread.
class Deliveries
{
public:
    ObsInjectPacer::Sink sink()
    {
        // Records pts, the first luma byte and the width under the lock, since the pacer may call
        // the sink on its own thread, as it does in the engine test.
        return [this](AVFrame *frame) {
            std::lock_guard lock(mutex_);
            list_.push_back({frame->pts, frame->data[0][0], frame->width});
        };
    }
    std::vector<std::int64_t> pts() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::int64_t> result;
        for (const Delivery &delivery : list_)
            result.push_back(delivery.pts);
        return result;
    }
    std::vector<Delivery> all() const
    {
        std::lock_guard lock(mutex_);
        return list_;
    }

private:
    // Mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<Delivery> list_;
};

class InjectPacer : public ::testing::Test
{
protected:
    // The pacer is a process-wide singleton; resetting it both before and after each test keeps
    // channels, rings and totals from passing to the next test.
    InjectPacer() { Access::reset(pacer); }
    ~InjectPacer() override { Access::reset(pacer); }

    ObsInjectPacer &pacer = ObsInjectPacer::getInstance();
    // The pacer's intervals and per-second rates follow this clock, which the tests advance by
    // hand in milliseconds.
    FakeClock clock;
    LogCapture log;
    Deliveries delivered;

    // Calls the pacer's tick directly, in place of the engine's graphics tick.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            Access::tick(pacer);
    }
};

TEST_F(InjectPacer, ThreeSubmitsBetweenTwoTicksDropTheOldestAndDeliverInOrder)
{
    pacer.registerChannel(kCam, delivered.sink());
    TestFrame camera(64, 36);
    pacer.submitFrame(kCam, camera.with(1, 0x11));
    pacer.submitFrame(kCam, camera.with(2, 0x22));
    // With at most two frames waiting, this third submit pushes out pts 1 and counts one overrun.
    pacer.submitFrame(kCam, camera.with(3, 0x33));
    // The camera thread reuses its frame at once: what waits is the pacer's copy.
    camera.with(4, 0x44);

    ObsInjectPacer::ChannelStats stats = pacer.channelStats(kCam);
    EXPECT_TRUE(stats.valid);
    EXPECT_EQ(stats.depth, 2);
    EXPECT_EQ(stats.overrunTotal, 1u);

    tick();
    tick();
    // Ticks one and two deliver pts 2 and 3; the third finds the queue empty and counts an
    // underrun.
    tick();
    const std::vector<Delivery> all = delivered.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].pts, 2);
    // 0x22 rather than 0x44 shows the pacer delivered its own copy taken at submit time.
    EXPECT_EQ(all[0].firstPixel, 0x22);
    EXPECT_EQ(all[1].pts, 3);
    EXPECT_EQ(all[1].firstPixel, 0x33);
    stats = pacer.channelStats(kCam);
    EXPECT_EQ(stats.depth, 0);
    EXPECT_EQ(stats.underrunTotal, 1u);
    // The global injected-frame counter moves only on deliveries, not on the dropped frame.
    EXPECT_EQ(injectedFrameCount.load(), 2);
}

TEST_F(InjectPacer, CameraFasterThanTheEngineKeepsAtMostTwoWaiting)
{
    pacer.registerChannel(kCam, delivered.sink());
    TestFrame camera(32, 32);
    std::int64_t pts = 0;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 3; ++i) {
            pacer.submitFrame(kCam, camera.with(++pts, 0));
            EXPECT_LE(pacer.channelStats(kCam).depth, 2);
        }
        tick();
    }
    // Each tick delivers the older of the two newest frames of its round.
    std::vector<std::int64_t> expected;
    // Trace: round 0 submits 1, 2, 3 and keeps 2, 3, and the tick takes 2; round 1 finds 3
    // waiting, submits 4, 5, 6 and keeps 5, 6, and the tick takes 5, so round r delivers 3r + 2.
    for (int round = 0; round < 10; ++round)
        expected.push_back(round * 3 + 2);
    EXPECT_EQ(delivered.pts(), expected);
    // One frame stays waiting after every tick: the first round drops one,
    // every later round two.
    EXPECT_EQ(pacer.channelStats(kCam).overrunTotal, 1u + 9u * 2u);
}

TEST_F(InjectPacer, IntervalsUnderrunsAndRatesOfAWindow)
{
    pacer.registerChannel(kCam, delivered.sink());
    TestFrame camera(32, 32);

    // Before the first tick the window has not started: no rates.
    EXPECT_EQ(pacer.channelStats(kCam).underrunPerSec, 0);

    pacer.submitFrame(kCam, camera.with(1, 0));
    tick(); // window starts, first delivery: no interval
    // A single delivery gives no interval yet, so feedMs stays 0.
    EXPECT_EQ(pacer.channelStats(kCam).feedMs, 0.0);

    clock.advance(100);
    tick(); // underrun
    clock.advance(100);
    tick(); // underrun
    pacer.submitFrame(kCam, camera.with(2, 0));
    clock.advance(100);
    tick(); // delivery 300 ms after the first, across the empty ticks
    clock.advance(200);

    ObsInjectPacer::ChannelStats stats = pacer.channelStats(kCam);
    // From the first delivery at t = 0 to the second at t = 300, across the two empty ticks.
    EXPECT_DOUBLE_EQ(stats.feedMs, 300.0);
    EXPECT_EQ(stats.underrunTotal, 2u);
    // Two underruns in the 500 ms since the previous read.
    EXPECT_EQ(stats.underrunPerSec, 4);

    // Totals reset; the window's counters and rates do not.
    tick();
    clock.advance(250);
    pacer.resetTotals();
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER] totals reset by user"), 1);
    stats = pacer.channelStats(kCam);
    EXPECT_EQ(stats.underrunTotal, 0u);
    // One underrun, the tick at t = 500, over the 250 ms since the read at t = 500 is again 4 per
    // second, even though the total was reset.
    EXPECT_EQ(stats.underrunPerSec, 4);
    // A second read within the same millisecond covers no time.
    stats = pacer.channelStats(kCam);
    EXPECT_EQ(stats.underrunPerSec, 0);
    EXPECT_EQ(stats.feedMs, 0.0);
}

struct GeometryChange
{
    const char *name;
    int width;
    int height;
    AVPixelFormat format;
};

// Lets gtest print each parameter by its name.
void PrintTo(const GeometryChange &change, std::ostream *out)
{
    *out << change.name;
}

class InjectPacerRing : public InjectPacer, public ::testing::WithParamInterface<GeometryChange>
{
};

TEST_P(InjectPacerRing, ChangeRebuildsTheRingAndDiscardsWaitingFramesUncounted)
{
    pacer.registerChannel(kCam, delivered.sink());
    TestFrame first(64, 36);
    pacer.submitFrame(kCam, first.with(1, 0));
    pacer.submitFrame(kCam, first.with(2, 0));
    // The first submit builds the ring; the second, of the same geometry, reuses it.
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER] ring (re)built, cam="), 1);

    TestFrame changed(GetParam().width, GetParam().height, GetParam().format);
    // A new size or pixel format rebuilds the ring; frames 1 and 2, still waiting, are thrown away
    // without counting as overruns.
    pacer.submitFrame(kCam, changed.with(3, 0));
    pacer.submitFrame(kCam, changed.with(4, 0));
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER] ring (re)built, cam="), 2);
    EXPECT_EQ(Access::ringFrames(pacer, kCam), std::size_t(ObsInjectPacer::ringSize));

    const ObsInjectPacer::ChannelStats stats = pacer.channelStats(kCam);
    // Only frames 3 and 4 wait, so the depth is 2 and the overrun total stays 0.
    EXPECT_EQ(stats.depth, 2);
    EXPECT_EQ(stats.overrunTotal, 0u);
    tick();
    ASSERT_EQ(delivered.all().size(), 1u);
    EXPECT_EQ(delivered.all()[0].pts, 3);
    EXPECT_EQ(delivered.all()[0].width, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(, InjectPacerRing,
                         ::testing::Values(GeometryChange{"Size", 32, 32, AV_PIX_FMT_YUV420P},
                                           GeometryChange{"Format", 64, 36, AV_PIX_FMT_NV12}),
                         [](const auto &info) { return std::string(info.param.name); });

// The visible bytes of an I420 picture, row after row, plane after plane.
std::vector<std::uint8_t> visibleBytes(const AVFrame *frame)
{
    std::vector<std::uint8_t> bytes;
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes are half size, rounded up: e.g. a width of 1950 gives 975 chroma columns.
        const int rows = plane ? (frame->height + 1) / 2 : frame->height;
        const int columns = plane ? (frame->width + 1) / 2 : frame->width;
        for (int row = 0; row < rows; ++row) {
            // Each row starts a linesize apart, so the padding after the visible columns is
            // skipped.
            const std::uint8_t *line = frame->data[plane] + std::ptrdiff_t(row) * frame->linesize[plane];
            bytes.insert(bytes.end(), line, line + columns);
        }
    }
    return bytes;
}

// The sink gets the submitted picture byte for byte, whether the pacer
// writes its ring past the caches or through them, from a camera frame
// whose rows are padded otherwise than the ring's.
TEST_F(InjectPacer, EachWayOfCopyingHandsOnThePictureWhole)
{
    AVFrame *camera = av_frame_alloc();
    // 1950 is no multiple of the 64-byte alignment, so the rows carry padding (the sink below
    // checks that its chroma linesize differs).
    camera->width = 1950;
    camera->height = 1080;
    camera->format = AV_PIX_FMT_YUV420P;
    ASSERT_EQ(av_frame_get_buffer(camera, 64), 0);
    const auto release = qScopeGuard([&] { av_frame_free(&camera); });
    std::uint32_t state = 12345;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? camera->height / 2 : camera->height;
        for (int i = 0; i < rows * camera->linesize[plane]; ++i) {
            // A linear congruential step, taking the high byte, gives fixed pseudo-random bytes in
            // every row and its padding, so a misplaced row shows up as a mismatch.
            state = state * 1664525u + 1013904223u;
            camera->data[plane][i] = std::uint8_t(state >> 24);
        }
    }
    const std::vector<std::uint8_t> expected = visibleBytes(camera);
    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed copies" : "copies through the caches");
        // Reset between the two modes, so each run builds its ring again with the mode it is set
        // to.
        Access::reset(pacer);
        Access::setStreamedCopies(pacer, streamed);
        std::vector<std::vector<std::uint8_t>> seen;
        pacer.registerChannel(kCam, [&](AVFrame *frame) {
            // The ring's chroma rows are padded differently from the camera frame's, so the copy
            // has to go row by row.
            EXPECT_NE(frame->linesize[1], camera->linesize[1]);
            seen.push_back(visibleBytes(frame));
        });
        pacer.submitFrame(kCam, camera);
        tick();
        ASSERT_EQ(seen.size(), 1u);
        // Compared with == inside EXPECT_TRUE, so a failure does not print the whole picture.
        EXPECT_TRUE(seen[0] == expected);
    }
}

TEST_F(InjectPacer, FailedRingAllocationQueuesNothingAndIsNotRetried)
{
    pacer.registerChannel(kCam, delivered.sink());
    // A header the allocator refuses (too large); its pixels are never read.
    std::uint8_t pixel = 0;
    AVFrame *huge = av_frame_alloc();
    huge->width = 1 << 20;
    huge->height = 1 << 20;
    huge->format = AV_PIX_FMT_YUV420P;
    huge->data[0] = &pixel;

    pacer.submitFrame(kCam, huge);
    pacer.submitFrame(kCam, huge);
    // The second submit of the same geometry makes no new attempt: one failure line only.
    EXPECT_EQ(log.count(QtCriticalMsg, "[PACER] alloc ring frame failed, cam="), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER] ring (re)built, cam="), 1);
    // Nothing was queued, so this tick counts an underrun and delivers nothing.
    tick();
    const ObsInjectPacer::ChannelStats stats = pacer.channelStats(kCam);
    EXPECT_EQ(stats.depth, 0);
    EXPECT_EQ(stats.overrunTotal, 0u);
    EXPECT_EQ(stats.underrunTotal, 1u);
    EXPECT_TRUE(delivered.all().empty());
    huge->data[0] = nullptr;
    av_frame_free(&huge);

    // Another geometry works again.
    TestFrame usable(32, 32);
    // A new geometry starts a new build, which succeeds.
    pacer.submitFrame(kCam, usable.with(7, 0));
    tick();
    EXPECT_EQ(delivered.pts(), std::vector<std::int64_t>{7});
}

TEST_F(InjectPacer, ReRegistrationReplacesOnlyTheSink)
{
    Deliveries second;
    pacer.registerChannel(kCam, delivered.sink());
    TestFrame camera(32, 32);
    pacer.submitFrame(kCam, camera.with(1, 0));
    pacer.submitFrame(kCam, camera.with(2, 0));
    pacer.submitFrame(kCam, camera.with(3, 0));
    // The tick delivers pts 2 (pts 1 was dropped) and leaves pts 3 waiting.
    tick();

    pacer.registerChannel(kCam, second.sink());
    // The same line is logged again on re-registration.
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER] channel registered, cam= 3 maxQueueDepth= 2 (缓冲存量 1 帧) ringSize= 4"), 2);
    // No engine runs here: nothing to hook into yet.
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER] tick hook installed"), 0);
    // Re-registering does not rebuild the ring, and the waiting frame and counters stay.
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER] ring (re)built"), 1);
    EXPECT_EQ(pacer.channelStats(kCam).overrunTotal, 1u);
    tick();
    EXPECT_EQ(delivered.pts(), std::vector<std::int64_t>{2});
    // The frame still waiting is handed to the new sink.
    EXPECT_EQ(second.pts(), std::vector<std::int64_t>{3});
}

TEST_F(InjectPacer, EmptySinkAndUnknownCamerasChangeNothing)
{
    // A registration with an empty sink is not kept: no channel and no log line.
    pacer.registerChannel(kCam, {});
    EXPECT_TRUE(pacer.channelIds().isEmpty());
    TestFrame camera(32, 32);
    pacer.submitFrame(kCam, camera.with(1, 0));
    // Submits and unregistrations for a camera with no channel do nothing and log nothing.
    pacer.unregisterChannel(kCam);
    const ObsInjectPacer::ChannelStats stats = pacer.channelStats(kCam);
    EXPECT_FALSE(stats.valid);
    EXPECT_EQ(stats.depth, 0);
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(InjectPacer, ChannelsAreServedInAscendingCameraOrderNetworkCamerasLast)
{
    std::vector<std::uint32_t> order;
    const auto sinkOf = [&order](std::uint32_t cam) {
        return [&order, cam](AVFrame *) { order.push_back(cam); };
    };
    // Served as an unsigned id, this one sorts after 1 and 2.
    const std::uint32_t network = 0x80000001u;
    // Registered in reverse to show the pacer sorts by id and not by arrival.
    for (std::uint32_t cam : {network, 2u, 1u})
        pacer.registerChannel(cam, sinkOf(cam));
    EXPECT_EQ(pacer.channelIds(), (QList<std::uint32_t>{1u, 2u, network}));

    TestFrame camera(32, 32);
    for (std::uint32_t cam : {network, 2u, 1u})
        pacer.submitFrame(cam, camera.with(1, 0));
    tick();
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1u, 2u, network}));

    pacer.unregisterChannel(2u);
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER] channel unregistered, cam= 2"), 1);
    EXPECT_EQ(pacer.channelIds(), (QList<std::uint32_t>{1u, network}));
}

TEST_F(InjectPacer, NoDeliveryAfterTeardownBegan)
{
    pacer.registerChannel(kCam, delivered.sink());
    TestFrame camera(32, 32);
    pacer.submitFrame(kCam, camera.with(1, 0));
    // After teardown the waiting frame is not delivered and the channel list is empty.
    Access::teardown(pacer);
    tick();
    EXPECT_TRUE(delivered.all().empty());
    EXPECT_TRUE(pacer.channelIds().isEmpty());
}

// The real engine's graphics tick: frames submitted from a camera thread
// reach the sink on the graphics thread, at most one per engine frame.
TEST(InjectPacerEngine, EngineTicksDeliverAtMostOneFramePerEngineFrame)
{
    TAVRO_SKIP_WITHOUT_ENGINE();
    Access::reset(ObsInjectPacer::getInstance());
    tavro::test::ObsEngine engine;
    // Resets again on every way out, so the engine run leaves no channel behind for later tests.
    auto leave = qScopeGuard([] { Access::reset(ObsInjectPacer::getInstance()); });
    std::string error;
    ASSERT_TRUE(engine.start(&error)) << error;

    std::atomic<int> ticks{0};
    std::atomic<std::thread::id> tickThread;
    struct TickCounter
    {
        std::atomic<int> *count;
        std::atomic<std::thread::id> *thread;
    } counter{&ticks, &tickThread};
    // Runs once per rendered engine frame, counting frames and noting the thread that renders.
    const auto countTick = [](void *param) {
        auto *c = static_cast<TickCounter *>(param);
        *c->thread = std::this_thread::get_id();
        ++*c->count;
    };
    obs_add_main_rendered_callback(countTick, &counter);

    std::mutex mutex;
    std::vector<std::int64_t> pts;
    std::vector<std::thread::id> threads;
    ObsInjectPacer &pacer = ObsInjectPacer::getInstance();
    LogCapture log;
    // A second channel still installs the tick hook only once.
    pacer.registerChannel(kCam + 1, [](AVFrame *) {});
    pacer.registerChannel(kCam, [&](AVFrame *frame) {
        std::lock_guard lock(mutex);
        pts.push_back(frame->pts);
        threads.push_back(std::this_thread::get_id());
    });
    EXPECT_EQ(log.count(QtInfoMsg, "[PACER] tick hook installed (driven by OBS graphics tick)"), 1);

    // Submits without pause: far faster than 30 engine frames a second.
    std::atomic<bool> stop{false};
    std::thread cameraThread([&] {
        TestFrame camera(64, 36);
        // Submits without pause, so overruns are expected.
        for (std::int64_t next = 1; !stop; ++next)
            pacer.submitFrame(kCam, camera.with(next, 0));
    });
    ASSERT_TRUE(engine.waitForPictures(10));
    stop = true;
    cameraThread.join();
    EXPECT_GT(pacer.channelStats(kCam).overrunTotal, 0u);
    pacer.unregisterChannel(kCam);
    // Every tick that delivered has been counted by now.
    obs_remove_main_rendered_callback(countTick, &counter);

    std::lock_guard lock(mutex);
    ASSERT_FALSE(pts.empty());
    // No more deliveries than engine frames: at most one per tick.
    EXPECT_LE(int(pts.size()), ticks.load());
    for (std::size_t i = 1; i < pts.size(); ++i)
        EXPECT_LT(pts[i - 1], pts[i]);
    for (const std::thread::id &thread : threads)
        EXPECT_EQ(thread, tickThread.load());
    EXPECT_NE(tickThread.load(), std::this_thread::get_id());
}

} // namespace
