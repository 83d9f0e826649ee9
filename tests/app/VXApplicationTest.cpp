/*
 * Tests VXApplication through its singleton: version comparison, the remote update check, the
 * edition flag read from a file, the region that follows it, and the logging of slow events.
 * Update checks point the description URL at a LocalHttpServer that serves bodies built by edition
 * and description. Each test then waits for the log line that marks its outcome before judging the
 * signal and the stored result. The edition flag lives in the singleton, so tests that depend on
 * it first write their own file. Event timing uses FakeClock, which SlowReceiver advances by a set
 * amount, so notify measures exact durations.
 */
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXApplication.h"
#include "app/code/model/CloudSettings.h"
#include "app/code/model/account/region/RegionManager.h"

#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimerEvent>

#include <gtest/gtest.h>

using tavro::test::FakeClock;
using tavro::test::HttpResponse;
using tavro::test::LocalHttpServer;
using tavro::test::LogCapture;
using tavro::test::TempDir;

namespace {

// Every test uses the one application object, and a null instance is recorded as a failure.
VXApplication &app()
{
    VXApplication *instance = VXApplication::getInstance();
    EXPECT_NE(instance, nullptr);
    return *instance;
}

// Takes as long as told, on the fake clock.
class SlowReceiver : public QObject
{
public:
    explicit SlowReceiver(FakeClock &clock)
        : m_clock(clock)
    {
    }
    // The amount the clock is advanced for each handled event.
    qint64 costMs = 0;

protected:
    bool event(QEvent *event) override
    {
        // User and Timer events advance the fake clock by costMs and are consumed, so the measured
        // time is exactly costMs. Other events get the default handling.
        if (event->type() == QEvent::User || event->type() == QEvent::Timer) {
            m_clock.advance(costMs);
            return true;
        }
        return QObject::event(event);
    }

private:
    FakeClock &m_clock;
};

// Builds one edition's entry. By default forceBelow is an empty string and force is false.
QJsonObject edition(const QString &version, const QString &forceBelow = QString(), bool force = false)
{
    return QJsonObject{{"force_update", force},
                       {"force_update_below_version", forceBelow},
                       {"version", version},
                       {"url", "https://downloads.example/TAVRO_STUDIO_" + version + ".exe"},
                       {"md5", "0123456789abcdef0123456789abcdef"},
                       {"release_notes_i18n", QJsonObject{{"en", "Fixes"}, {"zh", "修复"}}}};
}

QByteArray description(const QJsonObject &cn, const QJsonObject &intl, bool withWin = true)
{
    // The mac entries are fixed at 9.9.9 and never decide the outcome.
    QJsonObject platforms{{"mac", QJsonObject{{"cn", edition("9.9.9")}, {"intl", edition("9.9.9")}}}};
    // Without withWin, the win key is absent altogether.
    if (withWin)
        platforms.insert("win", QJsonObject{{"cn", cn}, {"intl", intl}});
    return QJsonDocument(QJsonObject{{"platforms", platforms}}).toJson();
}

} // namespace

