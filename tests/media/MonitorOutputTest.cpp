/*
 * Tests the monitor audio output with no sound server, a fake clock and a captured log, covering
 * its deferred sink start, its handling of a full ring, its watermark depth and the storm of
 * zero-consume underruns. The fixture builds a fresh output per test, records each xrun the output
 * reports and feeds it a settable processed-microseconds value. Helpers play numbered 20 ms mix
 * frames and stage underruns spaced on the fake clock, so every timing threshold is reached to the
 * millisecond.
 */
#include "app/code/controller/media/VXQaudioOutput.h"

#include "MonitorTestSupport.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

using namespace tavro::test::audio;
using tavro::test::FakeClock;
using tavro::test::LogCapture;

namespace {

class MonitorOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server address is set before the output is built, so the output is made against that
        // socket name rather than any server the environment names.
        withoutSoundServer();
        // Counts kept for the whole class are cleared before each output is made, so a test does
        // not inherit counts from an earlier one.
        VXQaudioOutput::resetProcessCountsForTests();
        output = std::make_unique<VXQaudioOutput>();
        // Only xruns the output passes on reach this vector; underruns isolated during a storm
        // never show up here.
        output->setXrunCallback([this](XrunType type) { xruns.push_back(type); });
        // The output reads processedUs through this lambda each time it asks; a test raises it to
        // make the sink look as if it played real audio.
        output->setProcessedUsecsSource([this] { return processedUs; });
    }

    // Returns the bytes written by the last play only, or 0 when count is 0; frames are stamped
    // 1000, 1020, 1040… ms, 20 ms apart.
    int playFrames(int count)
    {
        int written = 0;
        for (int i = 0; i < count; ++i)
            written = output->play(mixFrame(1000 + 20 * i));
        return written;
    }

    // Moving the clock first sets the spacing the output measures between this underrun and the
    // one before.
    void underrun(qint64 afterMs)
    {
        clock.advance(afterMs);
        output->handleStateChanged(QAudio::IdleState);
    }

    FakeClock clock;
    LogCapture logs;
    std::unique_ptr<VXQaudioOutput> output;
    std::vector<XrunType> xruns;
    qint64 processedUs = 0;
};

