// The engine's log file: pruning by count, the repeat filter, line
// splitting, silence on close, and the file-name stamps.

#include "app/code/obs_frontend/EngineLog.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tavro::test::TempDir;

namespace {

// The engine's logging call as it reaches the installed handler.
void engineLog(std::fstream &file, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Packs the arguments into a va_list and hands them to the installed handler at level 300
// (LOG_INFO in libobs), with the open file as the handler's parameter.
void engineLog(std::fstream &file, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    engineLogHandler(300, format, args, &file);
    va_end(args);
}

class EngineLogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler keeps state across calls (the repeat count, the disabled flag), so each test
        // starts it afresh.
        resetEngineLogStateForTests();
        path = fs::path(dir.path().toStdString()) / "log.txt";
        // Opened for reading and writing and truncated, so each test starts from an empty file.
        file.open(path, std::ios::in | std::ios::out | std::ios::trunc);
        ASSERT_TRUE(file.is_open());
    }

    // The lines written, each without its "HH:MM:SS.mmm: " prefix, which is
    // checked on the way.
    std::vector<std::string> lines()
    {
        std::ifstream in(path);
        std::vector<std::string> result;
        // The prefix is fourteen characters, "HH:MM:SS.mmm: ", which is why each line is cut at
        // 14.
        static const std::regex prefix(R"(^\d\d:\d\d:\d\d\.\d\d\d: )");
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(std::regex_search(line, prefix)) << line;
            result.push_back(line.size() >= 14 ? line.substr(14) : line);
        }
        return result;
    }

    TempDir dir;
    fs::path path;
    std::fstream file;
};

} // namespace

TEST_F(EngineLogFile, FortyNearRepeatsWriteThirtyOneLinesAndTheSummaryBeforeTheNextMessage)
{
    // Forty messages alike but for the number: the first 31 are written, the other 9 are only
    // counted.
    for (int i = 0; i < 40; ++i)
        engineLog(file, "frame %d late", 100 + i);
    // The summary for the 9 held back is not written yet; it waits for a different message.
    EXPECT_EQ(lines().size(), 31u);

    engineLog(file, "%s", "something else");
    const std::vector<std::string> written = lines();
    // 31 written lines, then the summary of 40 - 31 = 9, then the new message: 33 lines.
    ASSERT_EQ(written.size(), 33u);
    EXPECT_EQ(written[0], "frame 100 late");
    EXPECT_EQ(written[30], "frame 130 late");
    EXPECT_EQ(written[31], "Last log entry repeated for 9 more lines");
    EXPECT_EQ(written[32], "something else");
}

TEST_F(EngineLogFile, MessagesSplitAtLineFeedsWithOneTimeStamp)
{
    // A CR before an LF is dropped, and each LF splits, so a trailing LF here and a leading LF in
    // the next message each give one empty line.
    engineLog(file, "a\r\nb\n");
    engineLog(file, "\nfirst\nsecond");
    engineLog(file, "debug-level %d", 400);
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "b", "", "", "first", "second", "debug-level 400"}));

    std::ifstream in(path);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, third);
    // The first and third lines come from the first message, so they carry the same time stamp.
    EXPECT_EQ(first.substr(0, 14), third.substr(0, 14));
}

TEST_F(EngineLogFile, NothingIsWrittenAfterTheLogIsDisabled)
{
    engineLog(file, "before");
    disableEngineLog();
    engineLog(file, "after");
    EXPECT_EQ(lines(), (std::vector<std::string>{"before"}));
}

struct PruneCase
{
    // name labels the case in test output; files are created before pruning, current is this run's
    // file, and left lists the files expected afterwards.
    const char *name;
    std::vector<std::string> files;
    std::string current;
    std::vector<std::string> left;
};

void PrintTo(const PruneCase &c, std::ostream *os)
{
    *os << c.name;
}

class EngineLogPruning : public ::testing::TestWithParam<PruneCase>
{
};

