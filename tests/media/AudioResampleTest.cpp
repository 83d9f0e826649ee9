/*
 * Tests AudioResample, which wraps a libswresample context that the tests reach through
 * swrContext. Initialize must succeed before Resample gives any frame. Each call then returns the
 * same output frame, holding the converted samples and the input's pts and pkt_dts. The tests
 * cover rate compensation, output sizing as input sizes change, conversion accuracy into signed
 * 32-bit stereo, null results with the critical log for each, and failed or skipped
 * initialisation.
 */
#include "app/code/controller/media/AudioMix/AudioResample.h"

#include "AudioMixTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libswresample/swresample.h>
}

#include <string>
#include <vector>

using tavro::test::LogCapture;
using namespace tavro::test::audio;

namespace {

// The output format every test converts into: signed 32-bit, 48 kHz, stereo.
const AudioResample::AudioFormat kResampleS32Stereo48k{AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO};

// Sample i of the ramp is i on the left and -i on the right (raw S32 units).
Wave rampS32()
{
    // Dividing by 2^31 makes the converted S32 value of sample i exactly i on the left and -i on
    // the right.
    return [](std::int64_t i, int c) { return (c == 0 ? 1.0 : -1.0) * static_cast<double>(i) / 2147483648.0; };
}

// What the converter still holds, flushed out.
int drain(SwrContext *swr)
{
    // 4096 samples times 8 bytes, two channels of S32 interleaved, fits one flush call.
    std::vector<std::uint8_t> buffer(4096 * 8);
    std::uint8_t *out[] = {buffer.data()};
    int total = 0;
    // Null input asks swr_convert to flush what it holds; an error counts as 0 and ends the loop.
    for (int got = 1; got > 0; total += got)
        got = std::max(0, swr_convert(swr, out, 4096, nullptr, 0));
    return total;
}

} // namespace

TEST(AudioResample, IdenticalFormatsStillApplyACompensation)
{
    // swr_set_compensation adds delta samples over 48000 output samples, and 50 frames of 960 give
    // 48000 input samples, so the total should be 48000 + delta, give or take 2.
    for (const int delta : {0, 100, -100}) {
        SCOPED_TRACE(testing::Message() << "delta " << delta);
        // Identical formats still get a converter context, which is what lets the compensation
        // apply.
        AudioResample resampler(kResampleS32Stereo48k, kResampleS32Stereo48k);
        ASSERT_EQ(resampler.Initialize(), 0);
        if (delta != 0) {
            ASSERT_GE(swr_set_compensation(resampler.swrContext, delta, 48000), 0);
        }

        int produced = 0;
        for (int n = 0; n < 50; ++n) {
            FrameHandle in = makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, 960, sine(1000.0, 48000, 0.5),
                                       n * 960);
            if (AVFrame *out = resampler.Resample(in.get()))
                produced += out->nb_samples;
        }
        produced += drain(resampler.swrContext);
        EXPECT_NEAR(produced, 48000 + delta, 2);
    }
}

TEST(AudioResample, ReturnsItsOneFrameWithTheInputTimestampsOnly)
{
    AudioResample resampler({AV_SAMPLE_FMT_FLT, 48000, AV_CH_LAYOUT_STEREO}, kResampleS32Stereo48k);
    ASSERT_EQ(resampler.Initialize(), 0);

    FrameHandle first = makeFrame(AV_SAMPLE_FMT_FLT, 48000, AV_CH_LAYOUT_STEREO, 960, silence(), 0, 1000);
    first->pkt_dts = 999;
    first->time_base = AVRational{1, 1000};
    AVFrame *out = resampler.Resample(first.get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->nb_samples, 960);
    EXPECT_EQ(out->format, AV_SAMPLE_FMT_S32);
    EXPECT_EQ(out->sample_rate, 48000);
    EXPECT_EQ(out->pts, 1000);
    EXPECT_EQ(out->pkt_dts, 999);
    // Only pts and pkt_dts come from the input; the time base keeps the zero of a fresh frame.
    EXPECT_EQ(out->time_base.num, 0) << "the time base is not copied";

    // What the caller put on the frame stays: only the timestamps change.
    out->time_base = AVRational{1, 7};
    out->opaque = &resampler;
    FrameHandle second = makeFrame(AV_SAMPLE_FMT_FLT, 48000, AV_CH_LAYOUT_STEREO, 960, silence(), 960, 1020);
    second->pkt_dts = 1019;
    AVFrame *again = resampler.Resample(second.get());
    // The same frame object is returned again rather than a new one.
    EXPECT_EQ(again, out);
    EXPECT_EQ(again->pts, 1020);
    EXPECT_EQ(again->pkt_dts, 1019);
    EXPECT_EQ(again->time_base.den, 7);
    EXPECT_EQ(again->opaque, &resampler);
}

