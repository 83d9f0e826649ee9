// The shared test main must isolate every test process (its own writable
// folders, a private runtime folder, and the right application object) and
// let no skip pass unnamed.
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#ifdef TAVRO_TEST_GUI
#include <QGuiApplication>
#endif

#include <gtest/gtest.h>

#include <cstdio>

TEST(TestHarness, EachProcessGetsPrivateFoldersAndAnApplication)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
#ifdef TAVRO_TEST_GUI
    EXPECT_NE(qobject_cast<QGuiApplication *>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
#endif
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_TRUE(config.contains(QStringLiteral("tavro-test-")));
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(config));
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        EXPECT_TRUE(QFileInfo(qEnvironmentVariable(variable)).isDir()) << variable;

    const QFileInfo runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    EXPECT_EQ(runtime.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                       QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    tavro::test::TempDir dir;
    const QString written = dir.write(QStringLiteral("a/b.json"), "{}");
    EXPECT_TRUE(written.startsWith(dir.path()));
    EXPECT_EQ(dir.read(QStringLiteral("a/b.json")), QByteArray("{}"));
}

// Probes for the skip gate, run only in the child processes below.
TEST(SkipProbe, DISABLED_Allowed)
{
    GTEST_SKIP() << "probe skip";
}

TEST(SkipProbe, DISABLED_NotAllowed)
{
    GTEST_SKIP() << "probe skip";
}

TEST(SkipProbe, DISABLED_PrintsTheAllowedLineAndFails)
{
    std::printf("skip allowed: SkipProbe.DISABLED_Allowed (probe skip): the machine\n");
    ADD_FAILURE() << "probe failure";
}

// A skip fails the process unless the allow-list names the test; every
// skip is named at the end with the test's reason and the list's.
TEST(TestHarness, SkipsOffTheAllowListFailTheProcess)
{
    tavro::test::TempDir dir;
    const QString list = dir.write(QStringLiteral("allowed.txt"), "# comment\n\nSkipProbe.DISABLED_Allow* | the machine\n");
    const struct
    {
        const char *filter;
        int exitCode;
        QStringList lines;
    } cases[] = {
        {"SkipProbe.DISABLED_Allowed", 0, {"skip allowed: SkipProbe.DISABLED_Allowed (probe skip): the machine"}},
        {"SkipProbe.*Allowed",
         1,
         {"skip allowed: SkipProbe.DISABLED_Allowed (probe skip): the machine",
          "skip not allowed: SkipProbe.DISABLED_NotAllowed (probe skip): not on the allow-list"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVRO_ALLOWED_SKIPS"), list);
        // As a whole entry runs it.
        environment.remove(QStringLiteral("TAVRO_ALLOWED_SKIP_EXIT_CODE"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=") + QLatin1String(c.filter)});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), c.exitCode) << output.toStdString();
        for (const QString &line : c.lines)
            EXPECT_TRUE(output.contains(line)) << line.toStdString() << "\n" << output.toStdString();
        EXPECT_EQ(output.count(QStringLiteral("\nskip ")), c.lines.size()) << output.toStdString();
    }
}

// ctest judges an entry of its own, made and listed as every such entry is,
// by its exit code alone: an allowed skip is a skip, a skip off the
// allow-list fails although gtest marks it skipped, and so does a failure
// although the allowed skip's line is printed.
TEST(TestHarness, AnEntryOfItsOwnIsASkipOnlyByItsExitCode)
{
    tavro::test::TempDir dir;
    const QString list = dir.write(QStringLiteral("allowed.txt"), "SkipProbe.DISABLED_Allowed | the machine\n");
    const struct
    {
        const char *name;
        const char *verdict;
    } entries[] = {
        {"probe.SkipProbe.Allowed", "Skipped"},
        {"probe.SkipProbe.NotAllowed", "Failed"},
        {"probe.SkipProbe.PrintsTheAllowedLineAndFails", "Failed"},
    };
    QString names;
    for (const auto &entry : entries)
        names += QLatin1Char(' ') + QLatin1String(entry.name);
    dir.write(QStringLiteral("CTestTestfile.cmake"),
              QStringLiteral("set(TAVRO_ENTRIES_EXECUTABLE [==[%1]==])\n"
                             "set(TAVRO_ENTRIES_PREFIX probe.)\n"
                             "set(TAVRO_ENTRIES_FILTER SkipProbe.*)\n"
                             "set(TAVRO_ENTRIES_PROPERTIES %2)\n"
                             "set(TAVRO_ENTRIES_WORKING_DIR [==[%3]==])\n"
                             "set(TAVRO_ENTRIES_FILE [==[%3/entries.cmake]==])\n"
                             "set(TAVRO_ENTRIES_DISCOVERY_SCRIPT [==[%4]==])\n"
                             "include([==[%5]==])\n"
                             // The probes are disabled tests: enabled here only.
                             "set_tests_properties(%6 PROPERTIES DISABLED FALSE)\n")
                  .arg(QCoreApplication::applicationFilePath(), QStringLiteral(TAVRO_OWN_ENTRY_PROPERTIES), dir.path(),
                       QStringLiteral(TAVRO_GTEST_DISCOVERY_SCRIPT), QStringLiteral(TAVRO_TEST_ENTRIES_SCRIPT), names)
                  .toUtf8());

    QProcess ctest;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVRO_ALLOWED_SKIPS"), list);
    environment.remove(QStringLiteral("TAVRO_ALLOWED_SKIP_EXIT_CODE"));
    ctest.setProcessEnvironment(environment);
    ctest.setWorkingDirectory(dir.path());
    ctest.setProcessChannelMode(QProcess::MergedChannels);
    ctest.start(QStringLiteral(TAVRO_CTEST), {QStringLiteral("--output-on-failure")});
    ASSERT_TRUE(ctest.waitForFinished(120000));
    const QString output = QString::fromUtf8(ctest.readAll());
    // Each entry's line as it ends: "1/3 Test #1: <name> ....   Passed", or
    // "***Skipped", "***Failed".
    QHash<QString, QString> verdicts;
    static const QRegularExpression ended(QStringLiteral("Test +#\\d+: ([\\w.]+) \\.* *\\**(\\w+)"));
    for (QRegularExpressionMatchIterator it = ended.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        verdicts.insert(match.captured(1), match.captured(2));
    }
    for (const auto &entry : entries)
        EXPECT_EQ(verdicts.value(QLatin1String(entry.name)).toStdString(), entry.verdict)
            << entry.name << "\n" << output.toStdString();
}
