// The synchroniser's beamforming mix step, called as the mix-process thread
// calls it: one 20 ms stereo step of every line at a time. Every test runs in
// its own process, so the run counter and the delay history start afresh.

#include "AudioSyncTestSupport.h"
#include "BeamformTestSupport.h"
#include "support/LogCapture.h"

#include "frameworks/qt/tool/MonotonicClock.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <cmath>
#include <vector>

using tavro::test::LogCapture;
using namespace tavro::test::beamform;
using Handler = StreamMultipleAudioSyncHandler;

namespace {

constexpr std::uint32_t kSamples = 960;

// Feeds mono signals to the mix step as stereo steps, line by line; a line
// without a signal takes no part.
class MixSteps
{
public:
    explicit MixSteps(std::vector<std::vector<float>> lines)
        : lines_(std::move(lines))
        , stereo_(lines_.size(), std::vector<float>(2 * kSamples))
        , out_(2 * kSamples)
    {
    }

    // Mixes step `step` of the lines flagged present; returns the output.
    const std::vector<float> &mix(Handler &handler, const std::vector<bool> &present = {})
    {
        float *in[Handler::kMaxLines] = {};
        for (std::size_t l = 0; l < lines_.size(); ++l) {
            if (!present.empty() && !present[l])
                continue;
            for (std::uint32_t j = 0; j < kSamples; ++j) {
                const float sample = lines_[l].at(std::size_t(step_) * kSamples + j);
                stereo_[l][2 * j] = sample;
                stereo_[l][2 * j + 1] = sample;
            }
            in[l] = stereo_[l].data();
        }
        std::fill(out_.begin(), out_.end(), 7.0f);
        EXPECT_EQ(handler.aiMixerProc(out_.data(), in, Handler::kMaxLines, 2, kSamples), kSamples);
        ++step_;
        return out_;
    }

