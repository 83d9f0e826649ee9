/*
 * Tests AudioFilter, which builds a source-plus-delay filter chain from a rate, channel count,
 * layout, sample format and delay in milliseconds. The debug log shows two "args:" lines per
 * build, one for the source and one for the delay, and the tests count them to see when the chain
 * is rebuilt. Further tests cover the per-channel delay argument, the failure for layouts other
 * than mono and stereo, and a negative delay leaving no chain until another value builds one. The
 * last test checks that a single click comes out shifted by exactly delayMs × 48 samples in four
 * sample formats.
 */
#include "app/code/controller/media/AudioFilter.h"

#include "AudioMixTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using tavro::test::LogCapture;
using namespace tavro::test::audio;

namespace {

// 960 samples are 20 ms at 48 kHz, which is why frameOf steps pts by 20 in a 1/1000 time base.
constexpr int kFrame = 960;

// A full-scale click at one sample index, silence elsewhere.
Wave click(std::int64_t at)
{
    return [at](std::int64_t i, int) { return i == at ? 0.5 : 0.0; };
}

FrameHandle frameOf(AVSampleFormat format, std::uint64_t mask, int n, const Wave &wave)
{
    // firstIndex continues the wave across frames, so frame n holds samples n*960 to n*960+959 of
    // one continuous signal.
    FrameHandle frame = makeFrame(format, 48000, mask, kFrame, wave, std::int64_t(n) * kFrame, std::int64_t(n) * 20);
    frame->time_base = AVRational{1, 1000};
    return frame;
}

// Passes one stereo frame through; the result code of process.
int processOne(AudioFilter &filter, int n = 0)
{
    FrameHandle in = frameOf(AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_STEREO, n, silence());
    FrameHandle out(av_frame_alloc());
    return filter.process(out.get(), in.get());
}

AudioFilter stereoFilter(int delayMs)
{
    return AudioFilter(48000, 2, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, delayMs);
}

} // namespace

TEST(AudioFilter, BuildsOneDelayPerChannelForMonoAndStereoOnly)
{
    struct Case
    {
        int channels;
        std::uint64_t mask;
        const char *delayArgs; // null: the build fails
    };
    // The delay takes one value per channel joined by '|'; for 5.1 the build is expected to fail.
    const Case cases[] = {
        {2, AV_CH_LAYOUT_STEREO, "args: 120|120"},
        {1, AV_CH_LAYOUT_MONO, "args: 120"},
        {6, AV_CH_LAYOUT_5POINT1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels");
        LogCapture log;
        FFmpegLogSink ffmpegLog;
        AudioFilter filter(48000, c.channels, c.mask, AV_SAMPLE_FMT_FLT, 120);
        FrameHandle in = makeFrame(AV_SAMPLE_FMT_FLT, 48000, c.mask, kFrame, silence());
        FrameHandle out(av_frame_alloc());
        // The first line is the source's arguments and the second the delay's; on failure both are
        // the same text.
        const QStringList args = log.matching(QtDebugMsg, "args:");
        ASSERT_EQ(args.size(), 2);
        EXPECT_TRUE(args[0].startsWith("args: sample_rate=48000:channel_layout=0x"));
        if (c.delayArgs) {
            EXPECT_EQ(args[1], c.delayArgs);
            EXPECT_EQ(filter.process(out.get(), in.get()), 0);
        } else {
            EXPECT_EQ(args[1], args[0]) << "the delay gets the source's arguments";
            EXPECT_TRUE(ffmpegLog.contains("Option 'sample_rate' not found"));
            EXPECT_EQ(log.count(QtDebugMsg, "Error: Unable to create adelay filter."), 1);
            EXPECT_EQ(log.count(QtDebugMsg, "Error: Failed to initialize filter graph."), 1);
            // With no chain, process returns -1.
            EXPECT_EQ(filter.process(out.get(), in.get()), -1);
        }
    }
}

TEST(AudioFilter, RebuildsOnlyForADifferentDelay)
{
    AudioFilter filter = stereoFilter(50);
    LogCapture log;
    // Changing 50 to 120 rebuilds once; the repeated 120 and setDelay(120) rebuild nothing,
    // leaving two args lines.
    EXPECT_EQ(filter.updateDelay(120), 0);
    EXPECT_EQ(filter.updateDelay(120), 0);
    filter.setDelay(120);
    EXPECT_EQ(log.matching(QtDebugMsg, "args:").size(), 2) << "one rebuild";
    EXPECT_EQ(processOne(filter), 0);
}

TEST(AudioFilter, ANegativeDelayLeavesNoChainUntilAnotherDelayBuilds)
{
    AudioFilter filter = stereoFilter(120);
    ASSERT_EQ(processOne(filter), 0);

    LogCapture log;
    FFmpegLogSink ffmpegLog;
    // The delay filter refuses a negative value, so configuration fails and the old chain is gone.
    EXPECT_EQ(filter.updateDelay(-10), -1);
    EXPECT_EQ(log.count(QtDebugMsg, "Error: Unable to configure filter graph."), 1);
    EXPECT_TRUE(ffmpegLog.contains("Delay must be non negative number."));
    EXPECT_EQ(log.count(QtDebugMsg, "Error: Failed to initialize filter graph."), 1);
    EXPECT_EQ(processOne(filter, 1), -1);

    // The refused value stays recorded: asking again is not a retry.
    EXPECT_EQ(filter.updateDelay(-10), 0);
    EXPECT_EQ(processOne(filter, 2), -1);

    // setDelay reports its failure in the log rather than through a return value.
    filter.setDelay(-20);
    EXPECT_EQ(log.count(QtDebugMsg, "Error: Failed to update delay filter."), 1);
    EXPECT_EQ(processOne(filter, 3), -1);

    // A different, valid delay builds a working chain again.
    EXPECT_EQ(filter.updateDelay(60), 0);
    EXPECT_EQ(processOne(filter, 4), 0);
}

TEST(AudioFilter, DelaysAClickByTheDelayInEverySampleFormat)
{
    constexpr int kClickAt = 100;
    // 5760 samples; eight 960-sample frames (7680) are enough to contain the click at 100 + 5760 =
    // 5860.
    constexpr int kShift = 120 * 48; // 120 ms at 48 kHz
    for (const AVSampleFormat format : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP}) {
        SCOPED_TRACE(av_get_sample_fmt_name(format));
        AudioFilter filter(48000, 2, AV_CH_LAYOUT_STEREO, format, 120);
        std::int64_t position = 0;
        std::vector<std::int64_t> clicks;
        for (int n = 0; n < 8; ++n) {
            // Since firstIndex is n*960, click(100) fires only in frame 0.
            FrameHandle in = frameOf(format, AV_CH_LAYOUT_STEREO, n, click(kClickAt));
            FrameHandle out(av_frame_alloc());
            ASSERT_EQ(filter.process(out.get(), in.get()), 0) << "frame " << n;
            EXPECT_EQ(out->format, format);
            EXPECT_EQ(out->time_base.num, 1);
            EXPECT_EQ(out->time_base.den, 1000);
            for (int i = 0; i < out->nb_samples; ++i) {
                if (sampleAt(out.get(), i, 0) != 0.0 || sampleAt(out.get(), i, 1) != 0.0)
                    clicks.push_back(position + i);
            }
            // Position advances by output frame sizes, so click positions stay in output-sample
            // order even if output frames differ in size from input frames.
            position += out->nb_samples;
        }
        // Exactly one non-silent sample, at 5860, on either channel.
        EXPECT_EQ(clicks, std::vector<std::int64_t>{kClickAt + kShift});
    }
}
