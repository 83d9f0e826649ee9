/*
 * Exercises the drift compensator, which turns a measured timing error into a sample-count
 * correction on a libswresample converter. Errors arrive through feedError, feedBufferDepth or
 * feedTimestamps together with a feed time in milliseconds. The first feed with a converter bound
 * starts the clock. After each full evaluation interval of feed time, the error is smoothed,
 * compared with the dead band, scaled by the gain, clamped to the ppm cap of the interval and set
 * on the converter. The tests read the outcome through compSamples, through convertedCount on an
 * identity converter, and through the action, heartbeat, diagnostic and trend lines captured in
 * the log.
 */
#include "app/code/controller/media/AudioMix/SRCDriftCompensator.h"

#include "AudioMixTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <QRegularExpression>

#include <memory>
#include <optional>
#include <vector>

using tavro::test::LogCapture;

namespace {

struct SwrFree
{
    // swr_free takes the address of the pointer, so the deleter passes the address of its own
    // copy.
    void operator()(SwrContext *swr) const { swr_free(&swr); }
};
using SwrHandle = std::unique_ptr<SwrContext, SwrFree>;

// A converter that changes nothing (S32 stereo 48 kHz on both sides) until
// a compensation is set on it.
SwrHandle converter()
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext *swr = nullptr;
    // Input and output formats and rates are identical, so any change in sample count measured
    // later comes only from a compensation set on it.
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S32, 48000, &stereo, AV_SAMPLE_FMT_S32, 48000, 0, nullptr);
    EXPECT_GE(swr_init(swr), 0);
    return SwrHandle(swr);
}

// How many samples the converter gives for `input` samples of silence,
// everything it holds flushed out: the input plus the correction in force.
int convertedCount(SwrContext *swr, int input)
{
    // Silence is fed in chunks of 960 samples per channel, one 20 ms frame at 48 kHz.
    constexpr int kChunk = 960;
    const std::vector<std::int32_t> silence(kChunk * 2, 0);
    const std::uint8_t *in[] = {reinterpret_cast<const std::uint8_t *>(silence.data())};
    std::vector<std::int32_t> buffer(8192 * 2);
    std::uint8_t *out[] = {reinterpret_cast<std::uint8_t *>(buffer.data())};
    int total = 0;
    // A negative return from swr_convert is counted as 0.
    for (int fed = 0; fed < input; fed += kChunk)
        total += std::max(0, swr_convert(swr, out, 8192, in, std::min(kChunk, input - fed)));
    // Calls without input drain whatever the resampler still holds, stopping at the first call
    // that yields nothing.
    for (int got = 1; got > 0; total += got)
        got = std::max(0, swr_convert(swr, out, 8192, nullptr, 0));
    return total;
}

// The smoothed error, in milliseconds, of a level in samples at 48 kHz.
double errorOfLevel(double level)
{
    // For example, 480 samples at 48 kHz are 10 ms.
    return level * 1000.0 / 48000.0;
}

// The mixer output's configuration and a USB line's.
SRCDriftConfig dacConfig()
{
    // The fields in order are name, mode, sample rate, evaluation interval in ms, dead band in
    // samples, gain, cap in ppm, smoothing factor and capacity in frames, as the created and
    // headroom lines print them. Mode 1 prints as BD.
    return {"dac", 1, 48000, 2000, 480, 0.5, 200.0, 0.1, 7.0};
}

SRCDriftConfig lineConfig()
{
    // The line evaluates every second with a 240-sample dead band, gain 0.3 and a 5000 ppm cap,
    // which is 240 samples per interval.
    return {"mixer:L1:USB", 0, 48000, 1000, 240, 0.3, 5000.0, 0.1, 0.0};
}

// The action words of the action lines logged so far, oldest first.
QStringList actions(const LogCapture &log)
{
    // Captures the word that the action lines put between spaces after "action=".
    static const QRegularExpression action(QStringLiteral(" action=(\\S+) "));
    QStringList words;
    for (const QString &line : log.matching(QtInfoMsg, "[SRC_DRIFT][")) {
        const QRegularExpressionMatch match = action.match(line);
        if (match.hasMatch())
            words.append(match.captured(1));
    }
    return words;
}

