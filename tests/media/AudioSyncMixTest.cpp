// The synchroniser's mix cycle on its own threads: frames go in, the test
// asks for steps and collects what the output callback gets.

#include "AudioSyncTestSupport.h"
#include "support/LogCapture.h"
#include "support/ThreadGate.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <atomic>
#include <memory>
#include <sstream>
#include <vector>

using namespace tavro::test::audio;
using tavro::test::LogCapture;
using tavro::test::ThreadGate;
using Handler = StreamMultipleAudioSyncHandler;

namespace {

class AudioSyncMix : public ::testing::Test
{
protected:
    // Configures the lines (and the depths, as the mixer does) and starts
    // the threads; extra set-up runs before the start.
    void start(const std::vector<AudioLineType> &types, const std::function<void()> &configure = {})
    {
        handler.reset();
        out.clear();
        handler = std::make_unique<Handler>();
        std::uint64_t id = 1;
        for (AudioLineType type : types)
            ASSERT_EQ(handler->addAudioLine(id++, type), 0);
        handler->resetBufferDepth();
        handler->setOutputCallback(out.callback());
        if (configure)
            configure();
        handler->startMixer();
    }

    int feed(std::uint64_t id, std::int64_t pts, double value = 0.25)
    {
        FrameHandle frame = constantFrame(pts, value);
        return handler->addAudioData(id, frame.get());
    }

    void TearDown() override { handler.reset(); }

    OutputCollector out;
    std::unique_ptr<Handler> handler;
};

TEST_F(AudioSyncMix, TakesChunksUpToOneStepLateAndDropsOlderOnes)
{
    for (const int late : {20, 21}) {
        start({UsbAudioLine, UsbAudioLine});
        LogCapture log;
        // The second line queues one chunk, `late` ms before the step; the
        // first line then becomes ready and starts the timeline at 1040,
        // after its newest chunk.
        ASSERT_EQ(feed(2, 1040 - late, 0.5), 0);
        ASSERT_EQ(feed(1, 1000, 0.125), 0);
        ASSERT_EQ(feed(1, 1020, 0.25), 0);
        ASSERT_TRUE(out.waitForFrames(1));
        const OutputFrame frame = out.frames().front();
        EXPECT_EQ(frame.pts, 1040);
        EXPECT_EQ(frame.samples, 960);
        EXPECT_EQ(frame.timeBase.num, 1);
        EXPECT_EQ(frame.timeBase.den, 1000);
        // The reference line's older chunk went as too late.
        EXPECT_DOUBLE_EQ(frame.first, late == 20 ? 0.75 : 0.25) << late;
        EXPECT_EQ(log.count(QtInfoMsg, "[PTS_TOO_LATE] lineId=0 | count/sec=1 | chunk.pts=1000 | mixerPts=1040"), 1);
        EXPECT_EQ(log.count(QtInfoMsg, "[PTS_TOO_LATE] lineId=1"), late == 20 ? 0 : 1);
        EXPECT_EQ(handler->queuedChunks(1), 0u);
        // Every chunk taken is back in the pool and its frame out of the ring.
        EXPECT_TRUE(waitUntil([&] { return handler->ringUsedBytes(0) == 0 && handler->ringUsedBytes(1) == 0; }));
        EXPECT_EQ(handler->freeChunks(), handler->chunkPoolSize());
        handler.reset();
    }
}

TEST_F(AudioSyncMix, AnEarlyChunkGivesSilenceAndWaitsForItsStep)
{
    start({UsbAudioLine, UsbAudioLine});
    ASSERT_EQ(feed(2, 1100, 0.5), 0);
    ASSERT_EQ(feed(1, 1000), 0);
    ASSERT_EQ(feed(1, 1020), 0);
    ASSERT_TRUE(out.waitForFrames(1));
    EXPECT_EQ(handler->queuedChunks(1), 1u);
    for (std::int64_t pts = 1040; pts <= 1080; pts += kStepMs) {
        ASSERT_EQ(feed(1, pts), 0);
        const std::size_t before = out.count();
        handler->requestMix();
        ASSERT_TRUE(out.waitForFrames(before + 1));
    }
    const std::vector<OutputFrame> frames = out.frames();
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].pts, 1040 + i * kStepMs);
        EXPECT_DOUBLE_EQ(frames[i].first, i < 3 ? 0.25 : 0.75) << frames[i].pts;
    }
    EXPECT_EQ(handler->queuedChunks(1), 0u);
}

