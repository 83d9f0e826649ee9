#pragma once

// A skipped test counts as passed in gtest's exit code, so a test that
// skips where it should run (a display unset by an earlier test, a server
// that did not start) hides whatever it guards. The gate names every skip
// of the process at its end, each with the test's own reason, and fails the
// process on a skip the allow-list does not name: the short list of skips
// that depend on the machine the tests run on, each with why.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::test {

struct AllowedSkip
{
    // A test's full name ("Suite.Test", "Prefix/Suite.Test/Param"); "*"
    // stands for any run of characters.
    std::string pattern;
    std::string reason;
};

// The entries of an allow-list file: one per line, "<pattern> | <reason>";
// blank lines and lines starting with "#" are left out. Empty when the file
// cannot be read.
std::vector<AllowedSkip> readAllowedSkips(const std::string &path);

// The allow-list this process judges by: the file named by
// TAVRO_ALLOWED_SKIPS, else the project's own list.
std::string allowedSkipsPath();

// The entry that allows `test`, or null.
const AllowedSkip *findAllowedSkip(const std::vector<AllowedSkip> &list, const std::string &test);

class SkipGate : public ::testing::EmptyTestEventListener
{
public:
    explicit SkipGate(std::vector<AllowedSkip> allowed);

    void OnTestPartResult(const ::testing::TestPartResult &result) override;
    void OnTestEnd(const ::testing::TestInfo &info) override;
    void OnTestProgramEnd(const ::testing::UnitTest &) override;

    // Skips in this process that the allow-list does not name.
    int notAllowed() const { return notAllowed_; }
    // Skips in this process that it names.
    int allowed() const { return int(skips_.size()) - notAllowed_; }

private:
    struct Skip
    {
        std::string test;
        std::string why;
    };

    std::vector<AllowedSkip> allowed_;
    std::string why_;
    std::vector<Skip> skips_;
    int notAllowed_ = 0;
};

} // namespace tavro::test
