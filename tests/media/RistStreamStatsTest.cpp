/*
 * Checks the RIST statistics singleton end to end. Reports enter through updateStats, either
 * directly or through the FFmpeg helper's raw callback and the installed sink. They are stored per
 * flow id and announced by statsUpdated with the flow and the camera registered for the report's
 * URL, and each produces an info summary line that is throttled per flow. All tests share the one
 * instance, so records, registrations and the sink persist between tests, and each test uses its
 * own flow ids. LogCapture reads the lines back, and FakeClock drives the throttle.
 */
#include "VXFFmpegHelper.h"
#include "app/code/controller/media/RistStreamStats.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using tavro::test::FakeClock;
using tavro::test::LogCapture;
using Stats = VXFFmpegHelper::RistNetStats;

namespace {

// Only the flow id and URL are set; every other field keeps the default that RecordsAreCopies
// checks for an unknown flow.
Stats report(std::uint32_t flow, const std::string &url = {})
{
    Stats stats;
    stats.flowId = flow;
    stats.url = url;
    return stats;
}

// Selects the summary lines: info lines that start with the tag followed by the camera field.
QStringList summaries(const LogCapture &log)
{
    return log.matching(QtInfoMsg, "[RIST-STATS] cam=");
}

} // namespace

TEST(RistStreamStatsTest, SummaryLinesAtMostOncePer900MsPerFlow)
{
    FakeClock clock;
    LogCapture log;
    RistStreamStats *stats = RistStreamStats::getInstance();
    QSignalSpy updates(stats, &RistStreamStats::statsUpdated);
    struct Step
    {
        qint64 advanceMs;
        std::uint32_t flow;
        bool logged;
    };
    // Clock advances add up: flow 1 logs at 0, is held at 500 and 899 ms, and logs again at 900.
    // Flow 2 keeps its own timer from its line at 0, so it logs at 900 too, and a second report in
    // that same millisecond is held.
    const Step steps[] = {
        {0, 1, true},    // the first report of a flow
        {0, 2, true},    // another flow in the same millisecond
        {500, 1, false}, // 500 ms after flow 1's line
        {399, 1, false}, // 899 ms
        {1, 1, true},    // 900 ms
        {0, 2, true},    // 900 ms after flow 2's own line
        {0, 2, false},
    };
    int expectedLines = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step &step = steps[i];
        clock.advance(step.advanceMs);
        stats->updateStats(report(step.flow));
        expectedLines += step.logged ? 1 : 0;
        EXPECT_EQ(summaries(log).size(), expectedLines) << "step " << i;
    }
    // Every report is announced, logged or not.
    EXPECT_EQ(updates.count(), int(std::size(steps)));
}

TEST(RistStreamStatsTest, SummaryFigures)
{
    LogCapture log;
    RistStreamStats *stats = RistStreamStats::getInstance();

    // The worked example, the whole line.
    Stats example = report(10);
    example.receivedPackets = 9900;
    example.lostPackets = 100;
    example.qualityPct = 97.5;
    example.bandwidthBps = 4.5e6;
    example.minSpacingMs = 1.25;
    example.maxSpacingMs = 4.5;
    example.jitterMs = 0.5;
    example.rttMs = 12;
    example.droppedLate = 3;
    example.droppedFull = 4;
    example.bufferMs = 200;
    stats->updateStats(example);
    // Each figure follows from the report: 4.5e6 bps is 4500.0 kbps, and the raw loss is 100 minus
    // the 97.5 quality. The residual loss is 100 lost of 9900 plus 100 packets, 1.00%, and the
    // jitter range is 4.5 minus 1.25 ms. The camera is -1 because no camera is registered for the
    // empty URL.
    EXPECT_EQ(summaries(log),
              QStringList{"[RIST-STATS] cam=-1 flow=10 bwKbps=4500.0 lossRawPct=2.50 lossResPct=1.00 "
                          "jitterRangeMs=3.25 jitterRfcMs=0.50 rttMs=12 dropLate=3 dropFull=4 bufMs=200"});

    struct Case
    {
        const char *name;
        std::uint32_t received;
        std::uint32_t lost;
        double jitterMin;
        double jitterMax;
        const char *expected;
        std::uint32_t storedLost;
    };
    // The residual loss is lost over received plus lost: 0.00 when both are 0, and 32767 of 65534
    // is 50%. A lost count of 32768 or more is stored as 0 with one warning naming the flow. A
    // spacing minimum above the maximum gives a range of 0.
    const Case cases[] = {
        {"nothing received or lost", 0, 0, 0, 0, "lossResPct=0.00 jitterRangeMs=0.00", 0},
        {"jitter minimum above the maximum", 100, 0, 5.0, 2.0, "jitterRangeMs=0.00", 0},
        {"lost 32767 is kept", 32767, 32767, 0, 0, "lossResPct=50.00", 32767},
        {"lost 32768 is zeroed", 100, 32768, 0, 0, "lossResPct=0.00", 0},
    };
    // The cases use flows 21 to 24, so the fourth case's warning names flow 24.
    std::uint32_t flow = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Stats s = report(++flow);
        s.receivedPackets = c.received;
        s.lostPackets = c.lost;
        s.minSpacingMs = c.jitterMin;
        s.maxSpacingMs = c.jitterMax;
        stats->updateStats(s);
        const QStringList lines = summaries(log);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(c.expected)) << lines[0].toStdString();
        EXPECT_EQ(stats->getStats(flow).lostPackets, c.storedLost);
        EXPECT_EQ(log.count(QtWarningMsg, "exceeds half ring"), c.lost >= 32768 ? 1 : 0);
    }
    EXPECT_EQ(log.count(QtWarningMsg, "[RIST-STATS] flow=24 lost=32768 exceeds half ring, librist ring-wrap "
                                      "artifact, zeroed for stats"),
              1);
}

