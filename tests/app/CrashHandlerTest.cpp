// Child processes that really fail, and the dumps they leave.
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/tool/dump/CCrashHandler.h"

#include "dshow/winreg.h"
#include "support/ChildRun.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <signal.h>

using tavro::test::ChildResult;
using tavro::test::runChild;
using tavro::test::TempDir;

namespace {

QStringList dumpsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.dmp")}, QDir::Files);
}

struct CrashCase
{
    const char *mode;
    const char *reason;
    const char *function; // a function the backtrace must name, or nullptr
};

void PrintTo(const CrashCase &c, std::ostream *os)
{
    *os << c.mode;
}

class CrashDump : public ::testing::TestWithParam<CrashCase>
{
};

} // namespace

TEST_P(CrashDump, ChildLeavesOneDumpAndExitsWithOne)
{
    const CrashCase &c = GetParam();
    TempDir root;
    // Not there yet: the dump creates it.
    const QString folder = root.filePath(QStringLiteral("caches/dump"));
    const ChildResult child = runChild(QStringLiteral(TAVRO_CRASH_PROBE), {QString::fromLatin1(c.mode), folder});
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    EXPECT_EQ(child.status, QProcess::NormalExit) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 1) << child.output.toStdString();
    EXPECT_FALSE(child.output.contains(QStringLiteral("timeout"))) << child.output.toStdString();

    const QStringList dumps = dumpsIn(folder);
    ASSERT_EQ(dumps.size(), 1) << child.output.toStdString();
    static const QRegularExpression name(QStringLiteral("^tavro_crash_probe-\\d{8}-\\d{6}\\.dmp$"));
    EXPECT_TRUE(name.match(dumps.first()).hasMatch()) << dumps.first().toStdString();
    EXPECT_TRUE(child.output.contains(QStringLiteral("[CrashHandler] Dump written: \"%1/%2\"").arg(folder, dumps.first())))
        << child.output.toStdString();

    QFile file(folder + QLatin1Char('/') + dumps.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const QString dump = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(dump.startsWith(QStringLiteral("crash dump of tavro_crash_probe\n"))) << dump.left(300).toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("\nreason: ") + QString::fromLatin1(c.reason))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("\nbacktrace:\n")));
    if (c.function) {
        EXPECT_TRUE(dump.contains(QString::fromLatin1(c.function))) << dump.toStdString();
    }
    EXPECT_TRUE(dump.contains(QStringLiteral("\n--- memory map\n")));
    EXPECT_TRUE(dump.contains(QStringLiteral("tavro_crash_probe\n"))); // the executable's mapping
    EXPECT_FALSE(dump.contains(QStringLiteral("qzjwxv")));                  // no memory contents
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CrashDump,
    ::testing::Values(CrashCase{"segv-thread", "SIGSEGV (signal 11, code 1)\nfault address: 0x0000000000000000",
                                "crashProbeWriteThroughNull"},
                      CrashCase{"stack-overflow", "SIGSEGV (signal 11", "crashProbeRecurse"},
                      CrashCase{"stack-overflow-thread", "SIGSEGV (signal 11", "crashProbeRecurse"},
                      CrashCase{"stack-overflow-pool", "SIGSEGV (signal 11", "crashProbeRecurse"},
                      CrashCase{"logger-crash", "SIGSEGV (signal 11, code 1)\nfault address: 0x0000000000000008",
                                "logMessageHandler"},
                      CrashCase{"abort", "SIGABRT (signal 6", nullptr},
                      CrashCase{"terminate", "std::terminate", nullptr},
                      CrashCase{"uncaught", "std::terminate", nullptr},
                      CrashCase{"alloc", "allocation failure", nullptr}),
    [](const ::testing::TestParamInfo<CrashCase> &info) {
        std::string name = info.param.mode;
        for (char &ch : name) {
            if (ch == '-')
                ch = '_';
        }
        return name;
    });