TEST_F(MonitorOutputTest, StartsTheSinkOnceWhenTwoFramesAreBuffered)
{
    EXPECT_EQ(playFrames(1), kMixFrameBytes);
    // The start is queued, so only event processing can run it; with one frame buffered it stays
    // off.
    QCoreApplication::processEvents();
    EXPECT_FALSE(output->isSinkStarted());
    EXPECT_EQ(output->bufferedFrames(), 1u);

    playFrames(3);
    // Four whole 7680-byte frames are buffered, so the exact count has no fractional part.
    EXPECT_DOUBLE_EQ(output->bufferedFramesExact(), 4.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(output->isSinkStarted());
    EXPECT_EQ(logs.count(QtInfoMsg, "Deferred start: audioSink started"), 1);

    // A null frame and a frame with no AVFrame attached both write nothing and return 0.
    EXPECT_EQ(output->play(nullptr), 0);
    EXPECT_EQ(output->play(std::make_shared<vx::Frame>(vx::FrameType::Audio)), 0);
    EXPECT_EQ(logs.count(QtInfoMsg, "frame == nullptr || frame->data == nullptr"), 1);
}

TEST_F(MonitorOutputTest, AFullRingBeforeTheStartIsClearedAndReportedAsAnOverrun)
{
    // Seven frames fill the ring; the start is queued but has not run.
    EXPECT_EQ(playFrames(7), kMixFrameBytes);
    // The eighth frame finds the ring full while the sink has not started, so the ring is emptied
    // and one Overrun reported; the later log's available=53760 is 7 × 7680 bytes.
    EXPECT_EQ(output->play(mixFrame(2000)), 0);
    EXPECT_EQ(output->bufferedFrames(), 0u);
    EXPECT_EQ(logs.count(QtWarningMsg, "Deadlock broken: buffer full + WASAPI stopped, cleared buffer"), 1);
    EXPECT_EQ(xruns, std::vector<XrunType>{Overrun});
    EXPECT_EQ(logs.count(QtWarningMsg, "dropCount=1"), 1);

    // Within 500 ms: dropped and counted, neither reported nor warned of.
    playFrames(7);
    clock.advance(499);
    EXPECT_EQ(output->play(mixFrame(3000)), 0);
    EXPECT_EQ(xruns.size(), 1u);
    EXPECT_EQ(logs.count(QtWarningMsg, "write overflow"), 1);

    // The overrun is reported again after 500 ms, the warning after 5 s
    // with every drop counted.
    playFrames(7);
    // Exactly 500 ms after the first overrun the drop is reported again, while the warning stays
    // at one.
    clock.advance(1);
    output->play(mixFrame(4000));
    EXPECT_EQ(xruns.size(), 2u);
    EXPECT_EQ(logs.count(QtWarningMsg, "write overflow"), 1);
    playFrames(7);
    clock.advance(4500);
    // 5000 ms after the first warning a second one is logged; its dropCount=4 counts the drops
    // from this play and the three plays above.
    output->play(mixFrame(5000));
    EXPECT_EQ(logs.count(QtWarningMsg, "| pts=5000 | dataSize=7680 | available=53760 | freeSpace=0 | dropCount=4"),
              1);
}

TEST_F(MonitorOutputTest, WatermarkDepthFollowsTheLinesAndGrowsToItsCeiling)
{
    struct Reset
    {
        bool network;
        unsigned devices;
        unsigned depth;
    };
    // The first leaves the initial 2: nothing is logged.
    for (const Reset r : {Reset{false, 1, 2}, Reset{false, 2, 3}, Reset{false, 1, 2}, Reset{true, 1, 3}}) {
        // Local devices with one line give depth 2, two lines give 3, and a network line gives 3.
        output->resetWatermarkDepth(r.network, r.devices);
        EXPECT_EQ(output->watermarkDepth(), r.depth);
    }
    // The first reset leaves 2 unchanged, so only the three that change the depth are logged.
    EXPECT_EQ(logs.count(QtInfoMsg, "[VXQaudioOutput] Watermark reset:"), 3);
    EXPECT_EQ(logs.count(QtInfoMsg, "Watermark reset: 3 -> 2 | device: USB | totalDevices: 1"), 1);

    struct Growth
    {
        unsigned frames;
        unsigned start;
        std::vector<unsigned> steps;
        const char *kind;
    };
    for (const Growth &g : {Growth{7, 2, {3, 3}, "USB"}, Growth{10, 3, {4, 4}, "NET"}}) {
        // A 7-frame ring caps the depth at 3 from a start of 2, and a 10-frame network ring caps
        // it at 4 from 3; each of the two increases logs a line ending at the cap, the second
        // included.
        output->setBufferFrames(g.frames);
        output->resetWatermarkDepth(g.frames == 10, 1);
        ASSERT_EQ(output->watermarkDepth(), g.start);
        for (unsigned expected : g.steps) {
            output->increaseWatermark();
            EXPECT_EQ(output->watermarkDepth(), expected) << g.frames;
        }
        EXPECT_EQ(logs.count(QtInfoMsg, QStringLiteral("-> %1 | max: %1 | device: %2").arg(g.steps.back()).arg(g.kind)),
                  2);
    }
    // The ring follows the frame count; its re-armed watermark keeps one
    // frame of room.
    output->setBufferFrames(3);
    playFrames(3);
    EXPECT_EQ(output->bufferedFrames(), 3u);
    // A 3-frame ring is full after three frames, so a fourth returns 0.
    EXPECT_EQ(output->play(mixFrame(9000)), 0);
    output->stopAndReset();
    // The re-armed watermark is 2 frames, 2 × 7680 = 15360 bytes.
    EXPECT_EQ(logs.count(QtInfoMsg, "stopAndReset | watermark: 2 frames ( 15360 bytes)"), 1);
}

TEST_F(MonitorOutputTest, ZeroConsumeUnderrunsEnterTheStormAndRebuildWithBackOff)
{
    // A 3 s gap starts the count again.
    for (int i = 0; i < 4; ++i)
        underrun(1000);
    // The gap of 3000 ms restarts the count, so this underrun and the four after it make five in a
    // row.
    underrun(3000);
    for (int i = 0; i < 4; ++i)
        underrun(2000);
    EXPECT_FALSE(output->isStormActive());
    EXPECT_EQ(xruns.size(), 9u);

    // The sixth in a row under 2.001 s apart: storm, and a rebuild at once.
    underrun(2000);
    EXPECT_TRUE(output->isStormActive());
    // The sixth underrun enters the storm and is not passed to the mixer, so the count stays at 4
    // + 1 + 4 = 9.
    EXPECT_EQ(xruns.size(), 9u);
    EXPECT_EQ(logs.count(QtCriticalMsg, "[SINK-STORM] entered: consecutive zero-consume underruns: 6"), 1);
    EXPECT_EQ(logs.count(QtCriticalMsg, "next backoff ms: 5000"), 1);

    struct Step
    {
        qint64 afterMs;
        const char *rebuild;
    };
    // Each rebuild waits out the back-off set by the one before.
    const Step steps[] = {{4999, nullptr},  {1, "25000"},     {24999, nullptr},
                          {1, "30000"},     {29999, nullptr}, {1, "30000"}};
    // Entering the storm already rebuilt once; each step's string is the back-off its rebuild sets
    // and serves only to mark that a rebuild happens.
    int rebuilds = 1;
    for (const Step &s : steps) {
        // Back-offs run 5000, 25000 then 30000 ms; one millisecond short of each, no rebuild is
        // logged.
        underrun(s.afterMs);
        if (s.rebuild)
            ++rebuilds;
        EXPECT_EQ(logs.count(QtCriticalMsg, "[SINK-STORM] rebuilding audio sink"), rebuilds) << s.afterMs;
    }
    EXPECT_EQ(logs.count(QtCriticalMsg, "next backoff ms: 30000"), 2);
    EXPECT_EQ(xruns.size(), 9u);

    // The queued rebuilds build a new sink, buffering again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(output->isBuffering());
    EXPECT_FALSE(output->isSinkStarted());

    // Real playback ends the storm; the next underrun reaches the mixer.
    processedUs = 60000;
    underrun(10);
    EXPECT_FALSE(output->isStormActive());
    EXPECT_EQ(logs.count(QtCriticalMsg, "[SINK-STORM] cleared: sink resumed real playback | processedUs: 60000"), 1);
    EXPECT_EQ(xruns.size(), 10u);
    EXPECT_EQ(xruns.back(), Underrun);

    // A storm entered again waits only the 1 s back-off since the last
    // rebuild.
    processedUs = 0;
    for (int i = 0; i < 5; ++i)
        underrun(100);
    // The sixth underrun comes 10 + 5 × 100 + 489 = 999 ms after the last rebuild, 1 ms short of
    // the back-off, so the storm is entered with no rebuild yet.
    underrun(489);
    EXPECT_TRUE(output->isStormActive());
    EXPECT_EQ(logs.count(QtCriticalMsg, "[SINK-STORM] rebuilding audio sink"), rebuilds);
    underrun(1);
    EXPECT_TRUE(output->isStormActive());
    EXPECT_EQ(logs.count(QtCriticalMsg, "[SINK-STORM] rebuilding audio sink"), rebuilds + 1);
}

TEST_F(MonitorOutputTest, UnderrunsInAStormAreIsolatedAndEverySixtyFourthLogged)
{
    for (int i = 0; i < 6; ++i)
        underrun(10);
    for (int i = 1; i < 130; ++i)
        underrun(10);
    // The first five underruns reach the mixer; the sixth enters the storm and the 129 after it
    // are isolated.
    EXPECT_EQ(xruns.size(), 5u);
    const QStringList isolated = logs.matching(QtCriticalMsg, "[SINK-STORM] underrun isolated");
    // Isolated underruns are logged at totals 1, 65 and 129, one line every 64 starting from the
    // first.
    ASSERT_EQ(isolated.size(), 3);
    EXPECT_TRUE(isolated[0].endsWith("total: 1"));
    EXPECT_TRUE(isolated[1].endsWith("total: 65"));
    EXPECT_TRUE(isolated[2].endsWith("total: 129"));
}

} // namespace
