/*
 * Tests the glue between FFmpeg and the rest of the program in VXFFmpegHelper. It covers one-time
 * environment setup with log-level validation, routing of av_log messages to a line sink or a
 * capture sink, and level letters. It also covers conversion of raw RIST statistics records,
 * error-record formatting, the avLog, latency and decode-time hooks, and kernel-release parsing.
 * Each test installs sinks through a Sinks object whose destructor removes them and calls
 * resetForTests, so a later initEnvironment counts as a first one again. The routing tests set
 * av_log's level directly to choose the threshold.
 */
#include "VXFFmpegHelper.h"
#include "VXFFmpegHelper_p.h"
#include "ffmpeg_compat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The sink lambdas capture this, so a Sinks must outlive every log call it is meant to record and
// must not be copied or moved.
struct Sinks
{
    // lines gets forwarded messages with their level-letter prefix, while captured gets the raw
    // text without one.
    std::vector<std::string> lines;
    std::vector<std::string> captured;

    Sinks()
    {
        VXFFmpegHelper::setFFmpegLogSink([this](const std::string &line) { lines.push_back(line); });
    }
    ~Sinks()
    {
        VXFFmpegHelper::setFFmpegLogSink({});
        VXFFmpegHelper::setLogCaptureSink({});
        VXFFmpegHelper::resetForTests();
    }
    void capture(bool on)
    {
        if (on)
            VXFFmpegHelper::setLogCaptureSink([this](const std::string &text) { captured.push_back(text); });
        else
            VXFFmpegHelper::setLogCaptureSink({});
    }
};

TEST(AvFFmpegHelper, InvalidLevelBecomesErrorAndOnlyTheFirstInitCounts)
{
    Sinks sinks;
    // 33 is not one of FFmpeg's log levels, so the level falls back to AV_LOG_ERROR (16), which
    // the version line reports.
    VXFFmpegHelper::initEnvironment(33);
    EXPECT_EQ(av_log_get_level(), AV_LOG_ERROR);
    ASSERT_EQ(sinks.lines.size(), 1u);
    // rfind with position 0 tests that the line starts with the prefix.
    EXPECT_EQ(sinks.lines[0].rfind("FFmpeg version:", 0), 0u);
    EXPECT_NE(sinks.lines[0].find(av_version_info()), std::string::npos);
    // The version line ends with the chosen level and its letter, and " logLevel=16[E]" is exactly
    // 15 characters.
    EXPECT_EQ(sinks.lines[0].substr(sinks.lines[0].size() - 15), " logLevel=16[E]");

    // A second init changes neither the level nor the logged lines.
    VXFFmpegHelper::initEnvironment(AV_LOG_DEBUG);
    EXPECT_EQ(av_log_get_level(), AV_LOG_ERROR);
    EXPECT_EQ(sinks.lines.size(), 1u);
}

TEST(AvFFmpegHelper, QuietLevelIsInvalidToo)
{
    Sinks sinks;
    // AV_LOG_QUIET is refused like 33, and this init counts as a first one because the previous
    // test's Sinks called resetForTests.
    VXFFmpegHelper::initEnvironment(AV_LOG_QUIET);
    EXPECT_EQ(av_log_get_level(), AV_LOG_ERROR);
    ASSERT_EQ(sinks.lines.size(), 1u);
    EXPECT_NE(sinks.lines[0].find("logLevel=16[E]"), std::string::npos);
}

TEST(AvFFmpegHelper, RoutesFFmpegMessagesByLevel)
{
    // This runs before any Sinks exists, so whatever it logs reaches none of the per-row vectors.
    VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
    struct Row
    {
        int threshold;
        bool capture;
        int level;
        const char *line;     // expected at the line sink, or null
        const char *captured; // expected at the capture sink, or null
    };
    const Row rows[] = {
        {AV_LOG_ERROR, false, AV_LOG_WARNING, nullptr, nullptr},
        {AV_LOG_ERROR, false, AV_LOG_ERROR, "[E] text 7\n", nullptr},
        {AV_LOG_INFO, true, AV_LOG_INFO, nullptr, "text 7\n"},
        {AV_LOG_INFO, true, AV_LOG_ERROR, "[E] text 7\n", nullptr},
        // Levels are compared for equality: info under a verbose threshold is not captured.
        {AV_LOG_VERBOSE, true, AV_LOG_INFO, "[I] text 7\n", nullptr},
        {AV_LOG_TRACE, false, AV_LOG_TRACE, "[T] text 7\n", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.threshold) + "/" + std::to_string(row.level));
        Sinks sinks;
        sinks.capture(row.capture);
        // The row's threshold replaces the level that initEnvironment set.
        av_log_set_level(row.threshold);
        av_log(nullptr, row.level, "text %d\n", 7);
        EXPECT_EQ(sinks.lines, row.line ? std::vector<std::string>{row.line} : std::vector<std::string>{});
        EXPECT_EQ(sinks.captured, row.captured ? std::vector<std::string>{row.captured} : std::vector<std::string>{});
    }
}

