// The filter library's rotating log.
#include "logger.h"
#include "VcamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using tavro::test::readFilterLog;
using tavro::test::removeFilterLogs;

namespace {

class vcamFilterLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests work inside the directory the logger itself reports, and they start and end
        // with no log files there.
        directory = vx::LogDirectory();
        ASSERT_FALSE(directory.empty());
        removeFilterLogs();
    }

    void TearDown() override { removeFilterLogs(); }

    void writeFile(const std::string &name, const std::string &content) const
    {
        // The stream is a temporary, so the file is written and closed within this statement.
        std::ofstream(directory / name, std::ios::binary) << content;
    }
    std::string readFile(const std::string &name) const
    {
        std::ifstream file(directory / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // A log of exactly `size` bytes without writing them.
    void sizedLog(std::uintmax_t size) const
    {
        writeFile("vcam.log", "first");
        // resize_file pads the five-byte file with zeros up to size, which gives a log of exactly
        // that many bytes without writing them.
        fs::resize_file(directory / "vcam.log", size);
    }

    fs::path directory;
};

TEST_F(vcamFilterLog, LinesCarryTimeThreadSourceAndFunctionWithCrLf)
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(xdg, nullptr);
    // The directory follows XDG_DATA_HOME, so the test environment must set it.
    EXPECT_EQ(directory, fs::path(xdg) / "TAVRO STUDIO" / "Logs" / "vcam");

    // Both backslash and slash paths must be cut down to the bare file name in the source field.
    vx::WriteLog("hello world", "C:\\build\\src\\dllmain.cpp", 42, "DllMain");
    vx::WriteLog("second", "/src/code/MediaTool.cpp", 7, "ScaleFrame");
    vx::WriteLog("third", "bare.cpp", 1, "f");
    // Matches one whole line: a bracketed month-day time with milliseconds, a numeric thread id,
    // source file and line, function name, then the message and CR LF. Groups 1 to 3 capture
    // source, function and message.
    const std::regex line(R"(\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[\d+\]\[([^\]]*)\]\[([^\]]*)\]([^\r\n]*)\r\n)");
    const std::string log = readFilterLog();
    std::vector<std::string> parts;
    std::size_t matched = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        parts.push_back((*it)[1].str() + "|" + (*it)[2].str() + "|" + (*it)[3].str());
        matched += static_cast<std::size_t>(it->length());
    }
    EXPECT_EQ(parts,
              (std::vector<std::string>{"dllmain.cpp:42|DllMain|hello world", "MediaTool.cpp:7|ScaleFrame|second",
                                        "bare.cpp:1|f|third"}))
        << log;
    // Summing the matched lengths to the log's size shows that no bytes lie between or after the
    // lines.
    EXPECT_EQ(matched, log.size()) << "nothing but whole lines";
}

TEST(vcamFilterLogTime, LocalMonthDayAndMilliseconds)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // TZ is set to UTC so local time equals the timegm value. tm_mon counts from zero, so 2 is
    // printed as month 03.
    std::tm date{};
    date.tm_year = 2024 - 1900;
    date.tm_mon = 2;
    date.tm_mday = 2;
    date.tm_hour = 9;
    date.tm_min = 5;
    date.tm_sec = 3;
    // The 7999 microseconds are truncated, not rounded, to 007 milliseconds.
    const auto time = std::chrono::system_clock::from_time_t(timegm(&date)) + std::chrono::microseconds(7999);
    EXPECT_EQ(vx::FormatLogTime(time), "03-02 09:05:03.007");
}

TEST_F(vcamFilterLog, RotatesOnlyPastTenMebibytes)
{
    sizedLog(vx::kLogRotateSize);
    // At exactly kLogRotateSize the file is not past the threshold, so this write appends and
    // pushes it over.
    vx::WriteLog("grows", __FILE__, __LINE__, "test");
    EXPECT_FALSE(fs::exists(directory / "vcam_1.log"));
    EXPECT_GT(fs::file_size(directory / "vcam.log"), vx::kLogRotateSize);

    // Rotation happens before the write: the oversized file becomes vcam_1.log and the message
    // starts a fresh vcam.log.
    vx::WriteLog("rotates", __FILE__, __LINE__, "test");
    ASSERT_TRUE(fs::exists(directory / "vcam_1.log"));
    EXPECT_GT(fs::file_size(directory / "vcam_1.log"), vx::kLogRotateSize);
    const std::string current = readFile("vcam.log");
    EXPECT_NE(current.find("rotates\r\n"), std::string::npos);
    EXPECT_EQ(current.find("grows"), std::string::npos);
}

TEST_F(vcamFilterLog, RotationShiftsNumberedFilesAndSkipsGaps)
{
    writeFile("vcam_3.log", "three");
    sizedLog(vx::kLogRotateSize + 1);
    // Each existing numbered file moves up by one and missing numbers stay missing. vcam_3 becomes
    // vcam_4, no vcam_2 is created, and rotation alone makes no new vcam.log.
    vx::RotateLogFiles();
    EXPECT_FALSE(fs::exists(directory / "vcam.log"));
    EXPECT_EQ(fs::file_size(directory / "vcam_1.log"), vx::kLogRotateSize + 1);
    EXPECT_FALSE(fs::exists(directory / "vcam_2.log"));
    EXPECT_FALSE(fs::exists(directory / "vcam_3.log"));
    EXPECT_EQ(readFile("vcam_4.log"), "three");

    // With all nine numbered files present, rotation still keeps nine: the old vcam_9 is dropped
    // rather than becoming vcam_10.
    for (int n = 1; n <= 9; ++n)
        writeFile("vcam_" + std::to_string(n) + ".log", "old " + std::to_string(n));
    sizedLog(vx::kLogRotateSize + 1);
    vx::RotateLogFiles();
    for (int n = 2; n <= 9; ++n)
        EXPECT_EQ(readFile("vcam_" + std::to_string(n) + ".log"), "old " + std::to_string(n - 1));
    EXPECT_EQ(fs::file_size(directory / "vcam_1.log"), vx::kLogRotateSize + 1);
    EXPECT_FALSE(fs::exists(directory / "vcam_10.log"));
    EXPECT_FALSE(fs::exists(directory / "vcam.log"));
}

} // namespace