TEST(AudioResample, RoomIsThePreviousCountUntilTheFrameGrows)
{
    AudioResample resampler(kResampleS32Stereo48k, kResampleS32Stereo48k);
    ASSERT_EQ(resampler.Initialize(), 0);

    // Input sizes and what each call gives: the second call lowers the room
    // to 480, the third leaves 480 inside the converter, the fourth needs
    // more than the frame holds and gets everything.
    const int sizes[] = {960, 480, 960, 960, 960};
    // Input sizes add up to 4320 samples, and so do the outputs: 960 + 480 + 480 + 1440 + 960.
    const int expected[] = {960, 480, 480, 1440, 960};
    std::vector<double> left;
    std::int64_t index = 0;
    for (std::size_t n = 0; n < std::size(sizes); ++n) {
        // index is the running sample offset, so the ramp carries on across calls and every output
        // sample should equal its position in the joined output.
        FrameHandle in = makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, sizes[n], rampS32(), index);
        index += sizes[n];
        AVFrame *out = resampler.Resample(in.get());
        ASSERT_TRUE(out) << "call " << n;
        EXPECT_EQ(out->nb_samples, expected[n]) << "call " << n;
        for (int i = 0; i < out->nb_samples; ++i)
            left.push_back(rawSample(out, i, 0));
    }
    // Nothing lost, nothing repeated.
    ASSERT_EQ(left.size(), std::size_t(index));
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], double(i)) << "sample " << i;
}

TEST(AudioResample, ConvertsToS32WithinOneStep)
{
    // A full-scale 1 kHz sine, stereo, into signed 32-bit stereo.
    for (const AVSampleFormat format : {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16}) {
        SCOPED_TRACE(av_get_sample_fmt_name(format));
        AudioResample resampler({format, 48000, AV_CH_LAYOUT_STEREO}, kResampleS32Stereo48k);
        ASSERT_EQ(resampler.Initialize(), 0);
        FrameHandle in = makeFrame(format, 48000, AV_CH_LAYOUT_STEREO, 960, sine(1000.0, 48000, 1.0));
        AVFrame *out = resampler.Resample(in.get());
        ASSERT_TRUE(out);
        ASSERT_EQ(out->nb_samples, 960);
        for (int i = 0; i < 960; ++i) {
            for (int c = 0; c < 2; ++c) {
                // The expected value is the input scaled by 2^31 and clamped to the S32 range,
                // since +1.0 would not fit; a difference of one unit is allowed.
                const double expected = std::clamp(sampleAt(in.get(), i, c) * 2147483648.0, -2147483648.0,
                                                   2147483647.0);
                ASSERT_NEAR(rawSample(out, i, c), expected, 1.0) << "sample " << i << " channel " << c;
            }
        }
    }
}

TEST(AudioResample, ACallWithoutOutputReturnsNull)
{
    struct Case
    {
        AudioResample::AudioFormat input;
        int samples;
        const char *message;
    };
    const Case cases[] = {
        // Nothing in and nothing held: no sample can come out.
        {kResampleS32Stereo48k, 0, "swr_get_out_samples failed"},
        // A rate conversion holds its first samples back.
        {{AV_SAMPLE_FMT_S32, 44100, AV_CH_LAYOUT_STEREO}, 1, "swr_convert failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        AudioResample resampler(c.input, kResampleS32Stereo48k);
        ASSERT_EQ(resampler.Initialize(), 0);
        LogCapture log;
        FrameHandle in = makeFrame(static_cast<AVSampleFormat>(c.input.sampleFmt), c.input.sampleRate,
                                   c.input.channelLayout, c.samples, silence());
        EXPECT_EQ(resampler.Resample(in.get()), nullptr);
        // An empty pattern matches every critical entry, so each case must log exactly its one
        // message.
        EXPECT_EQ(log.matching(QtCriticalMsg, ""), QStringList{c.message});
    }
}

TEST(AudioResample, FailedOrMissingInitializeGivesNoFrames)
{
    struct Case
    {
        AudioResample::AudioFormat input;
        const char *printed;
    };
    // A sample rate of -1 fails when the context is allocated, and 0 fails at swr_init.
    const Case cases[] = {
        {{AV_SAMPLE_FMT_S16, -1, AV_CH_LAYOUT_STEREO}, "swr_alloc_set_opts2 failed"},
        {{AV_SAMPLE_FMT_S16, 0, AV_CH_LAYOUT_STEREO}, "swr_init failed"},
    };
    FrameHandle in = makeFrame(AV_SAMPLE_FMT_S16, 48000, AV_CH_LAYOUT_STEREO, 960, silence());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printed);
        LogCapture log;
        AudioResample resampler(c.input, kResampleS32Stereo48k);
        testing::internal::CaptureStdout();
        EXPECT_EQ(resampler.Initialize(), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << "printed as is, without a line end";
        // A failed Initialize leaves no context behind, and Resample then gives null.
        EXPECT_EQ(resampler.swrContext, nullptr);
        EXPECT_EQ(resampler.Resample(in.get()), nullptr);
        EXPECT_TRUE(log.entries().isEmpty()) << "the failure is printed, not logged";
    }

    // Resample without any Initialize also gives null.
    AudioResample never(kResampleS32Stereo48k, kResampleS32Stereo48k);
    EXPECT_EQ(never.Resample(in.get()), nullptr);
}
