/*
 * Tests VXAudioGainer. Frames go in with PushFrame and come out with PopFrame, converted to S32
 * stereo at 48 kHz with the volume applied. A new volume or input format stays pending and is
 * taken up at the next push, with only the newest of several settings used. SetLinearVolume
 * selects whether the volume is a factor or decibels. Further tests cover a refused frame of
 * another format, a failed build that yields nothing until the next setting, and the default state
 * before any setting.
 */
#include "app/code/controller/media/VXAudioGainer.h"

#include "AudioMixTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using tavro::test::LogCapture;
using namespace tavro::test::audio;

namespace {

// Matches the gainer's output format, so frames pass without conversion and samples compare
// directly.
const VXAudioGainer::AudioFormat kS32Stereo48k{AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO};

// 960 samples of a 1 kHz sine; peak() of the output is about the amplitude times the gain.
FrameHandle s32Sine(double amplitude, std::int64_t firstIndex = 0)
{
    return makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, 960, sine(1000.0, 48000, amplitude), firstIndex);
}

// Pushes the frame and takes what comes out for it.
FrameHandle passThrough(VXAudioGainer &gainer, AVFrame *frame)
{
    gainer.PushFrame(frame);
    return FrameHandle(gainer.PopFrame());
}

// The gainer as its owners set it up: input format, linear volume, volume.
void setUpLinear(VXAudioGainer &gainer, const VXAudioGainer::AudioFormat &format, double volume)
{
    gainer.SetInputFormat(format);
    // Order as in setUpLinear: format, then the linear flag, then the volume that triggers the
    // build.
    gainer.SetLinearVolume(1);
    gainer.setVolume(volume);
}

} // namespace

TEST(AudioGainer, SettingsApplyWithTheNextPushAndOnlyTheNewestOfSeveral)
{
    VXAudioGainer gainer;
    setUpLinear(gainer, kS32Stereo48k, 1.0);
    FrameHandle input = s32Sine(0.5);

    FrameHandle out = passThrough(gainer, input.get());
    ASSERT_TRUE(out);
    EXPECT_NEAR(peak(out.get()), 0.5, 1e-3);
    EXPECT_EQ(gainer.getVolume(), 1.0);

    gainer.setVolume(0.5);
    // getVolume reports the volume in force, not the pending one.
    EXPECT_EQ(gainer.getVolume(), 1.0) << "a volume is not in force before the next frame";
    out = passThrough(gainer, input.get());
    ASSERT_TRUE(out);
    EXPECT_EQ(gainer.getVolume(), 0.5);
    EXPECT_NEAR(peak(out.get()), 0.25, 1e-3);

    gainer.setVolume(0.1);
    gainer.setVolume(0.2);
    gainer.setVolume(0.8);
    // Only 0.8, the last of the three settings, is applied: 0.5 × 0.8 = 0.4.
    out = passThrough(gainer, input.get());
    ASSERT_TRUE(out);
    EXPECT_EQ(gainer.getVolume(), 0.8);
    EXPECT_NEAR(peak(out.get()), 0.4, 1e-3);

    // The flag alone rebuilds nothing: 0.8 stays a factor, not decibels.
    gainer.SetLinearVolume(0);
    out = passThrough(gainer, input.get());
    ASSERT_TRUE(out);
    EXPECT_NEAR(peak(out.get()), 0.4, 1e-3);

    // A null frame still switches to a pending setting.
    gainer.setVolume(0.3);
    gainer.PushFrame(nullptr);
    EXPECT_EQ(gainer.getVolume(), 0.3);
    EXPECT_EQ(gainer.PopFrame(), nullptr);
}

TEST(AudioGainer, LinearAndDecibelVolumes)
{
    struct Case
    {
        int linear;
        double volume;
        double gain;
    };
    // -6.0206 dB gives 10^(-6.0206/20) ≈ 0.5, the same gain as the linear 0.5 case.
    const Case cases[] = {
        {1, 0.0, 0.0},     // silence
        {0, 0.0, 1.0},     // 0 dB: unity
        {1, 0.5, 0.5},     // half of every sample
        {0, -6.0206, 0.5}, // the same in decibels
    };
    // A ramp over most of the range, different on the two channels.
    const Wave ramp = [](std::int64_t i, int c) { return (c == 0 ? 1.0 : -1.0) * (static_cast<double>(i) / 1000.0); };
    // The ramp reaches 959/1000 ≈ 0.96 on the last sample, positive on the left channel and
    // negative on the right.
    FrameHandle input = makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, 960, ramp);

    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "linear " << c.linear << " volume " << c.volume);
        VXAudioGainer gainer;
        gainer.SetInputFormat(kS32Stereo48k);
        gainer.SetLinearVolume(c.linear);
        gainer.setVolume(c.volume);
        FrameHandle out = passThrough(gainer, input.get());
        ASSERT_TRUE(out);
        ASSERT_EQ(out->nb_samples, 960);
        for (int i = 0; i < 960; ++i) {
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR(sampleAt(out.get(), i, ch), c.gain * sampleAt(input.get(), i, ch), 1e-5)
                    << "sample " << i << " channel " << ch;
        }
    }
}

