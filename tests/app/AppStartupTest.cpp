// The start-up function run in a child process, as the program runs it.
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/tool/RunGuardLinux.h"

#include "support/QJsonValuePrinter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProbeResult
{
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

// With a display the child shows its window there (Xvfb in the test run);
// without one, and wherever no box may wait for a click, off screen.
QProcessEnvironment probeEnvironment(bool onDisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const bool display = onDisplay && !qEnvironmentVariableIsEmpty("DISPLAY");
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), display ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    return environment;
}

// The whole program starts, shows and quits: on two cores shared with other
// work that took up to 30 s.
ProbeResult runProbe(const QStringList &arguments, bool onDisplay,
                     const QProcessEnvironment &environment = QProcessEnvironment(), int deadlineMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment.isEmpty() ? probeEnvironment(onDisplay) : environment);
    process.start(QStringLiteral(TAVRO_APP_PROBE), arguments);
    ProbeResult result;
    result.finished = process.waitForFinished(deadlineMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QString mainLogPath()
{
    return FileStoreManager::getLogPath() + QStringLiteral("/TAVROSTUDIO.log");
}

QString mainLog()
{
    QFile file(mainLogPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const QString kMainPage = QStringLiteral("qrc:/qml/Page/Main.qml");

} // namespace

TEST(AppStartup, ShowsTheMainWindowAndShutsDownInOrder)
{
    const ProbeResult run = runProbe({QStringLiteral("run"), kMainPage, QStringLiteral("close")}, true);
    ASSERT_TRUE(run.finished) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("window: TAVRO STUDIO 1440x760 min 1124x580"))) << run.out.toStdString();
    // Its render thread would otherwise draw on while the exit handlers
    // tear its display down.
    EXPECT_TRUE(run.out.contains(QStringLiteral("media engine after the program: stopped"))) << run.out.toStdString();

    const QString log = mainLog();
    const QStringList order = {
        QStringLiteral("App version: \"V2.0.4\""),
        QStringLiteral("[main] writing pending changes before quit..."),
        QStringLiteral("[main] pending changes written"),
        QStringLiteral("[main] shutting down preview items before quit..."),
        QStringLiteral("[main] preview items shutdown complete"),
        QStringLiteral("[main] detaching latency probes before quit..."),
        QStringLiteral("[main] latency probes detached"),
        QStringLiteral("[main] tearing down OBS/beauty before quit..."),
        QStringLiteral("[main] OBS/beauty teardown complete"),
        QStringLiteral("[main] stopping all VideoEffectManagers before quit..."),
        QStringLiteral("[main] all VideoEffectManagers stopped"),
        QStringLiteral("[main] shutting down MediaCtrl before quit..."),
        QStringLiteral("[main] MediaCtrl shutdown complete"),
        QStringLiteral("[main] mainWindow closing: call app.quit()"),
        QStringLiteral("APP aboutToQuit"),
        QStringLiteral("OBS_DEV exit start 0"),
        QStringLiteral("OBS_DEV exit end 0"),
        QStringLiteral("APP exit 0"),
    };
    qsizetype previous = -1;
    for (const QString &line : order) {
        const qsizetype at = log.indexOf(QStringLiteral("] ") + line + QStringLiteral("\r\n"));
        EXPECT_GT(at, previous) << line.toStdString() << "\n" << log.toStdString();
        EXPECT_EQ(log.count(line), 1) << line.toStdString();
        previous = at;
    }
    EXPECT_FALSE(log.contains(QStringLiteral("[C]"))) << log.toStdString();

    // The guard went with the process.
    RunGuardLinux next(QStringLiteral("TAVRO STUDIO"));
    EXPECT_TRUE(next.tryToRun());
}

// Hotkeys stored as on take effect once the main window shows, although
// their manager was made before any window could carry them.
TEST(AppStartup, StoredHotkeysTakeEffectOnTheShownMainWindow)
{
    QSettings(QStringLiteral("tavro"), QStringLiteral("tavro_app_studio")).setValue(QStringLiteral("isHotkeyOpen"), true);
    const ProbeResult run = runProbe({QStringLiteral("run"), kMainPage, QStringLiteral("close")}, true);
    ASSERT_TRUE(run.finished) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("hotkey shortcuts: 18\n"))) << run.out.toStdString();
}