TEST_F(AudioSyncMix, AnOutputHoldingTwoFramesStopsTheTimelineUnlessALinePilesUp)
{
    std::mutex mutex;
    std::vector<std::int64_t> gateSeen;
    std::atomic<unsigned> buffered{2};
    start({UsbAudioLine}, [&] {
        handler->setOutputBufferedFn([&] {
            std::lock_guard<std::mutex> lock(mutex);
            gateSeen.push_back(handler->getMixerPts());
            return buffered.load();
        });
    });
    const auto gateCalls = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return gateSeen.size();
    };

    // The start's request and one more are both turned away.
    ASSERT_EQ(feed(1, 1000), 0);
    ASSERT_TRUE(waitUntil([&] { return gateCalls() == 1; }));
    handler->requestMix();
    ASSERT_TRUE(waitUntil([&] { return gateCalls() == 2; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(gateSeen, (std::vector<std::int64_t>{1020, 1020}));
    }
    EXPECT_EQ(out.count(), 0u);

    buffered = 0;
    handler->requestMix();
    ASSERT_TRUE(out.waitForFrames(1));
    EXPECT_EQ(out.frames().front().pts, 1020);

    // A line with more chunks than it needs asks for steps itself, and
    // those pass a full output.
    buffered = 2;
    for (std::int64_t pts = 1020; pts <= 1060; pts += kStepMs)
        ASSERT_EQ(feed(1, pts), 0);
    ASSERT_TRUE(out.waitForFrames(3));
    const std::vector<OutputFrame> frames = out.frames();
    EXPECT_EQ(frames[1].pts, 1040);
    EXPECT_EQ(frames[2].pts, 1060);
}

TEST_F(AudioSyncMix, AStepWithEveryLineEmptyIsRetriedTenTimesThenGivenUp)
{
    std::atomic<int> gateCalls{0};
    start({UsbAudioLine}, [&] {
        handler->setOutputBufferedFn([&] {
            ++gateCalls;
            return 0u;
        });
    });
    ASSERT_EQ(feed(1, 1000), 0);
    ASSERT_TRUE(out.waitForFrames(1));
    ASSERT_EQ(gateCalls.load(), 1);

    LogCapture log;
    handler->requestMix();
    ASSERT_TRUE(log.waitFor("[MIXIN_ALL_EMPTY] All channels empty, retry 10 times and failed!", 1, 10000));
    EXPECT_EQ(gateCalls.load(), 12);
    EXPECT_EQ(handler->getMixerPts(), 1040);
    EXPECT_EQ(out.count(), 1u);
}

TEST_F(AudioSyncMix, ThePlainMixerSumsWithoutClipping)
{
    Handler mixer;
    std::vector<float> a(1920, 0.6f), b(1920, 0.7f), c(1920, 0.9f), result(1920, -1.0f);
    float *in[16] = {a.data(), nullptr, b.data(), c.data()};
    // Only the first lineCount lines count.
    EXPECT_EQ(mixer.generalMixerProc(result.data(), in, 3, 2, 960), 960u);
    for (float sample : result)
        ASSERT_FLOAT_EQ(sample, 1.3f);
    float *none[16] = {};
    mixer.generalMixerProc(result.data(), none, 16, 2, 960);
    for (float sample : result)
        ASSERT_EQ(sample, 0.0f);
}

TEST_F(AudioSyncMix, TheFirstFrameAfterAnXrunRestartCarriesTheMark)
{
    start({UsbAudioLine});
    LogCapture log;
    ASSERT_EQ(feed(1, 1000), 0);
    ASSERT_TRUE(out.waitForFrames(1));
    EXPECT_EQ(out.frames()[0].opaque, 0u);

    handler->notifyXrun(Underrun);
    EXPECT_EQ(log.count(QtInfoMsg, "[XRUN] UNDERRUN Reset # 1 | usbSafety: 0 (ready=1) | netSafety: 0 (ready=1)"), 1);
    ASSERT_TRUE(waitUntil([&] { return handler->getResetState() == Handler::RstStateDone; }));
    // The next frame finishes the reset and is dropped.
    EXPECT_EQ(feed(1, 1020), -1);
    EXPECT_EQ(handler->getResetState(), Handler::RstStateNone);
    EXPECT_EQ(log.count(QtInfoMsg, "[XRUN] streamOn reset, re-buffering with readyFrameNum USB: 1 Net: 1"), 1);

    ASSERT_EQ(feed(1, 1040), 0);
    EXPECT_EQ(log.count(QtInfoMsg, "[REANCHOR-XRUN] lineId=0 | devicePts=1040"), 1);
    ASSERT_TRUE(out.waitForFrames(2));
    ASSERT_EQ(feed(1, 1060), 0);
    handler->requestMix();
    ASSERT_TRUE(out.waitForFrames(3));
    const std::vector<OutputFrame> frames = out.frames();
    EXPECT_EQ(frames[1].pts, 1060);
    EXPECT_EQ(frames[1].opaque, 1u);
    EXPECT_EQ(frames[2].opaque, 0u);
}

TEST_F(AudioSyncMix, AResetOfAllLinesWaitsForTheNextFrame)
{
    start({UsbAudioLine});
    ASSERT_EQ(feed(1, 1000), 0);
    ASSERT_TRUE(out.waitForFrames(1));

    handler->resetMixer();
    EXPECT_FALSE(handler->isMixerStarted());
    ASSERT_TRUE(waitUntil([&] { return handler->getResetState() == Handler::RstStateDone; }));
    // Nothing moves until a frame arrives.
    handler->requestMix();
    EXPECT_EQ(handler->getResetState(), Handler::RstStateDone);
    EXPECT_EQ(handler->queuedChunks(0), 0u);

    EXPECT_EQ(feed(1, 1020), -1);
    EXPECT_EQ(handler->getResetState(), Handler::RstStateNone);
    ASSERT_EQ(feed(1, 1040), 0);
    ASSERT_TRUE(out.waitForFrames(2));
    EXPECT_EQ(out.frames()[1].pts, 1060);
    EXPECT_EQ(out.frames()[1].opaque, 0u);
}

TEST_F(AudioSyncMix, TheBeamformingMixersFramesAreStampedEightyEarlier)
{
    start({UsbAudioLine, NetworkAudioLine});
    ASSERT_EQ(handler->getMixerType(), Handler::AiMixer);
    ASSERT_EQ(feed(1, 1000), 0);
    ASSERT_EQ(feed(1, 1020), 0);
    ASSERT_TRUE(out.waitForFrames(1));
    EXPECT_EQ(out.frames()[0].pts, 1040 - 80);
    EXPECT_DOUBLE_EQ(out.frames()[0].first, 0.25);
}

TEST_F(AudioSyncMix, AFloodedLineAndALaggingOutputKeepRingAndPoolInStep)
{
    ThreadGate stepGate;
    // Holds the steps after the first until the output callback holds the
    // first frame: a frame it had not yet taken would count in the queue.
    ThreadGate laterSteps;
    ThreadGate outputGate;
    stepGate.shut();
    laterSteps.shut();
    outputGate.shut();
    std::atomic<int> steps{0};
    start({UsbAudioLine}, [&] {
        handler->setOutputBufferedFn([&] {
            const int step = ++steps;
            stepGate.arrive();
            if (step > 1)
                laterSteps.arrive();
            return 0u;
        });
        handler->setOutputCallback([&](AVFrame *frame) {
            outputGate.arrive();
            return out(frame);
        });
    });
    const auto openGates = qScopeGuard([&] {
        stepGate.open();
        laterSteps.open();
        outputGate.open();
    });
    LogCapture log;
    const std::uint64_t framesDroppedBefore = vx::ThreadSafeQueue<AVFrame *>::getTotalDropCount();

    // The mix-in thread is held at its first step while the line floods.
    ASSERT_EQ(feed(1, 1000), 0);
    ASSERT_TRUE(stepGate.waitForArrivals(1, std::chrono::seconds(10)));
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(feed(1, 1000 + i * kStepMs), 0);
    EXPECT_EQ(handler->queuedChunks(0), 32u);
    EXPECT_EQ(handler->ringUsedBytes(0), 32u * kStepBytes);
    EXPECT_EQ(handler->freeChunks(), handler->chunkPoolSize() - 32);
    EXPECT_GE(log.count(QtWarningMsg, "[RINGBUF_EVICT] lineId=0"), 1);

    // Steps run while the output callback is stuck on the first frame. Each
    // step gives one frame, unless the mix-process thread fell so far
    // behind that its queue dropped the step: the output queue holds all
    // but that first frame up to its limit and drops the oldest beyond it.
    const std::uint64_t stepsDroppedBefore = vx::ThreadSafeQueue<Handler::LineDataSet *>::getTotalDropCount();
    const auto stepsDropped = [&] {
        return vx::ThreadSafeQueue<Handler::LineDataSet *>::getTotalDropCount() - stepsDroppedBefore;
    };
    const auto framesDropped = [&] {
        return vx::ThreadSafeQueue<AVFrame *>::getTotalDropCount() - framesDroppedBefore;
    };
    const auto framesThrough = [&] {
        const std::size_t waiting = static_cast<std::size_t>(steps.load() - stepsDropped()) - 1;
        const std::uint64_t dropped = framesDropped();
        return waiting <= 32 ? handler->outputQueued() == waiting && dropped == 0 : dropped == waiting - 32;
    };
    const auto counts = [&] {
        std::ostringstream text;
        text << "steps " << steps.load() << ", steps dropped " << stepsDropped() << ", frames queued "
             << handler->outputQueued() << ", frames dropped " << framesDropped() << ", requests pending "
             << handler->pendingRequests() << ", chunks queued " << handler->queuedChunks(0);
        return text.str();
    };
    // The flood's own requests first, then one step at a time until a few
    // chunks are left.
    stepGate.open();
    ASSERT_TRUE(outputGate.waitForArrivals(1, std::chrono::seconds(10))) << counts();
    laterSteps.open();
    ASSERT_TRUE(waitUntil([&] { return handler->pendingRequests() == 0 && framesThrough(); })) << counts();
    while (handler->queuedChunks(0) > 10) {
        const int before = steps.load();
        handler->requestMix();
        ASSERT_TRUE(waitUntil([&] { return steps.load() > before && framesThrough(); }))
            << "from " << before << " steps: " << counts();
    }
    EXPECT_GT(vx::ThreadSafeQueue<AVFrame *>::getTotalDropCount(), framesDroppedBefore);
    outputGate.open();

    // Once the steps in flight are through, the ring holds exactly the
    // queued chunks' frames and every other chunk is back in the pool.
    std::size_t queued = 0;
    EXPECT_TRUE(waitUntil([&] {
        queued = handler->queuedChunks(0);
        return handler->ringUsedBytes(0) == queued * kStepBytes
               && handler->freeChunks() + queued == handler->chunkPoolSize();
    })) << "queued " << queued << " used " << handler->ringUsedBytes(0) << " free " << handler->freeChunks();
    EXPECT_GT(queued, 0u);
    handler.reset();
}

} // namespace