TEST(AudioGainer, ConvertsAnyInputToS32Stereo48k)
{
    // With and without the owner's set-up: the first frame's own format
    // serves when nothing was set.
    for (const bool setUp : {true, false}) {
        SCOPED_TRACE(setUp ? "input format set" : "input format from the first frame");
        VXAudioGainer gainer;
        if (setUp)
            setUpLinear(gainer, {AV_SAMPLE_FMT_S16, 44100, AV_CH_LAYOUT_MONO}, 1.0);

        int samples = 0;
        for (int n = 0; n < 20; ++n) {
            // 441 samples at 44100 Hz are 10 ms; twenty frames are 0.2 s, or 9600 samples at 48
            // kHz.
            FrameHandle input =
                makeFrame(AV_SAMPLE_FMT_S16, 44100, AV_CH_LAYOUT_MONO, 441, sine(1000.0, 44100, 0.5), n * 441);
            FrameHandle out = passThrough(gainer, input.get());
            // The rate conversion may hold back samples, so a push can yield no frame.
            if (!out)
                continue;
            EXPECT_EQ(out->format, AV_SAMPLE_FMT_S32);
            EXPECT_EQ(out->sample_rate, 48000);
            EXPECT_EQ(out->ch_layout.nb_channels, 2);
            for (int i = 0; i < out->nb_samples; ++i)
                ASSERT_EQ(rawSample(out.get(), i, 0), rawSample(out.get(), i, 1));
            samples += out->nb_samples;
        }
        // 0.2 s of input, less what the rate conversion still holds.
        EXPECT_GT(samples, 9000);
        EXPECT_LE(samples, 9600);
    }
}

TEST(AudioGainer, RefusesAFrameOfAnotherFormatAndCarriesOn)
{
    VXAudioGainer gainer;
    setUpLinear(gainer, kS32Stereo48k, 1.0);
    FrameHandle good = s32Sine(0.5);
    ASSERT_TRUE(passThrough(gainer, good.get()));

    LogCapture log;
    FFmpegLogSink ffmpegLog;
    FrameHandle other = makeFrame(AV_SAMPLE_FMT_S16, 48000, AV_CH_LAYOUT_STEREO, 960, sine(1000.0, 48000, 0.5));
    // The chain was built for S32, so an S16 frame is refused and the pop yields null.
    EXPECT_EQ(passThrough(gainer, other.get()), nullptr);
    EXPECT_EQ(log.count(QtDebugMsg, "av_buffersrc_add_frame_flags failed"), 1);
    EXPECT_TRUE(ffmpegLog.contains("Changing audio frame properties on the fly is not supported"));

    // The chain built for S32 still works after the refusal.
    FrameHandle out = passThrough(gainer, good.get());
    ASSERT_TRUE(out);
    EXPECT_NEAR(peak(out.get()), 0.5, 1e-3);
}

TEST(AudioGainer, AFailedBuildYieldsNothingUntilTheNextSetting)
{
    VXAudioGainer gainer;
    LogCapture log;
    // No sample rate: the source cannot be created.
    setUpLinear(gainer, {AV_SAMPLE_FMT_S32, 0, AV_CH_LAYOUT_STEREO}, 1.0);
    FrameHandle input = s32Sine(0.5);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(passThrough(gainer, input.get()), nullptr);

    const QStringList step = log.matching(QtCriticalMsg, "[VXAudioGainer] InitlizeContext: Step 1");
    // Three pushes log one failure: the failed build is not retried.
    ASSERT_EQ(step.size(), 1) << "a failed build is not retried";
    EXPECT_TRUE(step[0].contains("- avfilter_graph_create_filter(abuffer) failed, ret ="));
    EXPECT_EQ(log.matching(QtCriticalMsg, "Initialization failed"),
              QStringList{"[VXAudioGainer] InitlizeContext: ✗ Initialization failed at step 1"});

    // A new input format counts as a setting and triggers a fresh build.
    gainer.SetInputFormat(kS32Stereo48k);
    FrameHandle out = passThrough(gainer, input.get());
    ASSERT_TRUE(out);
    EXPECT_NEAR(peak(out.get()), 0.5, 1e-3);
}

TEST(AudioGainer, PopBeforeAnyPushSettlesOnAnUnbuiltDefault)
{
    VXAudioGainer gainer;
    // A pop before any push or setting leaves volume 0.0 and no built chain.
    EXPECT_EQ(gainer.PopFrame(), nullptr);
    EXPECT_EQ(gainer.getVolume(), 0.0);

    FrameHandle input = s32Sine(0.5);
    EXPECT_EQ(passThrough(gainer, input.get()), nullptr) << "the default context is not built by a push";

    // The next setting builds on the default format, in decibels: 0 dB.
    gainer.setVolume(0.0);
    FrameHandle out = passThrough(gainer, input.get());
    ASSERT_TRUE(out);
    EXPECT_NEAR(peak(out.get()), 0.5, 1e-3);
}