// The media engine as the program starts it on the display: the first
// stage before the window, the second once Qt's adapter is measured, the
// teardown on close.
TEST(AppStartup, StartsTheMediaEngineInTwoStagesAndClosesCleanly)
{
    const ProbeResult run = runProbe({QStringLiteral("run"), kMainPage, QStringLiteral("close-after-engine")}, true);
    ASSERT_TRUE(run.finished) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QString log = mainLog();
    const qsizetype succeeded = log.indexOf(QStringLiteral("] initAfterUI succeeded\r\n"));
    EXPECT_GT(succeeded, log.indexOf(QStringLiteral("[GpuSelect] initAfterUI 启动"))) << log.toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("[main] detaching latency probes before quit...")), succeeded);
    EXPECT_EQ(log.count(QStringLiteral("initAfterUI succeeded")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("[C]"))) << log.toStdString();

    const QString config = FileStoreManager::getConfigPath() + QStringLiteral("obs/");
    EXPECT_TRUE(QFileInfo::exists(config + QStringLiteral("basic/profiles/Untitled/basic.ini")));
    EXPECT_TRUE(QFileInfo::exists(config + QStringLiteral("basic/scenes/Untitled.json")));
    const QDir engineLogs(FileStoreManager::getLogPath() + QStringLiteral("obs"));
    EXPECT_TRUE(QFileInfo(engineLogs.filePath(QStringLiteral("crashes"))).isDir());
    const QStringList files = engineLogs.entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    QFile engineLog(engineLogs.filePath(files.first()));
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    const QString engineText = QString::fromUtf8(engineLog.readAll());
    EXPECT_TRUE(engineText.contains(QStringLiteral("==== Startup complete")));
    EXPECT_TRUE(engineText.contains(QStringLiteral("Created scene collection 'Untitled' (clean, Untitled.json)")));
    // Engine messages stay out of the program's log.
    EXPECT_FALSE(log.contains(QStringLiteral("Startup complete")));
}

// The program's own page over everything start-up publishes: no warning of
// the QML engine, the two menu entries, and the device page first.
TEST(AppStartup, TheMainPageOpensOnTheDevicePage)
{
    const ProbeResult run =
        runProbe({QStringLiteral("run"), kMainPage, QStringLiteral("close-after-first-page")}, true);
    ASSERT_TRUE(run.finished) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("menu: device,creativity\npage: page_device\nactive menu: device\n")))
        << run.out.toStdString();

    QStringList qmlWarnings;
    for (const QString &line : mainLog().split(QStringLiteral("\r\n"))) {
        if ((line.contains(QStringLiteral("][W][")) || line.contains(QStringLiteral("][C]["))) && line.contains(QStringLiteral(".qml")))
            qmlWarnings << line;
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(QLatin1Char('\n')).toStdString();
}

