/*
 * Tests the AnalyticsManager singleton through a RecordingReporter whose ReporterScript records
 * each batch. The script also decides whether a batch succeeds, fails, or stays out until
 * complete() is called. Sending happens when the queue reaches the batch size, on the flush timer,
 * or on flush(), with at most one batch out at a time. Failed batches go to a pending JSON file
 * capped at 500 entries, which initialize() loads back into the queue. SetUp stretches the timer
 * so only tests that ask see timed sends, and TearDown resets the manager and removes the pending
 * path.
 */
#include "app/code/LifecycleSteps.h"
#include "app/code/analytics/AnalyticsManager.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"

#include "RecordingReporter.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavro::test;

namespace {

// 3,600,000 lies far beyond the ten-second waits used here, so the periodic flush does not fire
// within a test.
constexpr int kNever = 3600000;

AnalyticsManager &manager()
{
    return *AnalyticsManager::getInstance();
}

QStringList namesOf(const QList<AnalyticsEvent> &events)
{
    QStringList names;
    for (const AnalyticsEvent &event : events)
        names << event.event;
    return names;
}

// Half-open range: numbered("e", 0, 3) gives e0, e1 and e2, so consecutive trackNumbered calls
// continue where the last one stopped.
QStringList numbered(const QString &prefix, int from, int to)
{
    QStringList names;
    for (int i = from; i < to; ++i)
        names << prefix + QString::number(i);
    return names;
}

void trackNumbered(const QString &prefix, int from, int to)
{
    for (const QString &name : numbered(prefix, from, to))
        manager().track(name, QJsonObject());
}

QByteArray readPending()
{
    QFile file(AnalyticsManager::pendingFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePending(const QByteArray &content)
{
    // The folder is made first because the pending path may sit in a folder that does not exist
    // yet. The ASSERT only leaves this helper, not the test.
    QDir().mkpath(QFileInfo(AnalyticsManager::pendingFilePath()).path());
    QFile file(AnalyticsManager::pendingFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QStringList pendingNames()
{
    QStringList names;
    for (const QJsonValue &value : QJsonDocument::fromJson(readPending()).array())
        names << value.toObject().value("event").toString();
    return names;
}

// Builds compact JSON events with a fixed session, id and timestamp, shaped like entries a run
// before this one would have written.
QByteArray pendingArray(const QStringList &names)
{
    QJsonArray array;
    for (const QString &name : names) {
        AnalyticsEvent event;
        event.event = name;
        event.sessionId = "earlier-run";
        event.eventId = "id-" + name;
        event.timestamp = 1000;
        array.append(event.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

class AnalyticsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { AnalyticsManager::setTimingForTesting(kNever, 100); }
    void TearDown() override
    {
        // Nothing for the process's exit to write into the removed folder,
        // and the next test meets a manager before initialize and no
        // pending file (a file, or the folder a test put in its place).
        manager().resetForTesting();
        AnalyticsManager::setTimingForTesting(0, 0);
        const QString pending = AnalyticsManager::pendingFilePath();
        if (QFileInfo(pending).isDir())
            QDir(pending).removeRecursively();
        else
            QFile::remove(pending);
    }

    // Initialises the manager with a recording reporter that answers so.
    std::shared_ptr<ReporterScript> start(std::optional<bool> answer)
    {
        // The reporter is swapped in after initialize. With the answer unset, the script keeps
        // each batch out until the test calls complete.
        manager().initialize();
        auto script = std::make_shared<ReporterScript>();
        script->answer = answer;
        manager().setReporterForTesting(std::make_unique<RecordingReporter>(script));
        return script;
    }

    // Fixes the wall time, so each event's timestamp equals clock.wallNow().
    FakeClock clock;
};

} // namespace

TEST_F(AnalyticsManagerTest, TheTwentiethEventSendsAndTheRestFollowEachCompletion)
{
    const auto script = start(std::nullopt);
    // Nineteen events stay queued. The twentieth reaches the threshold of twenty and sends e0 to
    // e19 inside track itself.
    trackNumbered("e", 0, 19);
    EXPECT_TRUE(script->batches.isEmpty());
    trackNumbered("e", 19, 20);
    ASSERT_EQ(script->batches.size(), 1);
    EXPECT_EQ(namesOf(script->batches[0]), numbered("e", 0, 20));

    // While a batch is out, the threshold does not start another.
    trackNumbered("e", 20, 45);
    manager().flush();
    EXPECT_EQ(script->batches.size(), 1);

    // The follow-up batch is not sent inside complete but later, from the event loop, hence the
    // waits. It takes the next twenty (e20 to e39), then the remaining five.
    script->complete(true);
    EXPECT_EQ(script->batches.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->batches.size() == 2; }, 10000));
    EXPECT_EQ(namesOf(script->batches[1]), numbered("e", 20, 40));
    script->complete(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->batches.size() == 3; }, 10000));
    EXPECT_EQ(namesOf(script->batches[2]), numbered("e", 40, 45));

    // Nothing left: neither the completion nor a flush calls the reporter.
    script->complete(true);
    manager().flush();
    QTest::qWait(200);
    EXPECT_EQ(script->batches.size(), 3);
}

TEST_F(AnalyticsManagerTest, TheTimerSendsWhatWaitsUnlessPaused)
{
    AnalyticsManager::setTimingForTesting(50, 100);
    const auto script = start(true);
    // With an interval of 50 and an answer of true, the timer alone sends the single event, far
    // below the threshold.
    manager().track("one", QJsonObject());
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->batches.size() == 1; }, 10000));
    EXPECT_EQ(namesOf(script->batches[0]), QStringList{"one"});

    manager().pause();
    // While paused, 25 events pass the threshold and flush is called, yet nothing goes out. After
    // resume they leave as 20 and then 5.
    trackNumbered("p", 0, 25);
    manager().flush();
    QTest::qWait(200);
    EXPECT_EQ(script->batches.size(), 1);

    manager().resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->batches.size() == 3; }, 10000));
    EXPECT_EQ(namesOf(script->batches[1]) + namesOf(script->batches[2]), numbered("p", 0, 25));
}