TEST(VXApplicationVersion, NewerThanTheProgramUnderTheBetaRule)
{
    const struct
    {
        const char *offered;
        bool newer;
    } cases[] = {
        {"2.0.5", true},          {"2.1", true},           {"2.0.4", false},         {"2.0.4.0", false},
        {"2.0.4.1", true},        {"2.x.5", true},         {"2.0.3", false},         {"", false},
        {"2.0.4-Beta.17", true},  {"2.0.4-Beta.16", false}, {"2.0.5-Beta.1", true},  {"2.0.3-Beta.99", false},
        {"2.0.4-beta.17", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app().isVersionNewerThanApp(QString::fromLatin1(c.offered)), c.newer) << c.offered;
    // Components compare as numbers, so 10 is greater than 9, which is the reverse of string
    // order.
    EXPECT_TRUE(app().versionAppGreaterThan(QStringLiteral("2.0.10"), QStringLiteral("2.0.9")));
    EXPECT_FALSE(app().versionAppGreaterThan(QStringLiteral("2.0.9"), QStringLiteral("2.0.10")));
}

struct UpdateCase
{
    const char *name;
    int status;
    QByteArray body;
    bool international;
    bool emitted;
    bool forceUpdate;       // of the selected entry, when emitted
    const char *logMarker;  // a line the outcome leaves
};

// Test names show the case, not its bytes.
void PrintTo(const UpdateCase &c, std::ostream *os)
{
    *os << c.name;
}

class VXApplicationUpdateCheck : public ::testing::TestWithParam<UpdateCase>
{
};

TEST_P(VXApplicationUpdateCheck, JudgesTheDescription)
{
    const UpdateCase &c = GetParam();
    TempDir dir;
    // International cases write a file to switch the edition. The others leave the flag as it
    // stands.
    if (c.international) {
        app().readInternalFile(dir.write(QStringLiteral("internal.json"), R"({"internal": false})"));
        ASSERT_FALSE(app().getInternal());
    }
    LocalHttpServer server;
    server.on(QStringLiteral("/TAVRO_STUDIO/update.json"), HttpResponse::json(c.body, c.status));
    // Redirects the fetch to the local server.
    VXApplication::setUpdateDescriptionUrl(server.url(QStringLiteral("/TAVRO_STUDIO/update.json")));

    LogCapture log;
    QSignalSpy emitted(&app(), &VXApplication::serverVersion);
    app().checkAppVersion();
    // The marker may be logged at info or warning level, depending on the outcome, so both are
    // searched, for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.matching(QtInfoMsg, c.logMarker).isEmpty()
                                           || !log.matching(QtWarningMsg, c.logMarker).isEmpty(); },
                                5000))
        << c.name;
    // Processes pending events, so a signal emitted after the marker line is still counted.
    QTest::qWait(0);

    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().method, QByteArray("GET"));
    ASSERT_EQ(emitted.count(), c.emitted ? 1 : 0);
    EXPECT_EQ(app().serverVersionInfo().needUpgrade, c.emitted);
    if (c.emitted) {
        const ServerVersionInfo info = emitted.at(0).at(0).value<ServerVersionInfo>();
        // The entry judged is the win entry for the current edition.
        const EditionVersionInfo &entry = c.international ? info.win.intl : info.win.cn;
        EXPECT_TRUE(info.needUpgrade);
        EXPECT_EQ(entry.forceUpdate, c.forceUpdate);
        EXPECT_EQ(entry.md5, QStringLiteral("0123456789abcdef0123456789abcdef"));
        EXPECT_EQ(entry.releaseNotes.value(QStringLiteral("zh")), QStringLiteral("修复"));
        EXPECT_EQ(info.mac.cn.version, QStringLiteral("9.9.9"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VXApplicationUpdateCheck,
    ::testing::Values(
        UpdateCase{"NewerDomestic", 200, description(edition("2.0.5"), edition("1.0")), false, true, false,
                   "ServerVersionInfo ="},
        UpdateCase{"BelowTheLowestAllowed", 200, description(edition("2.0.6", "2.0.5"), edition("1.0")), false, true,
                   true, "ServerVersionInfo ="},
        UpdateCase{"LowestAllowedIsOlder", 200, description(edition("2.0.6", "2.0.4"), edition("1.0")), false,
                   true, false, "ServerVersionInfo ="},
        UpdateCase{"AlreadyForced", 200, description(edition("2.0.6", QString(), true), edition("1.0")), false,
                   true, true, "ServerVersionInfo ="},
        UpdateCase{"NotNewer", 200, description(edition("2.0.4"), edition("3.0")), false, false, false,
                   "ServerVersionInfo ="},
        UpdateCase{"InternationalEntry", 200, description(edition("1.0"), edition("2.1")), true, true, false,
                   "ServerVersionInfo ="},
        UpdateCase{"NoWindowsEntries", 200, description({}, {}, false), false, false, false,
                   "ServerVersionInfo ="},
        UpdateCase{"NotJson", 200, "<html>busy</html>", false, false, false, "json parse error:"},
        UpdateCase{"NoMacObject", 200, R"({"platforms": {"win": {}}})", false, false, false,
                   "mac field missing or not an object"},
        UpdateCase{"NoPlatforms", 200, R"({"platform": {}})", false, false, false,
                   "platforms field missing or not an object"},
        UpdateCase{"ServerError", 500, "{}", false, false, false, "server replied"}),
    [](const ::testing::TestParamInfo<UpdateCase> &info) { return std::string(info.param.name); });

struct InternalCase
{
    const char *name;
    const char *content; // nullptr: no file
    bool internal;
    const char *warning;
};

// Test names show the case, not its bytes.
void PrintTo(const InternalCase &c, std::ostream *os)
{
    *os << c.name;
}

class VXApplicationInternalFlag : public ::testing::TestWithParam<InternalCase>
{
};

TEST_P(VXApplicationInternalFlag, ReadFromTheShippedFile)
{
    const InternalCase &c = GetParam();
    TempDir dir;
    const QString path = c.content ? dir.write(QStringLiteral("internal.json"), c.content)
                                   : dir.filePath(QStringLiteral("internal.json"));
    LogCapture log;
    app().readInternalFile(path);
    EXPECT_EQ(app().getInternal(), c.internal);
    if (c.warning) {
        EXPECT_EQ(log.count(QtWarningMsg, QString::fromUtf8(c.warning)), 1);
    } else {
        EXPECT_EQ(log.count(QtWarningMsg, QString()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VXApplicationInternalFlag,
    ::testing::Values(InternalCase{"Missing", nullptr, true, "Coundn't open json file."},
                      InternalCase{"International", R"({"internal": false})", false, nullptr},
                      InternalCase{"Domestic", R"({"internal": true, "other": 1})", true, nullptr},
                      InternalCase{"TextInsteadOfBool", R"({"internal": "false"})", true, nullptr},
                      InternalCase{"NotAnObject", R"([false])", true, "doc is not a json file."},
                      InternalCase{"NotJson", "internal=false", true, "doc is not a json file."}),
    [](const ::testing::TestParamInfo<InternalCase> &info) { return std::string(info.param.name); });

TEST(VXApplicationInternalFlagWithoutFolder, NothingIsReadAndTheFlagKeepsItsDefault)
{
    // Runs only when no configuration folder sits beside the build.
    if (!FileStoreManager::getApplicationConfigPath().isEmpty())
        GTEST_SKIP() << "a configuration folder is shipped beside this build";
    LogCapture log;
    app().readInternal();
    // The flag reads true and no warnings are logged, only an info line saying the folder is
    // missing.
    EXPECT_TRUE(app().getInternal());
    EXPECT_EQ(log.count(QtWarningMsg, QString()), 0);
    EXPECT_EQ(log.count(QtInfoMsg, "No shipped configuration folder"), 1);
}

TEST(VXApplicationCloud, ReportsTheFourNumberVersionAndGivesTheRegionItsEdition)
{
    // The application version has four parts.
    EXPECT_EQ(QCoreApplication::applicationVersion(), "2.0.4.0");

    // The global edition in production asks for its host: here, nowhere
    // but this machine.
    LocalHttpServer ipCheck;
    CloudSettings::setValue(CloudSetting::IpCheckHost, ipCheck.url(QString()));
    TempDir dir;
    app().readInternalFile(dir.write(QStringLiteral("internal.json"), R"({"internal": false})"));
    // Initialising again re-reads the edition: false gives the Global region and true gives the
    // Domestic one.
    RegionManager::getInstance()->initialize();
    EXPECT_EQ(RegionManager::getInstance()->currentRegion(), RegionType::Global);

    app().readInternalFile(dir.write(QStringLiteral("internal.json"), R"({"internal": true})"));
    RegionManager::getInstance()->initialize();
    EXPECT_EQ(RegionManager::getInstance()->currentRegion(), RegionType::Domestic);
    // The local IP-check server must have received at least one request within ten seconds.
    ASSERT_TRUE(ipCheck.waitForRequests(1, 10000));
}

TEST(VXApplicationNotify, EventsOfFiftyMillisecondsOrMoreAreLogged)
{
    FakeClock clock;
    LogCapture log;
    SlowReceiver receiver(clock);
    // 49 ms is below the threshold and 50 ms reaches it, so exactly one line is expected.
    for (const qint64 cost : {49, 50}) {
        receiver.costMs = cost;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&receiver, &event);
    }
    // QEvent::User has the value 1000, which the line prints after the type name.
    const QStringList slow = log.matching(QtWarningMsg, QStringLiteral("event: User ( 1000 )"));
    ASSERT_EQ(slow.size(), 1) << slow.join('\n').toStdString();
    // The line carries the GUI-thread label, and the receiver is named by its class, QObject.
    EXPECT_EQ(slow.first(), QStringLiteral("[事件耗时] GUI线程 单个事件处理耗时 50 ms, receiver: QObject , event: User ( 1000 )"));

    QThread worker;
    worker.start();
    SlowReceiver remote(clock);
    remote.costMs = 80;
    // After the move, the receiver's events are handled on the worker thread and logged with the
    // worker-thread label.
    remote.moveToThread(&worker);
    QCoreApplication::postEvent(&remote, new QTimerEvent(0));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.count(QtWarningMsg, QStringLiteral("工作线程 单个事件处理耗时 80 ms, receiver: QObject , event: Timer ( 1 )")) == 1; },
        5000));
    // The thread is stopped before the receiver and the thread object are destroyed.
    worker.quit();
    worker.wait();
}