// Hex form of a pointer, as the heartbeat and bind lines print an instance or a converter.
QString address(const void *p)
{
    return QString::number(reinterpret_cast<quintptr>(p), 16);
}

} // namespace

TEST(SRCDriftCompensator, CorrectsALevelOutsideTheDeadBandWithinTheCap)
{
    struct Case
    {
        const char *name;
        SRCDriftConfig config;
        double level;
        const char *action; // null: left alone, nothing logged
        int delta;
    };
    SRCDriftConfig noCap = lineConfig();
    noCap.maxPpm = 0.0;
    SRCDriftConfig observe = lineConfig();
    observe.correctionGain = 0.0;
    // Worked cases: "line compensated" asks 300 x 0.3 = 90, under the 240 cap. "line clamped" asks
    // 300 and gets 240. "dac clamped" asks 600 x 0.5 = 300 against 200 ppm of 96000 samples, 19.2,
    // truncated to 19. A level equal to the dead band, 240, is left alone. With no cap or no gain,
    // an action is still logged but no samples are set.
    const Case cases[] = {
        // cap 19.2 samples over 96000
        {"dac inside", dacConfig(), 400, nullptr, 0},
        {"dac clamped", dacConfig(), 600, "CLAMP", 19},
        {"dac clamped negative", dacConfig(), -600, "CLAMP", -19},
        // cap 240 samples over 48000
        {"line compensated", lineConfig(), 300, "COMPENSATE", 90},
        {"line clamped", lineConfig(), 1000, "CLAMP", 240},
        {"line at the dead band", lineConfig(), 240, nullptr, 0},
        {"no cap", noCap, 1000, "CLAMP", 0},
        {"observe only", observe, 1000, "COMPENSATE", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SRCDriftCompensator compensator(c.config);
        SwrHandle swr = converter();
        compensator.setSwrContext(swr.get());
        compensator.feedError(errorOfLevel(c.level), 0);
        // The first feed only starts the clock; this one, exactly one interval later, runs the
        // single evaluation.
        compensator.feedError(errorOfLevel(c.level), c.config.evalIntervalMs);

        EXPECT_EQ(actions(log), c.action ? QStringList{c.action} : QStringList{});
        // compActive follows the logged action, even when the correction set is 0.
        EXPECT_EQ(compensator.compActive(), c.action != nullptr);
        EXPECT_EQ(compensator.compSamples(), c.delta);
        const int distance = int(c.config.sampleRate * c.config.evalIntervalMs / 1000);
        // The identity converter, given one interval of samples, returns that many plus the
        // correction set, within one sample.
        EXPECT_NEAR(convertedCount(swr.get(), distance), distance + c.delta, 1);
    }
}

TEST(SRCDriftCompensator, ActionLineOfAClampedCorrection)
{
    LogCapture log;
    SRCDriftCompensator compensator(dacConfig());
    SwrHandle swr = converter();
    compensator.setSwrContext(swr.get());
    compensator.feedError(12.5, 10000);
    // 12.5 ms over the 2000 ms interval is 6250 ppm, and 600 samples at 48 kHz.
    compensator.feedError(12.5, 12000);
    EXPECT_EQ(log.matching(QtInfoMsg, "[SRC_DRIFT]"),
              QStringList{"[SRC_DRIFT][dac][BD] level=12.50ms (600smpl) ppm=6250.0 action=CLAMP gain=0.50 comp=19"});
}

TEST(SRCDriftCompensator, DecayHalvesACorrectionInsideTheDeadBandThenCancelsIt)
{
    struct Case
    {
        const char *name;
        std::vector<double> levels; // one per evaluation, after the first feed
        std::vector<int> deltas;    // the correction each evaluation leaves on the converter
        QStringList logged;
    };
    const Case cases[] = {
        {"from 100", {1000, 0, 0, 0, 0, 0}, {100, 50, 25, 12, 0, 0}, {"COMPENSATE", "DECAY", "DECAY_DONE"}},
        {"from -15", {-150, 0}, {-15, 0}, {"COMPENSATE", "DECAY_DONE"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The smoothed error is the last error fed.
        SRCDriftConfig config{"decay", 0, 48000, 1000, 100, 0.1, 5000.0, 1.0, 0.0};
        LogCapture log;
        SRCDriftCompensator compensator(config);
        SwrHandle first = converter();
        compensator.setSwrContext(first.get());
        compensator.feedError(errorOfLevel(c.levels[0]), 0);
        // levels[0] is fed twice: once at 0 to start the clock, and once at 1000 for the first
        // evaluation.
        for (std::size_t n = 0; n < c.levels.size(); ++n) {
            // A fresh converter per evaluation shows what that evaluation set.
            SwrHandle swr = converter();
            compensator.setSwrContext(swr.get());
            compensator.feedError(errorOfLevel(c.levels[n]), std::int64_t(n + 1) * 1000);
            EXPECT_EQ(compensator.compSamples(), c.deltas[n]) << "evaluation " << n;
            EXPECT_NEAR(convertedCount(swr.get(), 48000), 48000 + c.deltas[n], 1) << "evaluation " << n;
        }
        // Once the correction has been cancelled, the compensator is no longer active.
        EXPECT_FALSE(compensator.compActive());
        // A repeated action within 5 s of feed time is not logged again.
        EXPECT_EQ(actions(log), c.logged);
    }
}

TEST(SRCDriftCompensator, EvaluatesOncePerIntervalOfFeedTime)
{
    struct Feed
    {
        std::int64_t pts;
        double level;
        int actionLines; // action lines logged so far
        bool resetFirst = false;
    };
    // The interval is 1000 ms and a level of 1000 asks 300, clamped to 240. The same action is
    // logged again only 5 s after it was last logged, so 2000 and 5000 stay silent and 6000 logs.
    // After the reset at 6500 the clock restarts, and the CLAMP at 7500 is logged although only
    // 1.5 s have passed. A feed at an earlier time evaluates nothing and leaves the clock at 7500,
    // so 8500 evaluates the level of 0, which lies inside the band, as DECAY.
    const Feed feeds[] = {
        {0, 1000, 0},    // starts the clock
        {999, 1000, 0},  // not an interval yet
        {1000, 1000, 1}, // CLAMP
        {2000, 1000, 1}, // the same action again, not logged
        {5000, 1000, 1},
        {6000, 1000, 2}, // 5 s after it was last logged
        {6500, 1000, 2, true}, // after a reset the first feed only starts the clock again
        {7499, 1000, 2},
        {7500, 1000, 3},
        {3000, 0, 3},    // backwards: nothing is evaluated
        {8499, 0, 3},
        {8500, 0, 4},    // DECAY
    };
    SRCDriftConfig config = lineConfig();
    // A smoothing factor of 1 makes the smoothed error equal to the latest error fed.
    config.emaAlpha = 1.0;
    LogCapture log;
    SRCDriftCompensator compensator(config);
    SwrHandle swr = converter();
    compensator.setSwrContext(swr.get());
    for (const Feed &feed : feeds) {
        if (feed.resetFirst)
            compensator.reset();
        compensator.feedError(errorOfLevel(feed.level), feed.pts);
        EXPECT_EQ(actions(log).size(), feed.actionLines) << "after the feed at " << feed.pts;
    }
    EXPECT_EQ(actions(log), (QStringList{"CLAMP", "CLAMP", "CLAMP", "DECAY"}));
}

TEST(SRCDriftCompensator, FeedsWithoutAConverterOnlyCount)
{
    // Clears the once-per-process record so this test sees the heartbeat and both diagnostic
    // lines.
    SRCDriftCompensator::resetRunLogForTests();
    LogCapture log;
    SRCDriftConfig config = lineConfig();
    config.name = "idle";
    SRCDriftCompensator idle(config);
    idle.feedError(5.0, 0);
    idle.feedError(30.0, 1000);

    const QString inst = address(&idle);
    // The first feed is counted as a feed without a converter; nothing is smoothed or evaluated.
    EXPECT_EQ(log.matching(QtInfoMsg, "[SRC_HB][idle] inst="),
              QStringList{"[SRC_HB][idle] inst=" + inst
                          + " swr=NULL feeds=1 nullSwr=1 err=5.00ms ema=0.00ms evals=0 comp=0 clamp=0 decay=0 "
                            "skip=0 binds=0 resets=0 active=0 compSmpl=0 pts=0"});
    EXPECT_EQ(log.matching(QtInfoMsg, "[SRC_DIAG]"),
              QStringList{"[SRC_DIAG][idle] feedError first call: errorMs=5.00 pts=0 swr=NULL"});
    EXPECT_EQ(log.matching(QtWarningMsg, "[SRC_DIAG]"),
              QStringList{"[SRC_DIAG][idle] feedError early-return: swr_ is NULL, compensator inert!"});

    // Both lines are told once per process, not once per compensator.
    config.name = "other";
    // The second compensator gets its own heartbeat, but the diagnostic lines are not repeated.
    SRCDriftCompensator other(config);
    other.feedError(1.0, 0);
    EXPECT_EQ(log.count(QtInfoMsg, "[SRC_HB][other] inst="), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[SRC_DIAG]"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[SRC_DIAG]"), 1);

    // The feeds without a converter did not start the clock.
    SwrHandle swr = converter();
    // The bind line reports the two feeds made before any converter was set.
    idle.setSwrContext(swr.get());
    EXPECT_EQ(log.matching(QtInfoMsg, "[SRC_HB][idle] bind"),
              QStringList{"[SRC_HB][idle] bind inst=" + inst + " swr=" + address(swr.get()) + " binds=1 feedsSoFar=2"});
    // The clock starts at this feed, the first with a converter, so 2999 evaluates nothing and
    // 3000 does: 30 ms is 1440 samples, times 0.3 gives 432, clamped to 240.
    idle.feedError(30.0, 2000);
    idle.feedError(30.0, 2999);
    EXPECT_TRUE(actions(log).isEmpty());
    idle.feedError(30.0, 3000);
    EXPECT_EQ(actions(log), QStringList{"CLAMP"});

    idle.feedError(30.0, 5000);
    // The second heartbeat, at 5000, counts all six feeds, two of them made without a converter.
    EXPECT_EQ(log.matching(QtInfoMsg, "[SRC_HB][idle] inst=").value(1),
              "[SRC_HB][idle] inst=" + inst
                  + " swr=ok feeds=6 nullSwr=2 err=30.00ms ema=30.00ms evals=1 comp=0 clamp=1 decay=0 skip=0 "
                    "binds=1 resets=0 active=1 compSmpl=240 pts=5000");
}

TEST(SRCDriftCompensator, InvalidValuesAreReplacedWithAWarning)
{
    struct Case
    {
        std::function<void(SRCDriftConfig &)> change;
        const char *warning; // null: none
        const char *created; // a piece of the created line
    };
    // Each case changes the dac configuration. An invalid value is replaced and named in one
    // warning, and the created line shows the value in use. A gain of 0 is kept and only warned
    // about. An unknown mode number prints as TB without a warning.
    const Case cases[] = {
        {[](SRCDriftConfig &) {}, nullptr, "mode=BD sr=48000 evalMs=2000 thrSmpl=480 gain=0.50 maxPpm=200 ema=0.100"},
        {[](SRCDriftConfig &c) { c.sampleRate = 0; }, "[SRC_DRIFT][dac] invalid sampleRate=0, forcing 48000",
         "sr=48000"},
        {[](SRCDriftConfig &c) { c.evalIntervalMs = -5; }, "[SRC_DRIFT][dac] invalid evalIntervalMs=-5, forcing 1000",
         "evalMs=1000"},
        {[](SRCDriftConfig &c) { c.emaAlpha = 0.0; },
         "[SRC_DRIFT][dac] invalid emaAlpha=0.000 (must be in (0,1]), forcing 0.1", "ema=0.100"},
        {[](SRCDriftConfig &c) { c.emaAlpha = 1.5; },
         "[SRC_DRIFT][dac] invalid emaAlpha=1.500 (must be in (0,1]), forcing 0.1", "ema=0.100"},
        {[](SRCDriftConfig &c) { c.correctionGain = 0.0; },
         "[SRC_DRIFT][dac] correctionGain=0.000 ≤ 0, compensator in observe-only mode", "gain=0.00"},
        {[](SRCDriftConfig &c) { c.maxPpm = -1.0; }, "[SRC_DRIFT][dac] invalid maxPpm=-1.0, forcing 200",
         "maxPpm=200"},
        {[](SRCDriftConfig &c) { c.thresholdSamples = -3; },
         "[SRC_DRIFT][dac] invalid thresholdSamples=-3, forcing 0", "thrSmpl=0"},
        // 50 times the cap of 19.2 samples is 960.
        {[](SRCDriftConfig &c) { c.thresholdSamples = 961; },
         "[SRC_DRIFT][dac] thresholdSamples=961 >> 50×maxSamples=19.2, dead zone far exceeds correction capacity → "
         "OVERRUN risk",
         "thrSmpl=961"},
        {[](SRCDriftConfig &c) { c.thresholdSamples = 960; }, nullptr, "thrSmpl=960"},
        // Without a cap the interval's samples stand in: 50 x 96000.
        {[](SRCDriftConfig &c) {
             c.maxPpm = 0.0;
             c.thresholdSamples = 4800001;
         },
         "[SRC_DRIFT][dac] thresholdSamples=4800001 >> 50×maxSamples=96000.0, dead zone far exceeds correction "
         "capacity → OVERRUN risk",
         "maxPpm=0"},
        {[](SRCDriftConfig &c) { c.mode = 7; }, nullptr, "mode=TB"},
    };
    for (const Case &c : cases) {
        SRCDriftConfig config = dacConfig();
        c.change(config);
        LogCapture log;
        SRCDriftCompensator compensator(config);
        SCOPED_TRACE(c.created);
        EXPECT_EQ(log.matching(QtWarningMsg, ""), c.warning ? QStringList{c.warning} : QStringList{});
        const QStringList created = log.matching(QtInfoMsg, "[SRC_HB][dac] created inst=" + address(&compensator));
        ASSERT_EQ(created.size(), 1);
        EXPECT_TRUE(created[0].contains(c.created)) << created[0].toStdString();
    }
}

TEST(SRCDriftCompensator, HeadroomWarningOncePerReset)
{
    struct Case
    {
        double capacity;
        int threshold;
        int target;
        double frameMs;
        bool warns;
    };
    // Headroom is capacity minus target, one frame, times 20 ms, which is 960 samples at 48 kHz. A
    // warning needs a threshold at least that large, a nonzero capacity, a frame duration and some
    // headroom.
    const Case cases[] = {
        {7.0, 960, 6, 20.0, true},   // headroom 960 samples, all of it dead band
        {7.0, 959, 6, 20.0, false},  // less than the headroom
        {0.0, 960, 6, 20.0, false},  // check switched off
        {7.0, 960, 6, 0.0, false},   // no frame duration
        {7.0, 960, 7, 20.0, false},  // no headroom at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " " << c.threshold << " " << c.target << " " << c.frameMs);
        SRCDriftConfig config = dacConfig();
        config.capacityFrames = c.capacity;
        config.thresholdSamples = c.threshold;
        SRCDriftCompensator compensator(config);
        LogCapture log;
        // Two depth feeds 20 ms apart give at most one warning.
        compensator.feedBufferDepth(6.0, c.target, c.frameMs, 0);
        compensator.feedBufferDepth(6.0, c.target, c.frameMs, 20);
        const int once = c.warns ? 1 : 0;
        EXPECT_EQ(log.count(QtWarningMsg, "HEADROOM WARNING"), once);
        // The reset allows the warning to be given once more.
        compensator.reset();
        compensator.feedBufferDepth(6.0, c.target, c.frameMs, 40);
        EXPECT_EQ(log.count(QtWarningMsg, "HEADROOM WARNING"), 2 * once);
    }

    SRCDriftConfig config = dacConfig();
    config.thresholdSamples = 960;
    SRCDriftCompensator compensator(config);
    LogCapture log;
    compensator.feedBufferDepth(6.0, 6, 20.0, 0);
    EXPECT_EQ(log.matching(QtWarningMsg, "HEADROOM"),
              QStringList{"[SRC_DRIFT][dac] HEADROOM WARNING: thresholdSamples=960 >= headroomSamples=960.0 "
                          "(capacity=7.0 target=6 frameMs=20.0ms) — dead zone covers full headroom, SRC cannot "
                          "prevent overflow!"});
}

TEST(SRCDriftCompensator, ABufferBelowItsTargetAsksForMoreSamples)
{
    // Four frames of 20 ms away from the target: 3840 samples, clamped.
    for (const auto &[depth, delta] : {std::pair{2.0, 19}, std::pair{10.0, -19}}) {
        SCOPED_TRACE(depth);
        SRCDriftCompensator compensator(dacConfig());
        SwrHandle swr = converter();
        compensator.setSwrContext(swr.get());
        compensator.feedBufferDepth(depth, 6, 20.0, 0);
        compensator.feedBufferDepth(depth, 6, 20.0, 2000);
        // A depth below the target gives a positive correction, meaning more samples, and a depth
        // above it gives a negative one; both are clamped to 19.
        EXPECT_EQ(compensator.compSamples(), delta);
        EXPECT_NEAR(convertedCount(swr.get(), 96000), 96000 + delta, 1);
    }
}

TEST(SRCDriftCompensator, TimestampFeedUsesTheDifferenceAtTheTimestamp)
{
    SRCDriftCompensator compensator(lineConfig());
    SwrHandle swr = converter();
    compensator.setSwrContext(swr.get());
    // 10 ms ahead of the reference is 480 samples: 144 of them corrected.
    compensator.feedTimestamps(100000, 100000 - 10);
    compensator.feedTimestamps(100999, 100999 - 10);
    EXPECT_FALSE(compensator.compActive()) << "999 ms of timestamps are not an interval";
    // Exactly one interval after the first feed at 100000.
    compensator.feedTimestamps(101000, 101000 - 10);
    EXPECT_TRUE(compensator.compActive());
    // 480 samples x 0.3 is 144, under the 240 cap.
    EXPECT_EQ(compensator.compSamples(), 144);
}

TEST(SRCDriftCompensator, TrendLineEveryMinuteOfFeedTime)
{
    // The smoothed error is the error fed; it grows 0.1 ms a second in the
    // first minute, 0.5 ms a second in the second and stays put in the third.
    SRCDriftConfig config = lineConfig();
    config.name = "tb";
    config.emaAlpha = 1.0;
    LogCapture log;
    SRCDriftCompensator compensator(config);
    SwrHandle swr = converter();
    compensator.setSwrContext(swr.get());
    for (int second = 0; second <= 180; ++second) {
        double error = 0.0;
        if (second <= 60)
            error = second / 10.0;
        else if (second <= 120)
            error = 6.0 + (second - 60) / 2.0;
        else
            error = 36.0;
        // Each second of feed time is one evaluation interval.
        compensator.feedError(error, std::int64_t(second) * 1000);
        if (second == 59) {
            EXPECT_TRUE(log.matching(QtInfoMsg, "[SRC_DRIFT_TREND]").isEmpty());
        }
    }
    // Feed time going back opens no window before the minute is full again.
    compensator.feedError(36.0, 0);
    // Going back to 0 and then to 239999 adds no fourth trend line.
    compensator.feedError(36.0, 239999);
    const QStringList trend = log.matching(QtInfoMsg, "[SRC_DRIFT_TREND]");
    ASSERT_EQ(trend.size(), 3);
    // Per evaluation: |error| x 1000 ppm, 100 k for k = 1..60 on average 3050.
    EXPECT_EQ(trend[0], "[SRC_DRIFT_TREND][tb] 1min_ppm=100.0 avg1s_ppm=3050.0 drift=6.00ms evalCount=60 trend=stable");
    EXPECT_TRUE(trend[1].contains("1min_ppm=500.0 ") && trend[1].endsWith("drift=30.00ms evalCount=60 trend=WORSENING"))
        << trend[1].toStdString();
    // In the third minute the error holds at 36 ms, giving 0 ppm.
    EXPECT_TRUE(trend[2].contains("1min_ppm=0.0 ") && trend[2].endsWith("trend=improving")) << trend[2].toStdString();
}
