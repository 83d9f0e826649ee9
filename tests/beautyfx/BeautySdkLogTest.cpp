// The effect SDK's log file: where it goes, which lines a burst keeps, the
// rotation at 10 MiB, and switching it on and off. Times are built, so no
// test waits for the repeat window.

#include "BeautyTestSupport.h"
#include "beauty_sdk_log.h"

#include <effect_sdk_test.h>
#include <util/bmem.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using tavro::test::beauty::EngineLog;

namespace {

// The module's configuration folder as the engine would give it; none while
// empty.
std::string g_configFolder;

// Base time in seconds. Tests add offsets to it, so windows and elapsed times are set directly
// instead of waited for.
constexpr int64_t kStart = 1'700'000'000;

// Formats local time as HH:MM:SS, the form the tests expect inside each line's leading brackets.
// The eight characters and the terminator fit in 16 bytes.
std::string stamp(int64_t seconds)
{
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// Opens the file in binary mode so sizes and contents compare byte for byte; a missing file reads
// as an empty string.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Lines come back without their newline characters.
std::vector<std::string> fileLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Creates parent folders first, so the rotation folder or the blocking file can be seeded in a
// fresh temporary root.
void writeFile(const std::string &path, const std::string &content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The folder variable points to root/logs/ and the configuration folder to root/config. The log
// file therefore lands at root/logs/beautyfx/beautySDK.log, as logFile gives.
class SdkLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = m_dir.path().toStdString();
        g_configFolder = m_root + "/config";
        setenv(kSdkLogDirVariable, (m_root + "/logs/").c_str(), 1);
        effect_sdk_test::reset();
        // Resets the SDK double and the module's log state, so key tables and any open file from
        // an earlier test do not carry over.
        reset_sdk_log_for_tests();
    }

    void TearDown() override
    {
        // Logging is switched off so a later test never starts with a callback still installed.
        configure_sdk_log(false, 5);
        unsetenv(kSdkLogDirVariable);
        g_configFolder.clear();
    }

    std::string logFile() const { return m_root + "/logs/beautyfx/beautySDK.log"; }

    tavro::test::TempDir m_dir;
    std::string m_root;
};

} // namespace

// Defined by the test for the module to call. It returns a newly allocated path inside
// g_configFolder, or null once that folder is cleared, which stands for no configuration folder.
char *beautyfx_module_config_path(const char *file)
{
    return g_configFolder.empty() ? nullptr : bstrdup((g_configFolder + "/" + file).c_str());
}

// The variable wins when it is set, not empty, under 1024 characters and valid UTF-8; otherwise
// the path falls back to config/logs/beautySDK.log, which has no beautyfx level. A trailing slash
// or backslash is kept as given, and only a folder without one gets a "/". The limit counts
// characters, not bytes: 2046 bytes of two-byte characters pass.
TEST_F(SdkLog, PathFromTheLogFolderVariableElseTheModulesConfigurationFolder)
{
    const std::string fallback = m_root + "/config/logs/beautySDK.log";
    std::string accented;
    for (int i = 0; i < 1023; ++i)
        accented += "\xC3\xA9"; // é: 1023 characters in 2046 bytes
    struct Case
    {
        const char *name;
        std::optional<std::string> value; // none: unset
        std::string expected;
    };
    const Case cases[] = {
        {"a folder ending in a slash", "/var/log/tavro/", "/var/log/tavro/beautyfx/beautySDK.log"},
        {"a folder without a separator", "/var/log/tavro", "/var/log/tavro/beautyfx/beautySDK.log"},
        {"a folder ending in a backslash", "C:\\logs\\", "C:\\logs\\beautyfx/beautySDK.log"},
        {"1023 characters", accented, accented + "/beautyfx/beautySDK.log"},
        {"unset", std::nullopt, fallback},
        {"empty", "", fallback},
        {"1024 characters", std::string(1024, 'a'), fallback},
        {"not UTF-8", "/var/log/\xFF\xFE", fallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value)
            setenv(kSdkLogDirVariable, c.value->c_str(), 1);
        else
            unsetenv(kSdkLogDirVariable);
        EXPECT_EQ(resolve_sdk_log_path(), c.expected);
    }

    g_configFolder.clear();
    // With neither the variable nor a configuration folder, the path is empty.
    EXPECT_EQ(resolve_sdk_log_path(), "");
}