TEST_F(AnalyticsManagerTest, TuningIsKeptWithinItsBounds)
{
    const auto script = start(true);
    // Batch sizes are clamped to 1..100: 0 and -3 become 1, 7 stays, and 150 becomes 100. Each row
    // tracks one event short of the size, then the one that triggers the send; for size 1 the
    // first call tracks nothing.
    const struct
    {
        int requested;
        int batch;
    } batches[] = {{0, 1}, {-3, 1}, {7, 7}, {150, 100}};
    for (const auto &row : batches) {
        SCOPED_TRACE(row.requested);
        script->batches.clear();
        manager().setBatchSize(row.requested);
        trackNumbered("b", 0, row.batch - 1);
        EXPECT_TRUE(script->batches.isEmpty());
        trackNumbered("b", row.batch - 1, row.batch);
        ASSERT_EQ(script->batches.size(), 1);
        EXPECT_EQ(script->batches[0].size(), row.batch);
    }

    // The flush timer is found as the manager's QTimer child. Intervals below 5000 are raised to
    // 5000, while 60000 is kept.
    auto *timer = manager().findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    for (const auto &[requested, interval] : {std::pair{1000, 5000}, std::pair{60000, 60000}}) {
        manager().setFlushInterval(requested);
        EXPECT_EQ(timer->interval(), interval);
    }
}