    std::vector<float> stereoOf(std::size_t line) const { return stereo_[line]; }

private:
    std::vector<std::vector<float>> lines_;
    std::vector<std::vector<float>> stereo_;
    std::vector<float> out_;
    int step_ = 0;
};

bool silent(const std::vector<float> &out)
{
    for (float sample : out)
        if (sample != 0.0f)
            return false;
    return true;
}

const QString kZeroOutput = QStringLiteral("[AI_MIXER] BeamformIt output is zero, fallback to channel average");

TEST(AudioSyncBeamform, FirstBlockIsTheFadedChannelAverageThenRunsWithContext)
{
    // A stopped clock: a sanitizer build or a busy machine must not turn the
    // run into a slow one.
    vx::clock::setSource([]() -> qint64 { return 0; });
    auto restore = qScopeGuard([] { vx::clock::setSource(nullptr); });
    Handler::resetBeamformRunsForTests();
    LogCapture log;
    Handler handler;
    const std::vector<float> source = whiteNoise(12 * kSamples, 31u);
    // Line 1 lags by 12 samples: a run finds it, the channel average does not.
    MixSteps steps({source, shifted(source, 12)});

    for (int call = 1; call <= 4; ++call)
        EXPECT_TRUE(silent(steps.mix(handler))) << "call " << call;

    // Call 5: 4800 samples without context are too short for a run.
    std::vector<float> out = steps.mix(handler);
    EXPECT_EQ(log.count(QtInfoMsg, kZeroOutput + " | call: 1 | extLength: 4800 | activeCount: 2"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[AI_MIXER] Applied fade-in | samples: 480"), 1);
    const auto average = [&](std::size_t t) { return (source[t] + (t >= 12 ? source[t - 12] : 0.0f)) / 2.0f; };
    for (std::uint32_t k = 0; k < kSamples; ++k) {
        const float gain = k < 480 ? float(k) / 480.0f : 1.0f;
        ASSERT_FLOAT_EQ(out[2 * k], average(k) * gain) << k;
        ASSERT_FLOAT_EQ(out[2 * k + 1], out[2 * k]) << k;
    }
    EXPECT_EQ(out[0], 0.0f);

    // Calls 6 to 9 play the rest of the block.
    for (int call = 6; call <= 9; ++call) {
        out = steps.mix(handler);
        const std::size_t base = std::size_t(call - 5) * kSamples;
        for (std::uint32_t k = 0; k < kSamples; k += 97)
            ASSERT_FLOAT_EQ(out[2 * k], average(base + k)) << "call " << call << " sample " << k;
    }

    // Call 10 runs on 2400 samples of context plus 4800 new ones: line 1 is
    // added aligned, so the block is the source itself.
    out = steps.mix(handler);
    EXPECT_EQ(log.count(QtInfoMsg, kZeroOutput), 1);
    for (std::uint32_t k = 0; k < kSamples; ++k)
        ASSERT_NEAR(out[2 * k], source[5 * kSamples + k], 1e-5) << k;
    EXPECT_EQ(log.count(QtInfoMsg, "[AI_MIXER] Applied fade-in"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[AI_MIXER PERF WARNING]"), 0);
}

TEST(AudioSyncBeamform, OneLineWithAudioIsMixedPlainlyAndDropsTheAccumulation)
{
    LogCapture log;
    Handler handler;
    MixSteps steps({whiteNoise(20 * kSamples, 41u), whiteNoise(20 * kSamples, 42u)});
    for (int call = 0; call < 3; ++call)
        steps.mix(handler);
    const std::vector<float> out = steps.mix(handler, {true, false});
    EXPECT_EQ(out, steps.stereoOf(0));

    // The three steps before are gone: the next run needs five new ones.
    for (int call = 0; call < 4; ++call)
        EXPECT_TRUE(silent(steps.mix(handler)));
    EXPECT_EQ(log.count(QtInfoMsg, kZeroOutput), 0);
    steps.mix(handler);
    EXPECT_EQ(log.count(QtInfoMsg, kZeroOutput), 1);
}

TEST(AudioSyncBeamform, OnlyTheEightLowestLinesAreMixed)
{
    Handler::resetBeamformRunsForTests();
    LogCapture log;
    Handler handler;
    std::vector<std::vector<float>> lines(8, std::vector<float>(5 * kSamples, 0.1f));
    lines.emplace_back(5 * kSamples, 0.9f);
    MixSteps steps(lines);
    std::vector<float> out;
    for (int call = 0; call < 5; ++call)
        out = steps.mix(handler);
    EXPECT_EQ(log.count(QtInfoMsg, kZeroOutput + " | call: 1 | extLength: 4800 | activeCount: 8"), 1);
    EXPECT_FLOAT_EQ(out[2 * 900], 0.1f);
}

TEST(AudioSyncBeamform, MissingStepsAndNonFiniteSamplesCountAsSilence)
{
    Handler handler;
    std::vector<std::vector<float>> lines(3, std::vector<float>(9 * kSamples, 0.3f));
    lines[0][700] = std::nanf("");
    MixSteps steps(lines);
    for (int call = 0; call < 4; ++call)
        steps.mix(handler);
    // Line 2 misses the fifth step: the channel average of the block's last
    // step counts it as silence.
    std::vector<float> out = steps.mix(handler, {true, true, false});
    EXPECT_FLOAT_EQ(out[2 * 900], 0.3f);
    EXPECT_FLOAT_EQ(out[2 * 700], 0.2f);
    for (int call = 6; call <= 9; ++call)
        out = steps.mix(handler);
    EXPECT_FLOAT_EQ(out[0], 0.2f);
    EXPECT_FLOAT_EQ(out[2 * 959 + 1], 0.2f);
}

TEST(AudioSyncBeamform, ASlowRunIsWarnedAbout)
{
    // Every reading of the clock is 150 ms after the one before.
    vx::clock::setSource([]() -> qint64 {
        static qint64 now = 0;
        return now += 150;
    });
    auto restore = qScopeGuard([] { vx::clock::setSource(nullptr); });
    LogCapture log;
    Handler handler;
    MixSteps steps({whiteNoise(5 * kSamples, 51u), whiteNoise(5 * kSamples, 52u)});
    for (int call = 0; call < 5; ++call)
        steps.mix(handler);
    EXPECT_EQ(log.count(QtWarningMsg, "[AI_MIXER PERF WARNING] BeamformIt processing time excessive! | duration_ms: "
                                      "150 | channels: 2 | samples: 4800 | extLength: 4800"),
              1);
}

} // namespace