// The cases expect these keys: the first bracketed group holding a colon (for a timed group, the
// part after the comma, leading spaces kept); failing that, a BEF:: name up to "("; failing that,
// the first 40 bytes. An unclosed bracket does not count as a group.
TEST(SdkLogKey, LocationTimedLocationFunctionOrFirstFortyBytes)
{
    const std::string plain = "a message without any brackets, longer than forty bytes";
    const struct
    {
        std::string message;
        std::string key;
    } cases[] = {
        {"[effect.cpp:123] face not found", "effect.cpp:123"},
        {"[12:00:01.500,  effect.cc:57] model loaded", "  effect.cc:57"},
        {"[info] [v1.x] then [render.cpp:9] drawn", "render.cpp:9"},
        {"[] [name.x] BEF::Foo::bar(42) failed", "BEF::Foo::bar"},
        {"[unclosed effect.cpp:1 BEF::Foo::bar(42)", "BEF::Foo::bar"},
        {"BEF::Render without a call", "BEF::Render without a call"},
        {plain, plain.substr(0, 40)},
        {"short", "short"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(log_dedup_key(c.message), c.key);
    }
}

// Each key allows ten lines, so frames 10 to 24 are held back, 15 lines. When the key's next line
// arrives at +70, a summary with level "*" comes first, with the count and the 70 seconds since
// the burst began. The new line keeps its own level, 6.
TEST_F(SdkLog, ABurstKeepsTenLinesAndIsSummedUpBeforeTheNextLineOfItsKey)
{
    configure_sdk_log(true, 5);
    // 25 texts from one source location within 25 s, then one at 70 s.
    for (int i = 0; i < 25; ++i)
        sdk_log_write(5, ("[effect.cpp:123] frame " + std::to_string(i)).c_str(), kStart + i);
    sdk_log_write(6, "[effect.cpp:123] frame 25", kStart + 70);

    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back("[" + stamp(kStart + i) + "][5] [effect.cpp:123] frame " + std::to_string(i));
    expected.push_back("[" + stamp(kStart + 70)
                       + "][*] [effect.cpp:123] repeated for 15 more lines in last 70 seconds");
    expected.push_back("[" + stamp(kStart + 70) + "][6] [effect.cpp:123] frame 25");
    EXPECT_EQ(fileLines(logFile()), expected);
}

// All calls share one timestamp, so only the table can restore a budget. The hot key spends its
// ten lines, then 511 other keys bring the table to 512. The 513th key empties the table, which
// gives the hot key a fresh budget.
TEST_F(SdkLog, TheKeyAfterTheFiveHundredTwelfthEmptiesTheTable)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(log_line_allowed("[hot.cpp:1] again", "00:00:00", kStart));
    EXPECT_FALSE(log_line_allowed("[hot.cpp:1] again", "00:00:00", kStart));
    for (int key = 1; key < 512; ++key)
        ASSERT_TRUE(log_line_allowed("[key.cpp:" + std::to_string(key) + "] x", "00:00:00", kStart));
    // 512 keys: the hot key still has no budget left.
    EXPECT_FALSE(log_line_allowed("[hot.cpp:1] again", "00:00:00", kStart));

    EXPECT_TRUE(log_line_allowed("[key.cpp:513] x", "00:00:00", kStart));
    EXPECT_TRUE(log_line_allowed("[hot.cpp:1] again", "00:00:00", kStart));
}

TEST_F(SdkLog, RotationAtTenMebibytesShiftsTheOlderFilesUpToTheTenth)
{
    const std::string folder = m_root + "/logs/beautyfx/";
    // Seeded 10 bytes below the limit, so one line pushes the file over it.
    writeFile(logFile(), std::string(size_t(kSdkLogRotateBytes) - 10, 'x'));
    for (int n = 1; n <= 10; ++n)
        writeFile(folder + "beautySDK_" + std::to_string(n) + ".log", "old " + std::to_string(n));

    configure_sdk_log(true, 5);
    sdk_log_write(5, "this line crosses the limit", kStart);
    sdk_log_write(5, "this one starts the new file", kStart + 1);

    // The line that crosses the limit stays in the old file, and rotation happens before the next
    // write, which starts a new file. Each numbered file moves up by one, the old tenth is
    // dropped, and no eleventh is made.
    EXPECT_EQ(readFile(logFile()), "[" + stamp(kStart + 1) + "][5] this one starts the new file\n");
    const std::string crossing = "[" + stamp(kStart) + "][5] this line crosses the limit\n";
    const std::string first = readFile(folder + "beautySDK_1.log");
    EXPECT_EQ(first.size(), size_t(kSdkLogRotateBytes) - 10 + crossing.size());
    EXPECT_EQ(first.substr(first.size() - crossing.size()), crossing);
    for (int n = 2; n <= 10; ++n)
        EXPECT_EQ(readFile(folder + "beautySDK_" + std::to_string(n) + ".log"), "old " + std::to_string(n - 1));
    EXPECT_FALSE(std::filesystem::exists(folder + "beautySDK_11.log"));
}

