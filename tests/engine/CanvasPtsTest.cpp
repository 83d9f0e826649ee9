// The latency gauge and the canvas timestamps, driven by hand: crafted
// engine frames, the fake wall clock and a chosen engine clock.

#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/obs_core/EngineClock.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <obs.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using tavro::test::FakeClock;
using tavro::test::LogCapture;

std::int64_t estimateMs()
{
    std::uint64_t value = 0;
    return readLatencyGauge(&value) ? std::int64_t(value) : -1;
}

TEST(LatencyGauge, SamplesOutsideTwoHundredToTenThousandAreRefusedAndCounted)
{
    resetCanvasPtsStateForTests();
    FakeClock clock;
    markLatencyGaugeAlive();
    feedLatencyGauge(199);
    feedLatencyGauge(10001);
    EXPECT_EQ(latencyGaugeClampCount(), 2u);
    EXPECT_EQ(estimateMs(), -1);

    feedLatencyGauge(200);
    EXPECT_EQ(latencyGaugeLastSample(), 200);
    EXPECT_EQ(estimateMs(), 200);
    feedLatencyGauge(10000);
    EXPECT_EQ(latencyGaugeLastSample(), 10000);
    EXPECT_EQ(estimateMs(), 10000);
    EXPECT_EQ(latencyGaugeClampCount(), 2u);
}

TEST(LatencyGauge, NearSamplesSmoothAndFarSamplesSnap)
{
    resetCanvasPtsStateForTests();
    FakeClock clock;
    markLatencyGaugeAlive();
    feedLatencyGauge(300);
    EXPECT_EQ(latencyGaugeEstimateQ10(), 300 * 1024);
    // 500 ms away: moves by 500/128 ms, exact in Q10.
    feedLatencyGauge(800);
    EXPECT_EQ(latencyGaugeEstimateQ10(), 300 * 1024 + 500 * 1024 / 128);
    EXPECT_EQ(latencyGaugeSnapCount(), 0u);
    // 597 ms from the estimate's 303 ms: taken over outright.
    feedLatencyGauge(900);
    EXPECT_EQ(latencyGaugeEstimateQ10(), 900 * 1024);
    EXPECT_EQ(latencyGaugeSnapCount(), 1u);
}

TEST(LatencyGauge, SamplesNeedARecentStreamFrameAndTheReadingGoesStale)
{
    resetCanvasPtsStateForTests();
    FakeClock clock;
    markLatencyGaugeAlive();
    clock.advance(2001);
    feedLatencyGauge(300);
    feedLatencyGauge(50);
    EXPECT_EQ(latencyGaugeLastSample(), 0);
    EXPECT_EQ(latencyGaugeClampCount(), 0u);
    EXPECT_EQ(estimateMs(), -1);

    markLatencyGaugeAlive();
    clock.advance(2000);
    feedLatencyGauge(300);
    EXPECT_EQ(estimateMs(), 300);
    clock.advance(2000);
    EXPECT_EQ(estimateMs(), 300);
    clock.advance(1);
    EXPECT_EQ(estimateMs(), -1);
}

