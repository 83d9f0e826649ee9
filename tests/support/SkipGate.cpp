/*
 * Turns gtest's skip events into a verdict at the end of the program. While a test runs, the first
 * line of its first skip message is kept, and when it ends a skipped test is recorded with that
 * line. At the end every skip is printed and matched against the allow-list, and those that no
 * entry names are counted.
 */
#include "SkipGate.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace tavro::test {

namespace {

std::string trimmed(const std::string &text)
{
    // Strips spaces, tabs and carriage returns, so a list with CRLF line ends reads the same.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool matches(const char *pattern, const char *text)
{
    // Only '*' is special: it first tries matching nothing and then takes one character, so
    // "Sink*.Push" matches both "SinkTest.Push" and "Sink.Push".
    if (*pattern == '\0')
        return *text == '\0';
    if (*pattern == '*')
        return matches(pattern + 1, text) || (*text != '\0' && matches(pattern, text + 1));
    return *text == *pattern && matches(pattern + 1, text + 1);
}

// The first line of a skip's message: gtest puts the place before it.
std::string firstLine(const std::string &text)
{
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? std::string("no reason given") : line;
}

} // namespace

std::vector<AllowedSkip> readAllowedSkips(const std::string &path)
{
    std::vector<AllowedSkip> list;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        // The first '|' splits the line, so a reason may hold more bars; a line with none is
        // dropped silently, and an unreadable file ends the loop at once.
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos)
            continue;
        list.push_back({trimmed(line.substr(0, bar)), trimmed(line.substr(bar + 1))});
    }
    return list;
}

std::string allowedSkipsPath()
{
    if (const char *path = std::getenv("TAVRO_ALLOWED_SKIPS"); path && *path)
        return path;
    return TAVRO_ALLOWED_SKIPS_FILE;
}

const AllowedSkip *findAllowedSkip(const std::vector<AllowedSkip> &list, const std::string &test)
{
    for (const AllowedSkip &entry : list) {
        if (matches(entry.pattern.c_str(), test.c_str()))
            return &entry;
    }
    return nullptr;
}

SkipGate::SkipGate(std::vector<AllowedSkip> allowed)
    : allowed_(std::move(allowed))
{
}

void SkipGate::OnTestPartResult(const ::testing::TestPartResult &result)
{
    // Only the first skip message of a test is kept.
    if (result.skipped() && why_.empty())
        why_ = firstLine(result.message());
}

void SkipGate::OnTestEnd(const ::testing::TestInfo &info)
{
    if (info.result()->Skipped())
        skips_.push_back({std::string(info.test_suite_name()) + "." + info.name(), why_});
    // Cleared after every test so the next one does not inherit a reason.
    why_.clear();
}

void SkipGate::OnTestProgramEnd(const ::testing::UnitTest &)
{
    // Lines of their own, which ctest's log keeps and make test lists.
    for (const Skip &skip : skips_) {
        // The first matching entry in list order is reported; notAllowed(), and so allowed(),
        // reach their totals only once this has run.
        if (const AllowedSkip *entry = findAllowedSkip(allowed_, skip.test)) {
            std::printf("skip allowed: %s (%s): %s\n", skip.test.c_str(), skip.why.c_str(), entry->reason.c_str());
        } else {
            ++notAllowed_;
            std::printf("skip not allowed: %s (%s): not on the allow-list of machine-dependent skips "
                        "(tests/allowed-skips.txt); it fails this run\n",
                        skip.test.c_str(), skip.why.c_str());
        }
    }
    std::fflush(stdout);
}

} // namespace tavro::test