// Each enable sets the level and then the callback. Enabling again logs the path only once,
// switching off only removes the callback, and a later enable logs the path again. The file is
// reused, so all three written lines end up in one file.
TEST_F(SdkLog, SwitchingOffAndOnReusesThePathAndOnAgainOnlyChangesTheLevel)
{
    EngineLog log;
    const std::string pathLine = "[volcengine-beauty] SDK log path: " + logFile();

    configure_sdk_log(true, 5);
    EXPECT_TRUE(effect_sdk_test::emitLog(6, "[a.cpp:1] first"));
    configure_sdk_log(true, 3);
    EXPECT_EQ(log.count(pathLine), 1);
    EXPECT_EQ(log.count("[volcengine-beauty] SDK log enabled, level=3, fp=0x"), 1);
    EXPECT_TRUE(effect_sdk_test::emitLog(3, "[b.cpp:2] second"));

    configure_sdk_log(false, 3);
    EXPECT_FALSE(effect_sdk_test::emitLog(6, "[c.cpp:3] while off"));
    // Called directly while off, the callback returns 0 and writes nothing; the file ends up with
    // three lines, not four.
    EXPECT_EQ(sdk_log_callback(6, "[c.cpp:3] straight in while off"), 0);

    configure_sdk_log(true, 5);
    EXPECT_EQ(log.count(pathLine), 2);
    EXPECT_TRUE(effect_sdk_test::emitLog(5, "[d.cpp:4] third"));

    const std::vector<std::string> expected = {
        "bef_effect_ai_set_log_level",  "bef_effect_ai_set_log_callback", "bef_effect_ai_set_log_level",
        "bef_effect_ai_set_log_callback", "bef_effect_ai_remove_log_callback", "bef_effect_ai_set_log_level",
        "bef_effect_ai_set_log_callback"};
    std::vector<std::string> logCalls;
    std::vector<std::string> levels;
    for (const effect_sdk_test::Call &call : effect_sdk_test::journal()) {
        if (call.function.find("_log_") != std::string::npos)
            logCalls.push_back(call.function);
        if (call.function == "bef_effect_ai_set_log_level")
            levels.push_back(call.args.at(0));
    }
    EXPECT_EQ(logCalls, expected);
    EXPECT_EQ(levels, (std::vector<std::string>{"5", "3", "5"}));

    const std::vector<std::string> lines = fileLines(logFile());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("][6] [a.cpp:1] first"), std::string::npos);
    EXPECT_NE(lines[1].find("][3] [b.cpp:2] second"), std::string::npos);
    EXPECT_NE(lines[2].find("][5] [d.cpp:4] third"), std::string::npos);
}

// With a file where the folder should be, creating the folder and then fopen both warn. Logging
// still reports itself enabled, with a null file pointer, and the SDK accepts messages that are
// then lost. With no folder at all, a single resolve warning is given.
TEST_F(SdkLog, AnUnusableFolderWarnsAndDropsTheMessages)
{
    writeFile(m_root + "/blocker", "a file where a folder should be");
    struct Case
    {
        const char *name;
        std::optional<std::string> value;
        std::vector<std::string> warnings;
    };
    const std::string path = m_root + "/blocker/beautyfx/beautySDK.log";
    const Case cases[] = {
        {"a folder under a file", m_root + "/blocker",
         {"[volcengine-beauty] SDK log: failed to create log dir: " + m_root + "/blocker/beautyfx (errno=20)",
          "[volcengine-beauty] SDK log: fopen failed for " + path}},
        {"no folder at all", std::nullopt, {"[volcengine-beauty] SDK log: failed to resolve log path"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) {
            setenv(kSdkLogDirVariable, c.value->c_str(), 1);
        } else {
            unsetenv(kSdkLogDirVariable);
            g_configFolder.clear();
        }
        // Made inside the loop so each case sees only the lines its own configure call produced.
        EngineLog log;
        configure_sdk_log(true, 5);
        std::vector<std::string> warnings;
        for (const EngineLog::LogLine &line : log.lines()) {
            if (line.level == LOG_WARNING)
                warnings.push_back(line.text);
        }
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(log.count("[volcengine-beauty] SDK log enabled, level=5, fp=(nil)"), 1);
        EXPECT_TRUE(effect_sdk_test::emitLog(6, "[e.cpp:5] dropped"));
        // Switched off after each case so the next configure starts from off.
        configure_sdk_log(false, 5);
    }
}