TEST(RistStreamStatsTest, FlowsAreTiedToTheirCameras)
{
    RistStreamStats *stats = RistStreamStats::getInstance();
    QSignalSpy updates(stats, &RistStreamStats::statsUpdated);
    const std::string url = "rist://@127.0.0.1:8193";
    // The second argument of statsUpdated is the camera id, -1 when no camera is registered for
    // the report's URL.
    const auto lastCamera = [&] { return updates.takeLast().at(1).toLongLong(); };

    stats->updateStats(report(5, url));
    EXPECT_EQ(lastCamera(), -1);
    stats->registerFlow(QString::fromStdString(url), 3);
    stats->updateStats(report(5, url));
    EXPECT_EQ(lastCamera(), 3);
    stats->updateStats(report(5, url + "/other"));
    EXPECT_EQ(lastCamera(), -1); // the whole URL, exactly
    // The largest unsigned id arrives as 4294967295, not wrapped to -1.
    const std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
    stats->registerFlow(QString::fromStdString(url), largest);
    stats->updateStats(report(5, url));
    EXPECT_EQ(lastCamera(), qlonglong(largest));
    stats->unregisterFlow(QString::fromStdString(url));
    stats->updateStats(report(5, url));
    EXPECT_EQ(lastCamera(), -1);
    // Unregistering only removes the camera binding; the flow's stored record is kept.
    EXPECT_EQ(stats->getStats(5).url, url); // the record stays
}

TEST(RistStreamStatsTest, RecordsAreCopies)
{
    RistStreamStats *stats = RistStreamStats::getInstance();
    // An unknown flow yields a default record: 100% quality, zero counters and an empty URL.
    const Stats unknown = stats->getStats(12345);
    EXPECT_EQ(unknown.flowId, 0u);
    EXPECT_EQ(unknown.qualityPct, 100.0);
    EXPECT_EQ(unknown.receivedPackets, 0u);
    EXPECT_EQ(unknown.bandwidthBps, 0.0);
    EXPECT_EQ(unknown.bufferMs, 0u);
    EXPECT_TRUE(unknown.url.empty());

    Stats first = report(8, "rist://@127.0.0.1:1");
    first.receivedPackets = 10;
    stats->updateStats(first);
    const Stats held = stats->getStats(8);
    Stats second = report(8, "rist://@127.0.0.1:2");
    second.receivedPackets = 20;
    stats->updateStats(second);
    // The record taken before the second report keeps its old values.
    EXPECT_EQ(held.receivedPackets, 10u);
    EXPECT_EQ(held.url, "rist://@127.0.0.1:1");
    EXPECT_EQ(stats->getStats(8).receivedPackets, 20u);
}

// A raw report of the FFmpeg build through the statistics sink, as the media
// controller installs it.
TEST(RistStreamStatsTest, RawReportThroughTheSink)
{
    RistStreamStats *stats = RistStreamStats::getInstance();
    QSignalSpy updates(stats, &RistStreamStats::statsUpdated);
    // The sink forwards each decoded raw report to the singleton, just as the media controller's
    // sink does.
    VXFFmpegHelper::setRistStatsSink([](const Stats &s) { RistStreamStats::getInstance()->updateStats(s); });
    const std::string url = "rist://@127.0.0.1:8200";
    stats->registerFlow(QString::fromStdString(url), 6);

    // A zeroed raw record of the helper's size is filled at fixed offsets; the assertions below
    // show which stored fields these values reach. The URL is written as the pointer value of the
    // string's characters, so the string must outlive the callback.
    std::vector<unsigned char> raw(VXFFmpegHelper::kRawRistStatsSize, 0);
    const auto put = [&](std::size_t offset, auto value) { std::memcpy(raw.data() + offset, &value, sizeof(value)); };
    put(0, std::uint32_t{31});
    put(8, std::uint64_t{4500000});
    put(16, std::uint64_t{9900});
    put(28, std::uint32_t{100});
    put(80, 97.5);
    put(96, std::uint64_t{1000});
    put(104, url.c_str());
    VXFFmpegHelper::ristStatsCallback(raw.data());
    // Removes the sink again so it is installed only for this test.
    VXFFmpegHelper::setRistStatsSink({});

    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.at(0).at(0).toUInt(), 31u);
    EXPECT_EQ(updates.at(0).at(1).toLongLong(), 6);
    const Stats stored = stats->getStats(31);
    EXPECT_EQ(stored.receivedPackets, 9900u);
    EXPECT_EQ(stored.lostPackets, 100u);
    EXPECT_EQ(stored.qualityPct, 97.5);
    EXPECT_EQ(stored.bufferMs, 1000u);
    EXPECT_EQ(stored.url, url);
}
