/*
 * Tests of the wrapper that converts each mixed frame into the mixer format and passes it to a
 * sink. They check three things: the xrun mark carried in a frame's opaque value, that every call
 * made before startHandle is dropped, and that deleting the wrapper while a sink still runs leaves
 * that sink's frame alive. Each test builds its own wrapper from the same 48 kHz stereo 32-bit
 * format.
 */
#include "app/code/controller/media/AudioMix/AudioSyncHandlerWrapper.h"

#include "AudioSyncTestSupport.h"
#include "support/ThreadGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace tavro::test::audio;
using tavro::test::ThreadGate;

namespace {

// Output format of every conversion; the sink below checks that converted frames come out as S32.
const AudioSyncHandlerWrapper::AudioFormat kMixerFormat{AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO};

TEST(AudioSyncHandlerWrapper, ConvertsEveryMixedFrameAndCarriesTheXrunMark)
{
    struct Mixed
    {
        std::uintptr_t opaque;
        bool converts;
    };
    struct Case
    {
        std::vector<Mixed> frames;
        std::vector<std::uintptr_t> marks;
    };
    // Marks are what the sink sees, in order. In the last case, 7 converts and leaves as 0. The
    // mark of {1, false} waits, {0x55, false} does not clear it, and {2, true} leaves with 1.
    const Case cases[] = {
        // A marked frame that does not convert hands its mark on.
        {{{1, false}, {0, true}, {0, true}}, {1, 0}},
        {{{1, true}, {1, true}, {0, true}}, {1, 1, 0}},
        // Whatever else the opaque value held, it leaves as 0 or 1.
        {{{7, true}, {1, false}, {0x55, false}, {2, true}}, {0, 1}},
    };
    for (const Case &c : cases) {
        // A fresh wrapper per case, so a mark still waiting cannot reach the next case.
        AudioSyncHandlerWrapper wrapper(kMixerFormat);
        // Output function returning 0; only the sink given to convertMixedFrame sees converted
        // frames here.
        ASSERT_EQ(wrapper.startHandle([](AVFrame *) { return 0; }), 0);
        std::vector<std::uintptr_t> marks;
        const auto sink = [&](AVFrame *converted) {
            marks.push_back(reinterpret_cast<std::uintptr_t>(converted->opaque));
            EXPECT_EQ(converted->format, AV_SAMPLE_FMT_S32);
            EXPECT_EQ(converted->pts, 1000);
            EXPECT_EQ(converted->time_base.num, 1);
            EXPECT_EQ(converted->time_base.den, 1000);
            EXPECT_DOUBLE_EQ(sampleAt(converted, 0, 1), 0.5);
            // convertMixedFrame hands back this value, and 0 when the frame gave nothing to
            // convert.
            return 5;
        };
        for (const Mixed &m : c.frames) {
            // An empty frame is one the converter cannot give anything for.
            FrameHandle mixed = constantFrame(1000, 0.5, m.converts ? kStepMs : 0);
            mixed->opaque = reinterpret_cast<void *>(m.opaque);
            EXPECT_EQ(wrapper.convertMixedFrame(mixed.get(), sink), m.converts ? 5 : 0);
        }
        EXPECT_EQ(marks, c.marks);
    }
}

TEST(AudioSyncHandlerWrapper, CallsBeforeTheStartAreDropped)
{
    OutputCollector out;
    AudioSyncHandlerWrapper wrapper(kMixerFormat);
    std::atomic<int> earlyGateCalls{0};
    FrameHandle frame = constantFrame(1000, 0.25);
    EXPECT_EQ(wrapper.addAudioLine(1, UsbAudioLine), 0);
    EXPECT_EQ(wrapper.addAudioData(1, frame.get()), 0);
    EXPECT_EQ(wrapper.delAudioLine(1), 0);
    wrapper.notifyXrun(Underrun);
    wrapper.requestOutput();
    wrapper.resetBufferDepth();
    wrapper.resetMixer();
    // Both callbacks are set before the start and must be gone afterwards; earlyGateCalls proves
    // the buffered-frames one is never asked.
    wrapper.setIsBufferingCallback([] { return false; });
    wrapper.setBufferedFramesCallback([&] {
        ++earlyGateCalls;
        return 0u;
    });

    // The line added before the start does not exist afterwards, nor does
    // the early output function.
    ASSERT_EQ(wrapper.startHandle(out.callback()), 0);
    std::int64_t pts = 1000;
    for (int i = 0; i < 3; ++i, pts += kStepMs) {
        FrameHandle early = constantFrame(pts, 0.25);
        wrapper.addAudioData(1, early.get());
        wrapper.requestOutput();
    }
    wrapper.addAudioLine(1, UsbAudioLine);
    wrapper.resetBufferDepth();
    // Up to 200 steps, waiting 5 ms after each, until the first output frame appears.
    for (int i = 0; i < 200 && out.count() == 0; ++i, pts += kStepMs) {
        FrameHandle later = constantFrame(pts, 0.25);
        wrapper.addAudioData(1, later.get());
        wrapper.requestOutput();
        out.waitForFrames(1, std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(out.waitForFrames(1));
    // The first output comes from frames fed after the line was added again, not from the three
    // early ones.
    EXPECT_GE(out.frames().front().pts, 1060);
    EXPECT_EQ(earlyGateCalls.load(), 0);
}

TEST(AudioSyncHandlerWrapper, DeletingItWhileOutputFlowsStopsTheSynchroniserFirst)
{
    auto wrapper = std::make_unique<AudioSyncHandlerWrapper>(kMixerFormat);
    ThreadGate inSink;
    // Shut so that the sink's first call blocks inside arrive until the gate opens.
    inSink.shut();
    std::atomic<int> calls{0};
    std::atomic<double> before{0.0};
    std::atomic<double> after{0.0};
    ASSERT_EQ(wrapper->startHandle([&](AVFrame *converted) {
        if (++calls == 1) {
            before = sampleAt(converted, 959, 0);
            inSink.arrive();
            // Still the resampler's frame, alive while the wrapper goes.
            after = sampleAt(converted, 959, 0);
        }
        return 0;
    }),
              0);
    // As the mixer does for a new receiver.
    wrapper->addAudioLine(1, UsbAudioLine);
    wrapper->resetMixer();
    wrapper->resetBufferDepth();
    wrapper->setIsBufferingCallback([] { return false; });
    wrapper->setBufferedFramesCallback([] { return 0u; });

    std::int64_t pts = 1000;
    for (int i = 0; i < 500 && inSink.arrivals() == 0; ++i, pts += kStepMs) {
        FrameHandle frame = constantFrame(pts, 0.25);
        wrapper->addAudioData(1, frame.get());
        wrapper->requestOutput();
        inSink.waitForArrivals(1, std::chrono::milliseconds(5));
    }
    ASSERT_EQ(inSink.arrivals(), 1);
    EXPECT_DOUBLE_EQ(before.load(), 0.25);

    std::atomic<bool> deleted{false};
    // The deleter runs while the sink is blocked; its join returns only after the sink has
    // returned and the wrapper is gone.
    std::thread deleter([&] {
        wrapper.reset();
        deleted = true;
    });
    inSink.open();
    deleter.join();
    EXPECT_TRUE(deleted.load());
    // The second read, taken after the delete began, still sees 0.25.
    EXPECT_DOUBLE_EQ(after.load(), 0.25);
}

} // namespace
