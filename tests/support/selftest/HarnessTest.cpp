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

TEST(SkipProbe, DISABLED_Fails)
{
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
        {"SkipProbe.*",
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

// ctest judges an entry of its own by its exit code, with the properties
// every such entry gets: an allowed skip alone is a skip, but an entry that
// fails fails, although it prints the allowed skip's line too.
TEST(TestHarness, AnEntryOfItsOwnThatFailsFailsWhateverItPrints)
{
    tavro::test::TempDir dir;
    const QString list = dir.write(QStringLiteral("allowed.txt"), "SkipProbe.DISABLED_Allowed | the machine\n");
    const struct
    {
        const char *name;
        const char *filter;
        const char *verdict;
    } entries[] = {
        {"allowed_skip", "SkipProbe.DISABLED_Allowed", "Skipped"},
        {"allowed_skip_and_failure", "SkipProbe.DISABLED_Allowed:SkipProbe.DISABLED_Fails", "Failed"},
    };
    QByteArray testFile;
    for (const auto &entry : entries) {
        testFile += QStringLiteral("add_test(%1 [==[%2]==] --gtest_also_run_disabled_tests [==[--gtest_filter=%3]==])\n"
                                   "set_tests_properties(%1 PROPERTIES%4)\n")
                        .arg(QLatin1String(entry.name), QCoreApplication::applicationFilePath(),
                             QLatin1String(entry.filter), QStringLiteral(TAVRO_ALLOWED_SKIP_PROPERTIES))
                        .toUtf8();
    }
    dir.write(QStringLiteral("CTestTestfile.cmake"), testFile);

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
    EXPECT_NE(ctest.exitCode(), 0) << output.toStdString();
    // Each entry's line as it ends: "1/2 Test #1: <name> ....   Passed" or
    // "***Skipped", "***Failed".
    QHash<QString, QString> verdicts;
    static const QRegularExpression ended(QStringLiteral("Test +#\\d+: (\\w+) \\.* *\\**(\\w+)"));
    for (QRegularExpressionMatchIterator it = ended.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        verdicts.insert(match.captured(1), match.captured(2));
    }
    for (const auto &entry : entries)
        EXPECT_EQ(verdicts.value(QLatin1String(entry.name)), QLatin1String(entry.verdict))
            << entry.name << "\n" << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("skip allowed: SkipProbe.DISABLED_Allowed"))) << output.toStdString();
}