TEST(AppStartup, EngineConfigurationFailureEndsTheStartWithItsMessage)
{
    // A file where the engine's log folder must go.
    QFile blocker(FileStoreManager::getLogPath() + QStringLiteral("obs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const ProbeResult run = runProbe({QStringLiteral("run"), kMainPage, QStringLiteral("close")}, false);
    ASSERT_TRUE(run.finished) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Failed to create required user directories"))) << run.err.toStdString();
    const QString log = mainLog();
    EXPECT_TRUE(log.contains(QStringLiteral("OBS start-up failed: \"Failed to create required user directories\"")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("QML component")));
    // What was logged reached the file before the end.
    EXPECT_TRUE(log.contains(QStringLiteral("[OBS] Failed to create directory")));
}

struct BrokenPage
{
    const char *name;
    const char *url;
    const char *critical;
    bool componentErrors;
};

// Test names show the case, not its bytes.
void PrintTo(const BrokenPage &c, std::ostream *os)
{
    *os << c.name;
}

class AppStartupBrokenPage : public ::testing::TestWithParam<BrokenPage>
{
};

TEST_P(AppStartupBrokenPage, EndsWithMinusOneAfterTheCriticalLines)
{
    const BrokenPage &page = GetParam();
    const ProbeResult run = runProbe({QStringLiteral("run"), QString::fromLatin1(page.url)}, false);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 255);

    const QString log = mainLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[C]")) && log.contains(QString::fromLatin1(page.critical)))
        << log.toStdString();
    // Each of the component's errors on its own critical line.
    if (page.componentErrors) {
        EXPECT_TRUE(log.contains(QStringLiteral("]  \"qrc:/probe/"))) << log.toStdString();
    }
    EXPECT_FALSE(log.contains(QStringLiteral("APP exit")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppStartupBrokenPage,
    ::testing::Values(BrokenPage{"SyntaxError", "qrc:/probe/BrokenSyntax.qml", "] QML component load failed:\r\n", true},
                      BrokenPage{"RootIsNoWindow", "qrc:/probe/PlainItem.qml",
                                 "] QML component create() returned null. Status: Ready\r\n", false},
                      BrokenPage{"Missing", "qrc:/probe/Missing.qml", "] QML component load failed:\r\n", true}),
    [](const ::testing::TestParamInfo<BrokenPage> &info) { return std::string(info.param.name); });

// A way of quitting, and the line that shows the quit went that way.
struct QuitWay
{
    const char *name;
    QStringList mode;
    const char *line;
};

void PrintTo(const QuitWay &way, std::ostream *os)
{
    *os << way.name;
}

class AppQuit : public ::testing::TestWithParam<QuitWay>
{
};

QJsonValue storedValue(const char *file, const char *key)
{
    QFile stored(FileStoreManager::getConfigPath() + QLatin1String(file));
    if (!stored.open(QIODevice::ReadOnly))
        return QJsonValue(QJsonValue::Undefined);
    return QJsonDocument::fromJson(stored.readAll()).object().value(QLatin1String(key));
}

// Changes the program holds for its delayed writes, made in the turn that
// asks for the quit, are in their files after the process has ended, however
// it quit: the first quit step writes them before anything can end it.
TEST_P(AppQuit, ChangesMadeJustBeforeTheQuitReachTheirFiles)
{
    const QuitWay &way = GetParam();
    const struct
    {
        const char *file;
        const char *key;
        QJsonValue value;
    } changes[] = {
        {"globalSettingConfig.json", "recordFps", 60},
        {"BeautyFilter.json", "beautySmooth", 12},
        {"Audio.json", "outputSoundValue", 37},
    };
    for (const auto &change : changes)
        QFile::remove(FileStoreManager::getConfigPath() + QLatin1String(change.file));

    const ProbeResult run = runProbe(QStringList{QStringLiteral("run"), kMainPage} + way.mode, true);
    ASSERT_TRUE(run.finished) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(run.out.contains(QStringLiteral("stores changed\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QLatin1String(way.line))) << run.out.toStdString();
    for (const auto &change : changes)
        EXPECT_EQ(storedValue(change.file, change.key), change.value) << change.file;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AppQuit,
    ::testing::Values(
        QuitWay{"WindowClose", {"quit-after-changes", "close"}, "[main] mainWindow closing: call app.quit()"},
        QuitWay{"QuitLater", {"quit-after-changes", "quit-later"}, "VXApplication::quitLater"},
        QuitWay{"Sigint", {"quit-after-changes", "sigint"}, "[CrashHandler] SIGINT received, quitting"},
        // A step left something behind: the process ends at once after it.
        QuitWay{"StepOverrun",
                {"close-with-held-effect-manager"},
                "VXMediaController: video effect manager 98 did not stop in 3000 ms, left behind"},
        // A step without a deadline of its own held: the quit's deadline
        // ends the process.
        QuitWay{"QuitDeadline",
                {"close-with-held-window-deletion", "3000"},
                "[main] the quit did not end in 3000 ms, held by the main window's deletion; the process ends now 0"}),
    [](const ::testing::TestParamInfo<QuitWay> &info) { return std::string(info.param.name); });

TEST(AppStartupSingleInstance, SecondStartExitsWith255AndLeavesNoLog)
{
    RunGuardLinux first(QStringLiteral("TAVRO STUDIO"));
    ASSERT_TRUE(first.tryToRun());

    const ProbeResult second = runProbe({QStringLiteral("run"), kMainPage, QStringLiteral("close")}, false);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(second.exitCode, 255);
    EXPECT_TRUE(second.err.contains(QStringLiteral("[RunGuard] another instance is running, exit silently")));
    EXPECT_TRUE(second.err.contains(QStringLiteral("TAVRO STUDIO 已在运行中，请勿重复启动。"))) << second.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(mainLogPath()));

    // Released, the guard can be taken by a new copy.
    first.release();
    QProcess holder;
    holder.start(QStringLiteral(TAVRO_APP_PROBE), {QStringLiteral("hold-lock")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_EQ(holder.readAllStandardOutput(), QByteArray("locked\n"));
    holder.kill();
    holder.waitForFinished();
}

TEST(AppStartupSingleInstance, LockOfAKilledProcessDoesNotBlock)
{
    QProcess holder;
    holder.start(QStringLiteral(TAVRO_APP_PROBE), {QStringLiteral("hold-lock")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAllStandardOutput(), QByteArray("locked\n"));

    RunGuardLinux blocked(QStringLiteral("TAVRO STUDIO"));
    EXPECT_FALSE(blocked.tryToRun());

    holder.kill(); // no chance to remove its lock file
    ASSERT_TRUE(holder.waitForFinished());
    RunGuardLinux next(QStringLiteral("TAVRO STUDIO"));
    ASSERT_TRUE(QFileInfo::exists(next.lockFilePath()));
    EXPECT_TRUE(next.tryToRun());
}

// -- a first start ------------------------------------------------------------

namespace {

// What a first start on this machine may warn about, each for a reason
// outside the program. Anything else is a false alarm.
const char *const kExpectedFirstStartWarnings[] = {
    // No settings yet: each settings file is missing once.
    "File not exists：",
    "failed to load appConfig.json",
    "Coundn't open json file.",
    "Coundn't find json file.",
    "Failed to load or parse",
    // No network here: the update check, and the usage upload at quit, are
    // refused by design.
    "Network error:",
    // No sound server, no sound device, no camera.
    "PulseAudioService: pa_context_connect() failed",
    "No audio device detected",
    "isFormatSupported returned false",
    "[PreviewItem] Can not find device =",
    // No NetworkManager: said once each (counted below).
    "WlanOpenHandle failed",
    "[wifiEncrypted] timeout",
    // This system's layers: no caption buttons to measure, and no
    // preferred-adapter call in the media engine.
    "DWMWA_CAPTION_BUTTON_BOUNDS unavailable",
    "没有 obs_set_preferred_adapter_luid",
    // The timing watches, as a software renderer on a busy machine trips them.
    "[事件耗时]",
    "[断流]",
    "[渲染卡顿]",
    "AcquireSync(",
    // The sign-in callbacks listen on fixed ports, which another copy of the
    // program started by a test beside this one may hold.
    "Callback listener could not open port",
    // The engine's picture-in-picture preview item is made with the device
    // page, before the engine's video exists, and is set up when the video
    // starts; the engine still reports the first step as a warning.
    "[PtzPiP] setPtzFramePreviewItem: initObsSide SKIPPED",
    // The process ends with the media engine still running, which is never
    // shut down: its render thread may outlive the display by a few frames.
    "EGL_BAD_DISPLAY",
};

bool expectedOnFirstStart(const QString &line)
{
    for (const char *expected : kExpectedFirstStartWarnings) {
        if (line.contains(QString::fromUtf8(expected)))
            return true;
    }
    return false;
}

// The critical and warning lines of every log file below the folder.
QStringList loggedAlarms(const QString &folder)
{
    QStringList alarms;
    QDirIterator files(folder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
            if (line.contains(QStringLiteral("][C][")) || line.contains(QStringLiteral("][W][")))
                alarms.append(QFileInfo(file).fileName() + QStringLiteral(": ") + line);
        }
    }
    return alarms;
}

} // namespace

// Fresh folders, the program left alone for ten seconds, then closed: every
// critical line and every warning is a fault unless listed above.
TEST(AppFirstStart, TenSecondsWithFreshFoldersRaiseNoFalseAlarm)
{
    ASSERT_TRUE(QDir(FileStoreManager::getConfigPath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
        << "the configuration folder is not fresh";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = probeEnvironment(true);
    environment.insert(QStringLiteral("HOME"), home.path());
    // Messages written before the program's own log opens carry their level;
    // the media engine gives its own the same prefixes.
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type}: %{message}"));

    const ProbeResult run = runProbe({QStringLiteral("run"), kMainPage, QStringLiteral("close-after"),
                                      QStringLiteral("10000")},
                                     true, environment, 90000);
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(mainLog().contains(QStringLiteral("] APP exit 0\r\n")));

    QStringList alarms = loggedAlarms(FileStoreManager::getLogPath());
    for (const QString &line : run.err.split(QLatin1Char('\n'))) {
        for (const char *level : {"critical: ", "fatal: ", "error: ", "warning: "}) {
            if (line.startsWith(QLatin1String(level)))
                alarms.append(QStringLiteral("stderr: ") + line);
        }
    }
    QStringList unexpected;
    for (const QString &alarm : alarms) {
        if (alarm.contains(QStringLiteral("][C][")) || alarm.startsWith(QStringLiteral("stderr: critical: "))
            || alarm.startsWith(QStringLiteral("stderr: fatal: ")) || !expectedOnFirstStart(alarm))
            unexpected.append(alarm);
    }
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();

    // The Wi-Fi state is asked every few seconds; its absence is news once.
    for (const QString &once : {QStringLiteral("WlanOpenHandle failed"), QStringLiteral("[wifiEncrypted] timeout")})
        EXPECT_LE(alarms.filter(once).size(), 1) << once.toStdString();
}