std::atomic<std::uint64_t> g_engineNowNs{5'000'000'000};

std::uint64_t engineNow()
{
    return g_engineNowNs.load();
}

constexpr std::int64_t kMs = 1'000'000;

// Canvas frames composed at chosen engine times, aligned by a capture that
// never starts (no engine runs).
class CanvasPts : public ::testing::Test
{
protected:
    CanvasPts()
    {
        resetCanvasPtsStateForTests();
        vx::engineclock::setSource(&engineNow);
    }
    ~CanvasPts() override { vx::engineclock::setSource(nullptr); }

    // One canvas frame composed `ageMs` before now on the engine clock;
    // both clocks then move on by `stepMs`.
    std::int64_t align(std::int64_t ageMs = 0, std::int64_t stepMs = 33)
    {
        video_data frame = {};
        std::uint8_t planes[3] = {1, 2, 3};
        for (int i = 0; i < 3; ++i) {
            frame.data[i] = &planes[i];
            frame.linesize[i] = 16;
        }
        frame.timestamp = g_engineNowNs.load() - std::uint64_t(ageMs * kMs);
        AVFrame out = {};
        capture.alignCanvasPts(&frame, &out);
        EXPECT_EQ(out.time_base.num, 1);
        EXPECT_EQ(out.time_base.den, 1000);
        EXPECT_EQ(out.data[2], &planes[2]);
        EXPECT_EQ(out.data[3], nullptr);
        advance(stepMs);
        return out.pts;
    }

    void advance(std::int64_t ms)
    {
        clock.advance(ms);
        g_engineNowNs += std::uint64_t(ms * kMs);
    }

    // Keeps the gauge valid at `latencyMs`.
    void feed(std::int64_t latencyMs)
    {
        markLatencyGaugeAlive();
        feedLatencyGauge(latencyMs);
    }

    int lines(const char *text) const { return log.count(QtInfoMsg, text); }

    FakeClock clock;
    LogCapture log;
    CanvasCapture capture;
};

TEST_F(CanvasPts, WithoutTheGaugePtsFollowTheComposeTimeOnTheWallClock)
{
    const std::int64_t start = clock.wallNow();
    EXPECT_EQ(align(20), start - 20);
    EXPECT_EQ(align(5), start + 33 - 5);
    // Two frames composed at the same moment: n and n + 1.
    const std::int64_t same = align(0, 0);
    EXPECT_EQ(align(0), same + 1);

    std::int64_t previous = same + 1;
    for (int i = 0; i < 600; ++i) {
        const std::int64_t pts = align(i % 3 * 10, i % 2 ? 0 : 33);
        EXPECT_GT(pts, previous);
        previous = pts;
    }
    EXPECT_EQ(lines("[CANVAS-PTS-ALIGN] mode=display | lag="), 0);
    EXPECT_EQ(lines("[CANVAS-PTS-ALIGN] mode=ema | lag="), 0);
    EXPECT_EQ(lines("[CANVAS-AXIS-BRIDGE]"), 0);
}

TEST_F(CanvasPts, ForwardJumpIsHeldTwoFramesThenFollowedThroughADecayingBridge)
{
    const std::int64_t base = clock.wallNow() - 300;
    std::vector<std::int64_t> out;
    // On the display axis: the newest network frame the engine took, + 30.
    for (int k = 0; k < 5; ++k) {
        feed(300);
        recordObsFrameEntry(clock.wallNow(), base + 33 * k);
        out.push_back(align());
        EXPECT_EQ(out.back(), base + 33 * k + 30);
    }
    // The first frame has no previous output: no bridge.
    EXPECT_EQ(lines("[CANVAS-AXIS-BRIDGE]"), 0);

    // The source jumps 600 ms ahead and stays on the new axis.
    const auto jumped = [&](int k) { return base + 33 * k + 600; };
    for (int k = 5; k < 7; ++k) {
        feed(300);
        recordObsFrameEntry(clock.wallNow(), jumped(k));
        out.push_back(align());
        EXPECT_EQ(out.back(), out[out.size() - 2] + 33) << "held frame " << k;
    }
    EXPECT_EQ(lines("[CANVAS-SPIKE-GATE] blocked jump=633ms"), 1);
    EXPECT_EQ(lines("[CANVAS-SPIKE-GATE] real jump confirmed"), 0);

    feed(300);
    recordObsFrameEntry(clock.wallNow(), jumped(7));
    out.push_back(align());
    EXPECT_EQ(out.back(), out[out.size() - 2] + 33);
    EXPECT_EQ(lines(qPrintable(QStringLiteral("[CANVAS-SPIKE-GATE] real jump confirmed: follow to %1 (ref=%2, confirm=1)")
                                   .arg(jumped(7) + 30)
                                   .arg(base + 33 * 6 + 30))),
              1);
    EXPECT_EQ(lines("[CANVAS-AXIS-BRIDGE] built: gap=-600ms | event=confirm | mode=0 | build=1"), 1);

    // The offset shrinks by 8 ms a frame until the output is on the new axis.
    int k = 8;
    for (; out.back() != jumped(k - 1) + 30; ++k) {
        ASSERT_LT(k, 200);
        feed(300);
        recordObsFrameEntry(clock.wallNow(), jumped(k));
        out.push_back(align());
        const std::int64_t step = out.back() - out[out.size() - 2];
        EXPECT_TRUE(step == 41 || out.back() == jumped(k) + 30) << "frame " << k << " step " << step;
    }
    EXPECT_EQ(k - 8, 600 / 8);
}

TEST_F(CanvasPts, DisplayAxisTakesTheEntryTheEngineHadWhenItComposed)
{
    feed(300);
    const std::int64_t now = clock.wallNow();
    const std::int64_t first = now - 500, second = now - 400, third = now - 330;
    recordObsFrameEntry(now - 200, first);
    recordObsFrameEntry(now - 120, second);
    recordObsFrameEntry(now - 50, third);

    // Composed 100 ms ago: the newest entry taken by then is the second.
    const std::int64_t n = align(100, 0);
    EXPECT_EQ(n, second + 30);
    // The same source pts again: one more than the last.
    EXPECT_EQ(align(100, 0), n + 1);
    // Composed just now (outside the 1..500 ms pipe): the newest entry.
    EXPECT_EQ(align(0, 0), third + 30);
}

TEST_F(CanvasPts, ModeChangeFartherThanOneSecondPassesThroughAndAStaleGaugeFallsBack)
{
    // Compose wall clock first.
    align(0);
    const std::int64_t beforeSwitch = align(0);
    // A network camera whose clock runs 1.2 s ahead: the display axis lies
    // far ahead of the last output.
    feed(300);
    const std::int64_t now = clock.wallNow();
    recordObsFrameEntry(now, now + 1200);
    const std::int64_t switched = align(0);
    EXPECT_EQ(lines("[CANVAS-AXIS-BRIDGE] pass-through: gap=-1230ms exceeds bridge cap (event=axisSwitch, pass=1)"), 1);
    EXPECT_EQ(switched, now + 1230);
    EXPECT_GT(switched, beforeSwitch);

    // The gauge goes stale: back to the compose wall clock, with its line,
    // bridged to one nominal frame after the last output.
    advance(2001);
    const std::int64_t fallback = align(0);
    EXPECT_EQ(lines("[CANVAS-PTS-ALIGN] gauge stale, fell back to compose wall clock | axisSwitch=2"), 1);
    EXPECT_EQ(lines("[CANVAS-AXIS-BRIDGE] built: gap=-771ms | event=axisSwitch | mode=2 | build=1"), 1);
    EXPECT_EQ(fallback, switched + 33);
}

} // namespace
