/*
 * Tests an audio delay queue that holds each timestamped frame until a later arrival is the delay
 * past it, then hands the frame out with its pts moved forward by the delay, one frame out per
 * frame in. Frames carry only timing fields. A log sink gathers the queue's messages so tests can
 * count drops. The cases cover pass-through, lowering the delay while frames wait, a start that
 * exactly equals the last release, and frames in a 44100 Hz time base.
 */
#include "AudioDelayQueue.h"
#include "VXFFmpegHelper.h"
#include "ffmpeg_compat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 10 ms frames with pts in milliseconds, or any sample rate in its own time base.
AVFrame *audioFrame(std::int64_t pts, int sampleRate = 48000, AVRational timeBase = {1, 1000}, int samples = 480)
{
    // No sample buffer is allocated; only pts, time base, rate, sample count, format and layout
    // are set.
    AVFrame *frame = av_frame_alloc();
    frame->pts = pts;
    frame->time_base = timeBase;
    frame->sample_rate = sampleRate;
    frame->nb_samples = samples;
    frame->format = AV_SAMPLE_FMT_S32;
    av_channel_layout_default(&frame->ch_layout, 2);
    return frame;
}

struct AvLogLines
{
    std::vector<std::string> lines;
    AvLogLines()
    {
        // The lambda captures this, and the destructor clears the sink so that no later message
        // reaches a destroyed object.
        setAvLogSink([this](const std::string &message, int) { lines.push_back(message); });
    }
    ~AvLogLines() { setAvLogSink({}); }
    int count(const std::string &prefix) const
    {
        int n = 0;
        for (const auto &line : lines)
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
};

void release(AVFrame *frame)
{
    av_frame_free(&frame);
}

TEST(AvDelayQueue, HoldsFramesForTheDelayThenReleasesOneForOne)
{
    AudioDelayQueue queue(500);
    for (int i = 1; i <= 50; ++i)
        ASSERT_EQ(queue.process(audioFrame(i * 10)), nullptr) << "call " << i;
    AVFrame *out = queue.process(audioFrame(510));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->pts, 510) << "the frame of pts 10, moved by 500";
    release(out);
    // Each arrival releases the frame 500 ms older than it: for i = 52 the output pts is 520,
    // which is the frame of pts 20 moved by 500.
    for (int i = 52; i <= 60; ++i) {
        out = queue.process(audioFrame(i * 10));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->pts, (i - 50) * 10 + 500);
        release(out);
    }
}

TEST(AvDelayQueue, PassesThroughWithoutDelayOrTimestamp)
{
    AudioDelayQueue queue(500);
    AVFrame *zero = audioFrame(0);
    EXPECT_EQ(queue.process(zero), zero) << "pts 0 is never queued";
    release(zero);
    EXPECT_EQ(queue.process(nullptr), nullptr);

    AudioDelayQueue direct(0);
    AVFrame *frame = audioFrame(10);
    EXPECT_EQ(direct.process(frame), frame);
    EXPECT_EQ(frame->pts, 10);
    release(frame);
}

TEST(AvDelayQueue, LoweredDelayDropsWhatWouldGoBackInTime)
{
    AvLogLines log;
    AudioDelayQueue queue(500);
    std::int64_t lastOut = 0;
    std::int64_t pts = 10;
    for (; pts <= 700; pts += 10)
        if (AVFrame *out = queue.process(audioFrame(pts))) {
            lastOut = out->pts;
            release(out);
        }
    // Frames 10 to 200 have come out as 510 to 700, so frames 210 to 700 are still waiting.
    ASSERT_EQ(lastOut, 700);

    EXPECT_TRUE(queue.setAudioDelay(100));
    // Setting the same delay a second time still returns true and logs a second time.
    EXPECT_TRUE(queue.setAudioDelay(100));
    EXPECT_EQ(log.count("setAudioDelay, delayMs=100"), 2);

    // Queued frames 210..700 start plus 100 ms before the last release (700).
    AVFrame *out = queue.process(audioFrame(710));
    EXPECT_GT(log.count("Drop from head, ptsPre_="), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_GE(out->pts, lastOut);
    lastOut = out->pts;
    release(out);

    // An arriving frame far in the past is dropped on arrival.
    EXPECT_EQ(queue.process(audioFrame(200)), nullptr);
    EXPECT_EQ(log.count("Drop from cur, ptsPre_="), 1);
    EXPECT_NE(log.lines.back().find("durationCur="), std::string::npos);
}

TEST(AvDelayQueue, EqualStartIsNotDropped)
{
    AvLogLines log;
    AudioDelayQueue queue(20);
    queue.process(audioFrame(10));
    queue.process(audioFrame(20));
    AVFrame *out = queue.process(audioFrame(30)); // releases 10 as 30
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->pts, 30);
    release(out);
    // Its start plus the delay equals the last released start: queued, not dropped.
    EXPECT_EQ(queue.process(audioFrame(10)), nullptr);
    EXPECT_EQ(log.count("Drop from"), 0);
}

TEST(AvDelayQueue, ComparesOtherRatesOnTheCommonClock)
{
    AvLogLines log;
    AudioDelayQueue queue(10);
    const AVRational tb{1, 44100};
    // 441-sample frames: 10 ms apart at 44100 Hz.
    EXPECT_EQ(queue.process(audioFrame(441, 44100, tb, 441)), nullptr);
    // 441 ticks plus 10 ms (441 ticks at 44100 Hz) gives 882.
    AVFrame *out = queue.process(audioFrame(882, 44100, tb, 441));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->pts, 882) << "441 + 10 ms at 44100 Hz";
    release(out);
    // durationPre_ shows in the drop messages: 441 samples are 480 on the common clock.
    EXPECT_EQ(queue.process(audioFrame(1, 44100, tb, 441)), nullptr);
    ASSERT_EQ(log.count("Drop from cur"), 1);
    EXPECT_NE(log.lines.back().find("durationPre_=480,"), std::string::npos) << log.lines.back();
}

} // namespace