TEST(AvFFmpegHelper, LongMessagesAreCutWithoutOverrun)
{
    VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
    Sinks sinks;
    const std::string longText(10000, 'x');
    av_log(nullptr, AV_LOG_ERROR, "%s", longText.c_str());
    ASSERT_EQ(sinks.lines.size(), 1u);
    // Text beyond 4095 characters is dropped before the letter prefix is added, and no newline is
    // appended.
    EXPECT_EQ(sinks.lines[0], "[E] " + longText.substr(0, 4095));
}

TEST(AvFFmpegHelper, DisabledForwardingSilencesEverySink)
{
    VXFFmpegHelper::initEnvironment(AV_LOG_INFO);
    Sinks sinks;
    sinks.capture(true);
    // After this call no level reaches either sink, not even panic, although both sinks are still
    // installed.
    VXFFmpegHelper::disableLogForwarding();
    for (const int level : {AV_LOG_PANIC, AV_LOG_ERROR, AV_LOG_INFO})
        av_log(nullptr, level, "after teardown\n");
    EXPECT_TRUE(sinks.lines.empty());
    EXPECT_TRUE(sinks.captured.empty());
}

TEST(AvFFmpegHelper, LevelLetters)
{
    // Multiples of 8 from 0 to 56 map to FFmpeg's level letters, and negative values or values
    // between steps give '?'.
    const std::pair<int, char> rows[] = {{0, 'P'},  {8, 'F'},  {16, 'E'}, {24, 'W'}, {32, 'I'},
                                         {40, 'V'}, {48, 'D'}, {56, 'T'}, {-8, '?'}, {12, '?'}};
    for (const auto &[level, letter] : rows)
        EXPECT_EQ(VXFFmpegHelper::logLevelLetter(level), letter) << level;
}

// Builds a zeroed record of kRawRistStatsSize bytes with a distinct value at each fixed offset,
// copied in native byte order by memcpy. The conversion test reads each value back under its
// field, so the offsets pin the layout ristStatsCallback reads. The url is stored as a raw pointer
// at offset 104, so the string must outlive the callback.
std::vector<unsigned char> rawRistRecord(const char *url)
{
    std::vector<unsigned char> raw(VXFFmpegHelper::kRawRistStatsSize, 0);
    auto put = [&](std::size_t offset, auto value) { std::memcpy(raw.data() + offset, &value, sizeof(value)); };
    put(0, std::uint32_t{42});
    put(8, std::uint64_t{1} << 63);
    put(16, std::uint64_t{900});
    put(24, std::uint32_t{5});
    put(28, std::uint32_t{100});
    put(32, std::uint32_t{6});
    put(40, ~std::uint64_t{0});
    put(48, std::uint64_t{2500});
    put(56, std::uint64_t{40000});
    put(64, std::uint64_t{4294967});
    put(72, std::uint32_t{33});
    put(80, 97.5);
    put(88, std::uint32_t{3});
    put(92, std::uint32_t{4});
    put(96, std::uint64_t{1200});
    put(104, url);
    return raw;
}