TEST_P(EngineLogPruning, DeletesAtMostTheOldestStampedFile)
{
    const PruneCase &c = GetParam();
    TempDir dir;
    const fs::path root(dir.path().toStdString());
    for (const std::string &name : c.files)
        std::ofstream(root / name) << "x";
    // A directory whose name carries a stamp; only files are compared afterwards.
    fs::create_directory(root / "2000-01-01 00-00-00.txt.d");

    // Ten files are allowed; current names the file this run is writing.
    pruneOldEngineLogs(root.string(), 10, c.current);

    std::set<std::string> left;
    for (const auto &entry : fs::directory_iterator(root)) {
        if (!entry.is_directory())
            left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::set<std::string>(c.left.begin(), c.left.end()));
}

namespace {

// Names on consecutive March days from firstDay, all at the same time of day, so their stamps rise
// with the day.
std::vector<std::string> stamped(int count, int firstDay)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "2025-03-%02d 09-05-01.txt", firstDay + i);
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> with(std::vector<std::string> names, std::initializer_list<std::string> more)
{
    names.insert(names.end(), more);
    return names;
}

std::vector<std::string> without(std::vector<std::string> names, const std::string &gone)
{
    std::erase(names, gone);
    return names;
}

} // namespace

// Eleven stamped files lose the oldest while other names stay; twelve still lose only one; ten
// lose none; a running file older than the rest is kept although it is counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineLogPruning,
    ::testing::Values(
        PruneCase{"ElevenFilesLoseTheOldestNotesStay", with(stamped(11, 1), {"notes.txt", ".hidden 1-1-1 1-1-1"}),
                  "2025-03-11 09-05-01.txt",
                  with(without(stamped(11, 1), "2025-03-01 09-05-01.txt"), {"notes.txt", ".hidden 1-1-1 1-1-1"})},
        PruneCase{"TwelveFilesLoseOnlyOneAtATime", stamped(12, 1), "2025-03-12 09-05-01.txt",
                  without(stamped(12, 1), "2025-03-01 09-05-01.txt")},
        PruneCase{"TenFilesStay", stamped(10, 1), "2025-03-10 09-05-01.txt", stamped(10, 1)},
        // A clock set back makes this run's file the oldest: it counts, but
        // the file being written is kept.
        PruneCase{"TheRunningFileIsKeptEvenWhenOldest", with(stamped(10, 10), {"2020-01-01 00-00-00.txt"}),
                  "2020-01-01 00-00-00.txt", with(stamped(10, 10), {"2020-01-01 00-00-00.txt"})}));

struct StampCase
{
    const char *name;
    uint64_t stamp;
};

// Each case shows how the digits join: "2025-3-7 9-5-1" gives 202537951 because the runs are
// joined unpadded; an underscore, five runs, a leading letter, an overflow or an empty name give
// 0.
TEST(EngineLogStamp, JoinsTheSixDigitRunsAsWritten)
{
    const StampCase cases[] = {
        {"2025-03-07 09-05-01.txt", 20250307090501ull},
        {"2025-3-7 9-5-1.txt", 202537951ull},
        {"  2025 - 03 - 07 09 - 05 - 01", 20250307090501ull},
        {"2025-03-07 09-05-01 anything after", 20250307090501ull},
        {"notes.txt", 0},
        {"2025-03-07.txt", 0},
        {"2025_03-07 09-05-01.txt", 0},
        {"2025-03-07 09-05.txt", 0},
        {"a2025-03-07 09-05-01.txt", 0},
        {"99999-99999-99999 99999-99999-99999.txt", 0}, // more than 64 bits
        {"", 0},
    };
    for (const StampCase &c : cases)
        EXPECT_EQ(parseLogFileTimestamp(c.name), c.stamp) << '"' << c.name << '"';
}

TEST(EngineLogStamp, FileNamesOfThisRunCarryTheirStamp)
{
    // struct tm counts years from 1900 and months from zero, so 125 and 2 mean 2025 and March.
    struct tm t {};
    t.tm_year = 125;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 1;
    // The name made from a time parses back to that same time's stamp, so pruning can order this
    // run's file with the others.
    EXPECT_EQ(engineLogFileName(t), "2025-03-07 09-05-01.txt");
    EXPECT_EQ(parseLogFileTimestamp(engineLogFileName(t).c_str()), 20250307090501ull);
}