TEST_F(AnalyticsManagerTest, EventsCarryTheCommonPropertiesAndTheUser)
{
    // A batch size of 100 keeps all eight events queued until the explicit flush, so they arrive
    // as one batch.
    manager().setBatchSize(100);
    manager().track("early", QJsonObject{{"a", 1}});
    const auto script = start(true);
    AuthManager &auth = *AuthManager::getInstance();
    UserInfo user;
    user.userId = "4711";

    manager().track("app_launch", QJsonObject{{"platform", "linux"}, {"region", 1}});
    // Auth signals become events. A login sets the user for later events, and logout is still
    // recorded under that user, while after_logout carries none. A failure records its code and
    // message, and the registration records its empty userId.
    emit auth.loginSucceeded(user);
    emit auth.logoutCompleted();
    manager().track("after_logout", QJsonObject());
    emit auth.loginFailed(AuthError{20201, "wrong password"});
    emit auth.registerSucceeded(UserInfo());
    manager().track("after_register", QJsonObject());
    manager().flush();

    ASSERT_EQ(script->batches.size(), 1);
    const QList<AnalyticsEvent> events = script->batches[0];
    ASSERT_EQ(namesOf(events), (QStringList{"early", "app_launch", "login_success", "logout", "after_logout",
                                            "login_failure", "register_success", "after_register"}));

    // Recorded before initialize: only its own properties, still sent.
    EXPECT_EQ(events[0].properties, (QJsonObject{{"a", 1}}));

    const QJsonObject common{{"app_version", QCoreApplication::applicationVersion()},
                             {"os", QSysInfo::productType()},
                             {"os_version", QSysInfo::productVersion()},
                             {"arch", QSysInfo::currentCpuArchitecture()},
                             {"platform", "windows"}};
    // Own properties are inserted after the common ones, so a shared key takes the event's value;
    // platform "linux" replaces "windows".
    auto with = [&common](const QJsonObject &own) {
        QJsonObject merged = common;
        for (auto it = own.begin(); it != own.end(); ++it)
            merged.insert(it.key(), it.value());
        return merged;
    };
    const struct
    {
        QString userId;
        QJsonObject properties;
    } expected[] = {
        {"", QJsonObject{{"a", 1}}},
        {"", with({{"platform", "linux"}, {"region", 1}})},
        {"4711", with({{"userId", "4711"}})},
        {"4711", with({{"userId", "4711"}})},
        {"", common},
        {"", with({{"error_code", 20201}, {"error_msg", "wrong password"}})},
        {"", with({{"userId", ""}})},
        {"", with({{"userId", ""}})},
    };
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    QSet<QString> ids;
    for (qsizetype i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i].event.toStdString());
        EXPECT_EQ(events[i].userId, expected[i].userId);
        EXPECT_EQ(events[i].properties, expected[i].properties);
        // All events share one session id, each gets a distinct lowercase UUID, and each timestamp
        // is the fake clock's time.
        EXPECT_EQ(events[i].sessionId, events[0].sessionId);
        EXPECT_TRUE(uuid.match(events[i].eventId).hasMatch()) << events[i].eventId.toStdString();
        EXPECT_EQ(events[i].timestamp, clock.wallNow());
        ids.insert(events[i].eventId);
    }
    EXPECT_TRUE(uuid.match(events[0].sessionId).hasMatch());
    EXPECT_EQ(ids.size(), events.size());
}

TEST_F(AnalyticsManagerTest, FailedBatchesFillThePendingFileUpTo500)
{
    const auto script = start(false);
    // 490 old entries leave room for 10, so only a0 to a9 of the failed batch of 20 are appended
    // after them.
    writePending(pendingArray(numbered("old", 0, 490)));
    LogCapture log;

    trackNumbered("a", 0, 20);
    ASSERT_EQ(script->batches.size(), 1);
    EXPECT_EQ(pendingNames(), numbered("old", 0, 490) + numbered("a", 0, 10));
    // The warning counts the whole failed batch of 20 even though only 10 entries fit.
    EXPECT_EQ(log.count(QtWarningMsg, "[AnalyticsManager] report failed, persisted 20 events"), 1);
    EXPECT_FALSE(readPending().contains(' ')); // compact
    EXPECT_EQ(QJsonDocument::fromJson(readPending()).array().at(490).toObject(),
              script->batches[0].at(0).toJson());

    // Full: nothing more goes in; and a failed batch is not queued again.
    trackNumbered("b", 0, 20);
    EXPECT_EQ(script->batches.size(), 2);
    EXPECT_EQ(pendingNames(), numbered("old", 0, 490) + numbered("a", 0, 10));
    EXPECT_TRUE(manager().takeQueuedForTesting().isEmpty());
}

class UnloadablePendingFile : public AnalyticsManagerTest, public ::testing::WithParamInterface<QByteArray>
{
};

// Content that is not an array stays until the next failed batch replaces it.
TEST_P(UnloadablePendingFile, IsNeitherLoadedNorDeleted)
{
    // Both parameters, an object and text that is not JSON at all, count as unloadable here.
    writePending(GetParam());
    const auto script = start(false);
    EXPECT_TRUE(manager().takeQueuedForTesting().isEmpty());
    EXPECT_EQ(readPending(), GetParam());

    trackNumbered("a", 0, 20);
    // The replacement holds only the new batch, a0 to a19.
    EXPECT_EQ(pendingNames(), numbered("a", 0, 20));
}

INSTANTIATE_TEST_SUITE_P(Contents, UnloadablePendingFile,
                         ::testing::Values(QByteArray(R"({"event":"x"})"), QByteArray("not json at all")),
                         [](const ::testing::TestParamInfo<QByteArray> &info) {
                             // The first byte tells the two parameters apart and gives each
                             // instance a fixed test name.
                             return std::string(info.param.startsWith('{') ? "AnObject" : "NotJson");
                         });