TEST(AvFFmpegHelper, ConvertsRawRistStatistics)
{
    std::vector<VXFFmpegHelper::RistNetStats> reports;
    VXFFmpegHelper::setRistStatsSink([&](const VXFFmpegHelper::RistNetStats &s) { reports.push_back(s); });

    const auto withUrl = rawRistRecord("rist://127.0.0.1:8193");
    VXFFmpegHelper::ristStatsCallback(withUrl.data());
    // A record with a null url still reports, with an empty url, but a null record is ignored, so
    // three calls give two reports.
    VXFFmpegHelper::ristStatsCallback(rawRistRecord(nullptr).data());
    VXFFmpegHelper::ristStatsCallback(nullptr);
    ASSERT_EQ(reports.size(), 2u);

    const VXFFmpegHelper::RistNetStats &s = reports[0];
    EXPECT_EQ(s.flowId, 42u);
    // 1 << 63 converts to a double exactly.
    EXPECT_EQ(s.bandwidthBps, 9223372036854775808.0);
    EXPECT_EQ(s.receivedPackets, 900u);
    EXPECT_EQ(s.extraCount1, 5u);
    EXPECT_EQ(s.lostPackets, 100u);
    EXPECT_EQ(s.extraCount2, 6u);
    EXPECT_EQ(s.minSpacingMs, 0.0);
    // 2500 and 40000 come back as 2.5 and 40.0, so these spacing fields are divided by 1000.
    EXPECT_EQ(s.spacingMs, 2.5);
    EXPECT_EQ(s.maxSpacingMs, 40.0);
    EXPECT_EQ(s.jitterMs, 1.0);
    EXPECT_EQ(s.rttMs, 33u);
    EXPECT_EQ(s.qualityPct, 97.5);
    EXPECT_EQ(s.droppedLate, 3u);
    EXPECT_EQ(s.droppedFull, 4u);
    EXPECT_EQ(s.bufferMs, 1200u);
    EXPECT_EQ(s.url, "rist://127.0.0.1:8193");
    EXPECT_EQ(reports[1].url, "");

    // The stock FFmpeg has no statistics export: unregistering is a no-op, and
    // without a sink the converter stays silent.
    EXPECT_EQ(VXFFmpegHelper::ristStatsExport(), nullptr);
    VXFFmpegHelper::setRistStatsSink({});
    VXFFmpegHelper::ristStatsCallback(withUrl.data());
    EXPECT_EQ(reports.size(), 2u);
}

TEST(AvFFmpegHelper, ErrorRecordAndItsLimit)
{
    EXPECT_EQ(formatFFmpegError("src/frameworks/av/VXEncoder.cpp", 120, "Invalid argument", "avcodec_open2", -22),
              "FFmpegError{\n\tfile:src/frameworks/av/VXEncoder.cpp;\n\tline:120;\n\terror_api:avcodec_open2;\n"
              "\terror_code:-22;\n\tdescription:Invalid argument;\n}");
    const std::string cut = formatFFmpegError("f", 1, std::string(600, 'd').c_str(), "api", -1);
    // 600 description characters push the record past its limit, and the result is cut to 511
    // characters.
    EXPECT_EQ(cut.size(), 511u);
    EXPECT_EQ(ffmpegErrorString(AVERROR(EIO)), "Input/output error");
    EXPECT_FALSE(ffmpegErrorString(-123456789).empty());
}

TEST(AvFFmpegHelper, AvLogReachesTheInstalledSinkOnly)
{
    // With no sink installed avLog drops the message, and clearing the sink drops later ones too.
    avLog("nobody listens", 0);
    std::vector<std::pair<std::string, int>> seen;
    setAvLogSink([&](const std::string &message, int code) { seen.emplace_back(message, code); });
    avLog("encoder failed", -22);
    setAvLogSink({});
    avLog("dropped", 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("encoder failed"), -22));
}

// The hook lambdas capture nothing, so their calls are gathered in these namespace-scope vectors.
std::vector<std::pair<int, std::int64_t>> g_stages;
std::vector<std::int64_t> g_decodeTimes;

TEST(AvFFmpegHelper, LatencyHooksAreCalledWhileSet)
{
    // Reports made before a hook is set, or after it is cleared with nullptr, are dropped.
    reportLatencyStage(2, 5);
    setLatencyStageHook([](int kind, std::int64_t pts) { g_stages.emplace_back(kind, pts); });
    setDecodeTimeHook([](std::int64_t us) { g_decodeTimes.push_back(us); });
    reportLatencyStage(1, 40);
    reportDecodeTime(1500);
    setLatencyStageHook(nullptr);
    setDecodeTimeHook(nullptr);
    reportLatencyStage(0, 80);
    reportDecodeTime(7);
    EXPECT_EQ(g_stages, (std::vector<std::pair<int, std::int64_t>>{{1, 40}}));
    EXPECT_EQ(g_decodeTimes, std::vector<std::int64_t>{1500});
}

TEST(AvFFmpegHelper, OsVersionFromTheKernelRelease)
{
    const auto debian = VXFFmpegHelper::parseOsRelease("6.1.0-18-amd64");
    // The first two numbers give major.minor and the third gives the build, so "-18-amd64" does
    // not count.
    EXPECT_EQ(osVersionText(debian), "6.1, Build 0");
    const auto large = VXFFmpegHelper::parseOsRelease("5.15.70001");
    EXPECT_EQ(osVersionText(large), "5.15, Build 4465"); // 70001 & 0xFFFF
    EXPECT_EQ(osVersionText(VXFFmpegHelper::parseOsRelease("unknown")), "0.0, Build 0");
    // getOsVersionInfo returns the same object on every call.
    EXPECT_EQ(&getOsVersionInfo(), &getOsVersionInfo());
    EXPECT_GT(getOsVersionInfo().major, 0u);
}

} // namespace