TEST(CrashDumpConcurrent, TwoFailingThreadsKeepTheirOwnRecords)
{
    TempDir root;
    const ChildResult child = runChild(QStringLiteral(TAVRO_CRASH_PROBE), {QStringLiteral("two-threads"), root.path()});
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.status, QProcess::NormalExit);
    EXPECT_EQ(child.exitCode, 1);
    const QStringList dumps = dumpsIn(root.path());
    ASSERT_EQ(dumps.size(), 1);
    QFile file(root.filePath(dumps.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString dump = QString::fromUtf8(file.readAll());

    // Each thread's section is whole and names a thread of its own.
    static const QRegularExpression section(QStringLiteral("\n--- thread (\\d+) [^\n]*\nreason: SIGSEGV [^\n]*\n"
                                                           "fault address: [^\n]*\ninstruction: [^\n]*\nbacktrace:\n"));
    QStringList threads;
    for (auto it = section.globalMatch(dump); it.hasNext();)
        threads.append(it.next().captured(1));
    ASSERT_GE(threads.size(), 1) << dump.toStdString();
    ASSERT_LE(threads.size(), 2);
    EXPECT_EQ(dump.count(QStringLiteral("\n--- thread ")), threads.size());
    if (threads.size() == 2) {
        EXPECT_NE(threads[0], threads[1]);
    }
}

TEST(CrashQuitSignal, SigtermQuitsTheEventLoopInOrder)
{
    TempDir root;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(TAVRO_CRASH_PROBE), {QStringLiteral("sigterm"), root.path()});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    while (!output.contains("ready\n") && child.waitForReadyRead(10000))
        output += child.readAll();
    ASSERT_TRUE(output.contains("ready\n")) << output.toStdString();

    ::kill(pid_t(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(10000));
    output += child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(output.contains("SIGTERM received, quitting")) << output.toStdString();
    EXPECT_TRUE(output.contains("aboutToQuit\nloop ended 0\n")) << output.toStdString();
    EXPECT_TRUE(dumpsIn(root.path()).isEmpty());
}

namespace {

// The program with its main page on the X display, its output merged.
void startProgram(QProcess &program, const QStringList &mode)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TAVRO_APP_PROBE),
                  QStringList{QStringLiteral("run"), QStringLiteral("qrc:/qml/Page/Main.qml")} + mode);
}

struct TimedEnd
{
    bool ended = false;
    // From the mark to the program's end.
    qint64 ms = -1;
    QByteArray output;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
};

// Runs the program in `mode` until it prints `mark` (within 90 s), then
// times it from there to its end, killing it after 30 s.
TimedEnd timeFromMarkToEnd(const QString &mode, const char *mark)
{
    TimedEnd run;
    QProcess program;
    startProgram(program, {mode});
    if (!program.waitForStarted())
        return run;
    while (!run.output.contains(mark) && program.waitForReadyRead(90000))
        run.output += program.readAll();
    if (!run.output.contains(mark))
        return run;
    QElapsedTimer sinceMark;
    sinceMark.start();
    run.ended = program.waitForFinished(30000);
    run.ms = sinceMark.elapsed();
    if (!run.ended) {
        program.kill();
        program.waitForFinished();
    }
    run.output += program.readAll();
    run.status = program.exitStatus();
    run.exitCode = program.exitCode();
    return run;
}

} // namespace

TEST(CrashQuitSignal, ProgramShutsDownInOrderOnSigterm)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    QProcess program;
    startProgram(program, {});
    ASSERT_TRUE(program.waitForStarted());
    // Start-up is complete once the media engine's turn has come.
    QByteArray output;
    while (!output.contains("initAfterUI") && program.waitForReadyRead(30000))
        output += program.readAll();
    ASSERT_TRUE(output.contains("initAfterUI")) << output.toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();

    QFile file(FileStoreManager::getLogPath() + QStringLiteral("/TAVROSTUDIO.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    const qsizetype received = log.indexOf(QStringLiteral("] [CrashHandler] SIGTERM received, quitting\r\n"));
    const qsizetype quitting = log.indexOf(QStringLiteral("] APP aboutToQuit\r\n"));
    const qsizetype exited = log.indexOf(QStringLiteral("] APP exit 0\r\n"));
    EXPECT_GE(received, 0) << log.toStdString();
    EXPECT_GT(quitting, received);
    EXPECT_GT(exited, quitting);
    const QString dumps = FileStoreManager::getCachesPath() + QStringLiteral("/dump");
    EXPECT_TRUE(dumpsIn(dumps).isEmpty());
}

// What the quit's own deadline says as it ends a quit that one of its steps
// held: no step's deadline ended it in time.
const char *const kQuitDeadlineLine = "[main] the quit did not end in";

// A device task that never returns, a push that is never answered and a
// camera whose open never returns: the quit still ends, with 0, through the
// deadlines of its own steps, and says what it left behind. The quit is
// mostly those deadlines running out, little work: 4.3 s from the close to
// the end with the machine to itself, 4.9 s on two cores shared with four
// busy processes. Its bound is the quit's whole deadline, far beyond that;
// a step that waited past it without a deadline of its own is named by the
// quit deadline's line, and one that outlived that too runs into the 30 s
// below.
TEST(CrashQuitSignal, AQuitWithHungTasksEndsWithinItsBound)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    const TimedEnd run = timeFromMarkToEnd(QStringLiteral("close-with-hung-tasks"), "closing\n");
    ASSERT_GE(run.ms, 0) << run.output.toStdString();
    std::printf("close to exit: %lld ms\n", static_cast<long long>(run.ms));
    ASSERT_TRUE(run.ended) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(kQuitDeadlineLine)) << run.output.toStdString();
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    // The media side writes to a log of its own.
    QString log;
    for (const char *name : {"/TAVROSTUDIO.log", "/av.log"}) {
        QFile file(FileStoreManager::getLogPath() + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        log += QString::fromUtf8(file.readAll());
    }
    for (const char *leftBehind : {"a capturer's open or close did not end in time, left behind; index: 99",
                                   "a push still opens, the pusher is left running",
                                   "exit: blocking tasks still running after"})
        EXPECT_TRUE(log.contains(QLatin1String(leftBehind))) << leftBehind << "\n" << log.toStdString();
}

