#pragma once

// Runs the tests of a child test program that the filter selects (one
// unless told) in a process of its own on the X display with Qt's xcb
// platform (the test processes otherwise use the offscreen platform, which
// has no window to grab), and expects them to pass.
// The caller skips when no display is set.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace tavro::test {

inline void expectPassesInXcbChild(const QString &program, const QString &gtestFilter, int tests = 1)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The filter picks the child's tests; a shard of the parent's run would
    // leave it none.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, {QStringLiteral("--gtest_filter=") + gtestFilter});
    const bool finished = child.waitForFinished(90000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const std::string output = child.readAll().toStdString();
    ASSERT_TRUE(finished) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    const std::string passed = "[  PASSED  ] " + std::to_string(tests) + (tests == 1 ? " test." : " tests.");
    EXPECT_NE(output.find(passed), std::string::npos) << output;
}

} // namespace tavro::test