TEST_F(AnalyticsManagerTest, APendingFileThatCannotBeReadIsNeverOverwritten)
{
    // A folder where the file belongs: there, and unreadable as a file.
    ASSERT_TRUE(QDir().mkpath(AnalyticsManager::pendingFilePath()));
    const auto script = start(false);
    LogCapture log;
    trackNumbered("a", 0, 20);
    // With a folder at the path, the failed events are dropped and logged, and the folder is left
    // in place.
    EXPECT_TRUE(QFileInfo(AnalyticsManager::pendingFilePath()).isDir());
    EXPECT_EQ(log.count(QtWarningMsg, "[AnalyticsManager] pending file unreadable, dropped 20 events"), 1);
}

TEST_F(AnalyticsManagerTest, StartUpQueuesTheObjectsOfThePendingFile)
{
    // The array mixes a full object, a bare number, an object with only an id and a name, and one
    // whose event and properties have wrong types. The number is skipped, so three are loaded.
    writePending(R"([{"event":"first","properties":{"k":"v"},"userId":"7","sessionId":"run-1","timestamp":1999.9,)"
                 R"("eventId":"id-1"},42,{"eventId":"id-2","event":"second"},{"event":5,"properties":[1]}])");
    // Tracked before initialize, so it stays ahead of the loaded events in the queue.
    manager().track("before", QJsonObject());
    LogCapture log;
    const auto script = start(std::nullopt);

    const QList<AnalyticsEvent> queued = manager().takeQueuedForTesting();
    ASSERT_EQ(namesOf(queued), (QStringList{"before", "first", "second", ""}));
    // The timestamp 1999.9 is truncated to 1999 and a missing one reads 0. A numeric event name
    // and array properties read as empty.
    EXPECT_EQ(queued[1].toJson(), (QJsonObject{{"event", "first"}, {"properties", QJsonObject{{"k", "v"}}},
                                               {"userId", "7"}, {"sessionId", "run-1"}, {"timestamp", 1999},
                                               {"eventId", "id-1"}}));
    EXPECT_EQ(queued[2].eventId, "id-2");
    EXPECT_EQ(queued[2].timestamp, 0);
    EXPECT_TRUE(queued[3].properties.isEmpty());
    // Loading removes the file, so the same events are not queued again on a later start.
    EXPECT_FALSE(QFile::exists(AnalyticsManager::pendingFilePath()));
    EXPECT_EQ(log.count(QtInfoMsg, "[AnalyticsManager] loaded 3 persisted events"), 1);
}

// The manager outlives the application object: what is still queued then
// reaches the file; the failed batch is already there; the batch out with
// the reporter is in neither.
TEST_F(AnalyticsManagerTest, AProgramEndingWithQueuedEventsLeavesThemInTheFile)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    // Runs the probe program whose path comes from the build, with its output forwarded. Exit code
    // 0 means its own check of two sent batches passed.
    probe.start(QStringLiteral(TAVRO_ANALYTICS_EXIT_PROBE));
    ASSERT_TRUE(probe.waitForFinished(60000));
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(probe.exitCode(), 0);
    // The failed pair written during the run comes first, then queued_0 to queued_4 written at
    // exit.
    EXPECT_EQ(pendingNames(), (QStringList{"failed_0", "failed_1"} + numbered("queued_", 0, 5)));
}

TEST_F(AnalyticsManagerTest, LaunchAndExitAreRecordedAndTheExitSent)
{
    const auto script = start(true);
    lifecycle::trackAppLaunch();
    // The launch event alone stays queued; recording the exit sends both in one batch at once.
    EXPECT_TRUE(script->batches.isEmpty());
    lifecycle::trackAppExit();
    ASSERT_EQ(script->batches.size(), 1);
    const QList<AnalyticsEvent> sent = script->batches[0];
    ASSERT_EQ(namesOf(sent), (QStringList{"app_launch", "app_exit"}));
    // The launch carries login state and the current region, while the exit carries the common
    // platform but no is_logged_in.
    EXPECT_EQ(sent[0].properties.value("is_logged_in"), QJsonValue(false));
    EXPECT_EQ(sent[0].properties.value("region"),
              QJsonValue(int(RegionManager::getInstance()->currentRegion())));
    EXPECT_EQ(sent[1].properties.value("platform"), "windows");
    EXPECT_FALSE(sent[1].properties.contains("is_logged_in"));
}