// A quit step held past its deadline, the effect managers' stop with a
// frame thread held in a frame or the engine's own shutdown: the program
// says which step overran and ends, with 0, without waiting any further on
// what that step left behind. What ends it is the step's own deadline
// (3 s), not the quit's whole one (its line would say so), nor the 30 s
// below. The time from the step's first line to the end is printed only:
// 3.3 to 3.8 s with cores to spare, but the steps that still run after the
// overrun (the page's and the QML engine's teardown) are work that a busy
// machine stretches.
TEST(CrashQuitSignal, AStepHeldPastItsDeadlineEndsTheProgramWithinItsBound)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    const struct
    {
        const char *mode;
        const char *stepBegins;
        const char *overran;
    } cases[] = {
        {"close-with-held-effect-manager", "[main] stopping all VideoEffectManagers before quit...",
         "VXMediaController: video effect manager 98 did not stop in 3000 ms, left behind"},
        {"close-with-held-engine-shutdown", "[main] shutting down the media engine...",
         "[main] media engine did not shut down in 3000 ms, left running"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const TimedEnd run = timeFromMarkToEnd(QLatin1String(c.mode), c.stepBegins);
        ASSERT_GE(run.ms, 0) << run.output.toStdString();
        std::printf("%s: step to exit %lld ms\n", c.mode, static_cast<long long>(run.ms));
        ASSERT_TRUE(run.ended) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(kQuitDeadlineLine)) << run.output.toStdString();
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        for (const char *line : {c.overran, "[main] the process ends now 0"})
            EXPECT_TRUE(run.output.contains(line)) << line << "\n" << run.output.toStdString();
    }
}

// A second SIGTERM ends the program at once while a quit step without a
// deadline of its own holds the quit (the quit's deadline is ten minutes
// here): the signal's reader is not the event loop that the step holds. The
// second signal goes once the program says the step holds.
TEST(CrashQuitSignal, ASecondSigtermEndsAHeldQuitAtOnce)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    QProcess program;
    startProgram(program, {QStringLiteral("held-window-deletion-awaits-signals")});
    ASSERT_TRUE(program.waitForStarted());
    const auto readUntil = [&program](QByteArray &output, const char *text) {
        while (!output.contains(text) && program.waitForReadyRead(90000))
            output += program.readAll();
        return output.contains(text);
    };
    QByteArray output;
    ASSERT_TRUE(readUntil(output, "ready\n")) << output.toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(readUntil(output, "window deletion held\n")) << output.toStdString();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000)) << output.toStdString();
    output += program.readAll();
    // Ended by the signal, as a program that does not handle it.
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(program.exitCode(), SIGTERM);
    EXPECT_TRUE(output.contains("[CrashHandler] SIGTERM received again, the process ends now"))
        << output.toStdString();
    EXPECT_FALSE(output.contains(kQuitDeadlineLine)) << output.toStdString();
}

TEST(CrashSettings, RegistryHoldsTheDumpSettingsAfterEveryStart)
{
    for (const QString &folder : {QStringLiteral("/first/dump"), QStringLiteral("/second/dump")}) {
        CCrashHandler handler(folder);
        CCrashHandler::setupWER();
    }
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const std::u16string key = CCrashHandler::werKeyPath(exe).toStdU16String();
    DWORD value = 0;
    DWORD size = sizeof(value);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), u"DumpType", RRF_RT_REG_DWORD, nullptr, &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), u"DumpCount", RRF_RT_REG_DWORD, nullptr, &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    char16_t folder[64] = {};
    DWORD folderSize = sizeof(folder);
    DWORD type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), u"DumpFolder", RRF_RT_ANY, &type, folder,
                           &folderSize),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(QString::fromUtf16(folder), QStringLiteral("/second/dump"));
}

TEST(CrashSettings, DumpFileName)
{
    const QDateTime time(QDate(2024, 3, 9), QTime(7, 5, 2));
    EXPECT_EQ(CCrashHandler::dumpFilePath(QStringLiteral("/c/dump"), QStringLiteral("TAVRO STUDIO"), time),
              QStringLiteral("/c/dump/TAVRO STUDIO-20240309-070502.dmp"));
}
