// The upgrade manager: the servers' answers and their cache, the preparation
// of an upgrade up to its controller, and the end of an upgrade.

#include "UpgradeRig.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDir>

using namespace upgrade_test;
using tavro::test::FakeClock;
using tavro::test::LogCapture;
using tavro::test::TempDir;

namespace {

const QList<QPair<QString, QByteArray>> kManagerFiles = {{"cam.bin", "camera image"}, {"audio.bin", "audio image"}};

VXDeviceLocalInfo localInfo()
{
    VXDeviceLocalInfo info;
    info.version = "1.0.0";
    info.displayVersion = "1.0.0";
    info.sn = "S1";
    return info;
}

QStringList cacheFiles()
{
    return QDir(VXDeviceUpgradeManager::firmwareCacheDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

TEST(UpgradeManagerQueries, CacheWindowAndForcedRefresh)
{
    FakeClock clock;
    LogCapture log;
    Rig &r = rig();
    VXDeviceUpgradeManager *m = r.manager();
    QSignalSpy updated(m, &VXDeviceUpgradeManager::sigRemoteInfoUpdated);
    r.answer(kZeff, release(r.server, "1.2.0", kManagerFiles));

    // Nothing cached: getters start a query and answer empty.
    EXPECT_TRUE(m->getRemoteVersion(kZeff).isEmpty());
    EXPECT_TRUE(m->getRemoteInfo(kZeff).isEmpty());
    // The second went nowhere: the first is out.
    EXPECT_EQ(log.count(QtInfoMsg, "query remote ver too frequently, ignore! type: 200"), 1);
    ASSERT_TRUE(r.server.waitForRequests(1, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.size() == 1; }, kWaitMs));
    EXPECT_EQ(m->getRemoteVersion(kZeff), "1.2.0");
    EXPECT_EQ(m->getRemoteInfo(kZeff).value("en"), "notes 1.2.0");

    struct Step
    {
        const char *what;
        bool force;
        bool upgrading;
    };
    // None of these sends anything; each announces the cached answer.
    const Step cachedSteps[] = {
        {"cached and not forced", false, false},
        {"forced during an upgrade counts as not forced", true, true},
    };
    for (const Step &step : cachedSteps) {
        SCOPED_TRACE(step.what);
        if (step.upgrading)
            m->onUpgradeStartOrDone(true);
        updated.clear();
        m->queryRemoteVer(kZeff, step.force);
        EXPECT_EQ(updated.size(), 1);
        if (step.upgrading)
            m->onUpgradeStartOrDone(false);
    }
    EXPECT_EQ(log.count(QtInfoMsg, "device is upgrading, ignore force refresh! type: 200"), 1);

    // Forced: goes out. Forced again before its answer: refused, the cache
    // announced instead.
    updated.clear();
    m->queryRemoteVer(kZeff, true);
    EXPECT_TRUE(updated.isEmpty());
    m->queryRemoteVer(kZeff, true);
    EXPECT_EQ(updated.size(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "query remote ver too frequently, ignore! type: 200"), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.size() == 2; }, kWaitMs));
    EXPECT_EQ(r.server.requestCount(), 2);

    // The answer cleared the window: the next forced query goes out at once.
    m->queryRemoteVer(kZeff, true);
    ASSERT_TRUE(r.server.waitForRequests(3, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.size() == 3; }, kWaitMs));

    // An unanswered query holds the window for 60 s of the wall clock.
    r.server.on("POST", queryPath(kZeff), HttpResponse::silent());
    m->queryRemoteVer(kZeff, true);
    ASSERT_TRUE(r.server.waitForRequests(4, kWaitMs));
    clock.advance(VXDeviceUpgradeManager::kQueryIntervalMs - 1);
    m->queryRemoteVer(kZeff, true);
    EXPECT_EQ(r.server.requestCount(), 4);
    clock.advance(1);
    m->queryRemoteVer(kZeff, true);
    ASSERT_TRUE(r.server.waitForRequests(5, kWaitMs));
}

TEST(UpgradeManagerQueries, FailedAnswersAndReplacedAnswers)
{
    Rig &r = rig();
    VXDeviceUpgradeManager *m = r.manager();
    QSignalSpy updated(m, &VXDeviceUpgradeManager::sigRemoteInfoUpdated);

    // A failed first answer announces nothing and leaves nothing cached.
    r.answer(kOrbi, R"({"code":1,"msg":"no such model"})");
    m->queryRemoteVer(kOrbi, false);
    ASSERT_TRUE(r.server.waitForRequests(1, kWaitMs));
    QTest::qWait(50);
    EXPECT_TRUE(updated.isEmpty());
    EXPECT_FALSE(m->isNeedUpgrade(kOrbi, localInfo()));

    // A failed later answer keeps and announces the cached one.
    r.answer(kOrbi, release(r.server, "2.0.0", kManagerFiles));
    r.queryAndWait(kOrbi);
    r.answer(kOrbi, "not json");
    updated.clear();
    m->queryRemoteVer(kOrbi, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.size() == 1; }, kWaitMs));
    EXPECT_EQ(m->getRemoteVersion(kOrbi), "2.0.0");
    EXPECT_TRUE(m->isNeedUpgrade(kOrbi, localInfo()));

    // An answer the current model is built on outlives its replacement.
    m->startDeviceUpgrade(kOrbi, localInfo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.controller.isNull(); }, kWaitMs));
    VXUpgradeInfoModel *model = r.controller->model();
    ASSERT_NE(model, nullptr);
    r.answer(kOrbi, release(r.server, "3.0.0", kManagerFiles));
    r.queryAndWait(kOrbi);
    EXPECT_EQ(m->getRemoteVersion(kOrbi), "3.0.0");
    EXPECT_EQ(model->getRemoteInfo()->version, "2.0.0");
    // One no model uses goes at once (the sanitizer build sees it freed).
    r.answer(kOrbi, release(r.server, "4.0.0", kManagerFiles));
    r.queryAndWait(kOrbi);
    EXPECT_EQ(m->getRemoteVersion(kOrbi), "4.0.0");
    EXPECT_EQ(model->getRemoteInfo()->version, "2.0.0");
}

TEST(UpgradeManagerQueries, TestServersAfterTheSwitch)
{
    Rig &r = rig();
    r.answer(kZeff, release(r.server, "1.0.0", kManagerFiles), false);
    r.manager()->useTestServer();
    r.queryAndWait(kZeff);
    EXPECT_EQ(r.server.lastRequest().path, queryPath(kZeff, false));
}

TEST(UpgradePreparation, AllFilesPresentBuildAndStartTheController)
{
    LogCapture log;
    Rig &r = rig();
    VXDeviceUpgradeManager *m = r.manager();
    r.answer(kZeff, release(r.server, "1.2.0", kManagerFiles));
    r.queryAndWait(kZeff);
    QSignalSpy failed(m, &VXDeviceUpgradeManager::sigDownloadFailed);
    QSignalSpy json(m, &VXDeviceUpgradeManager::sigJsonInfoUpdated);

    m->startDeviceUpgrade(kZeff, localInfo());
    EXPECT_EQ(json.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.controllerCalls.contains("startUpgradeDevice"); }, kWaitMs));
    EXPECT_EQ(r.controllerCalls, (QStringList{"initUpgradeModel 1.2.0", "startUpgradeDevice"}));
    EXPECT_EQ(r.controllerTypes, QList<int>{0x00C8});
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(log.count(QtInfoMsg, "initUpgradeModel success, type: 200"), 1);
    EXPECT_EQ(QDir(VXDeviceUpgradeManager::firmwareCacheDir()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(r.controller->model()->findFilePath("audio"), VXDeviceUpgradeManager::firmwareCacheDir() + "audio.bin");

    // The helper connected it: its progress reaches the HID configuration
    // manager, its restart notice the manager's flag.
    QSignalSpy progress(HidConfigManage::getInstance(), &HidConfigManage::sigUpgradeProgressChanged);
    emit r.controller->sigProgressUpdate(42);
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress[0][1].toInt(), 42);
    emit r.controller->sigWaitingRestart();
    EXPECT_TRUE(VXDeviceUpgradeManager::isWaitingRestart());
}

TEST(UpgradePreparation, FailuresBeforeTheController)
{
    LogCapture log;
    Rig &r = rig();
    VXDeviceUpgradeManager *m = r.manager();
    QSignalSpy failed(m, &VXDeviceUpgradeManager::sigDownloadFailed);

    // No answer yet: nothing is cached on the way, so a later plain query
    // still asks the server.
    m->startDeviceUpgrade(kZeff, localInfo());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "no json info! type: 200"), 1);
    r.answer(kZeff, release(r.server, "1.2.0", kManagerFiles));
    m->queryRemoteVer(kZeff, false);
    ASSERT_TRUE(r.server.waitForRequests(1, kWaitMs));

    // The unknown type has an answer but no model.
    r.answer(kUnknown, release(r.server, "1.0.0", kManagerFiles));
    r.queryAndWait(kUnknown);
    failed.clear();
    m->startDeviceUpgrade(kUnknown, localInfo());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "model not ok! type: 65535"), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, "Failed to create upgrade model"), 0);

    // A package short of files fails at once.
    r.answer(kOrbi, release(r.server, "1.0.0", {kManagerFiles[0]}));
    r.queryAndWait(kOrbi);
    failed.clear();
    m->startDeviceUpgrade(kOrbi, localInfo());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, "firmware package names 1 files, the upgrade needs 2"), 1);

    // Two files with a wrong MD5 fail once each; the two good ones complete
    // the model all the same, which then builds no controller.
    const QList<QPair<QString, QByteArray>> four = {{"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}, {"d.bin", "d"}};
    r.answer(kWireless, release(r.server, "1.0.0", four, "a.bin").replace(md5Of("b"), md5Of("x")));
    r.queryAndWait(kWireless);
    failed.clear();
    const int before = r.server.requestCount();
    m->startDeviceUpgrade(kWireless, localInfo());
    ASSERT_TRUE(r.server.waitForRequests(before + 4, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 2; }, kWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(failed.size(), 2);
    EXPECT_TRUE(r.controllerTypes.isEmpty());
}

TEST(UpgradePreparation, LocalFolder)
{
    Rig &r = rig();
    VXDeviceUpgradeManager *m = r.manager();
    QSignalSpy failed(m, &VXDeviceUpgradeManager::sigDownloadFailed);
    LogCapture log;

    m->startLocalDeviceUpgrade(kZeff, localInfo(), "/nonexistent/firmware", "release.json");
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, "local upgrade source dir not exist:"), 1);
    m->startLocalDeviceUpgrade(kUnknown, localInfo(), QDir::tempPath(), "release.json");
    EXPECT_EQ(failed.size(), 2);
    EXPECT_EQ(log.count(QtInfoMsg, "unknown device type!"), 1);

    TempDir dir;
    dir.write("cam.bin", "camera image");
    dir.write("audio.bin", "audio image");
    dir.write("release.json", QJsonDocument(releaseData(r.server, "7.0.0", kManagerFiles)).toJson());
    const int requests = r.server.requestCount();
    m->onUpgradeStartOrDone(true);
    m->startLocalDeviceUpgrade(kZeff, localInfo(), dir.path(), "release.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.controllerCalls.contains("startUpgradeDevice"); }, kWaitMs));
    EXPECT_EQ(r.controllerCalls.first(), "initUpgradeModel 7.0.0");
    EXPECT_EQ(r.controller->model()->findFilePath("cam"), dir.path() + "/cam.bin");
    EXPECT_EQ(r.server.requestCount(), requests) << "the local folder stands in for the server";
    EXPECT_EQ(failed.size(), 2);

    // The end empties the cache folder, never the local one.
    m->onUpgradeStartOrDone(false);
    EXPECT_TRUE(QFile::exists(dir.path() + "/cam.bin"));
}

TEST(UpgradeEnd, ReleaseOrStopAndTheCache)
{
    LogCapture log;
    Rig &r = rig();
    VXDeviceUpgradeManager *m = r.manager();
    QSignalSpy released(m, &VXDeviceUpgradeManager::sigControlReleaseComplete);
    QList<bool> modeSeenByReceivers;
    QObject receiver; // goes before the list
    QObject::connect(m, &VXDeviceUpgradeManager::sigStartOrDone, &receiver,
                     [&](bool) { modeSeenByReceivers.append(VXDeviceUpgradeManager::isUpgradeMode()); });
    r.answer(kZeff, release(r.server, "1.2.0", kManagerFiles));
    r.queryAndWait(kZeff);

    // Without a controller: nothing is released or cleaned.
    m->onUpgradeStartOrDone(true);
    EXPECT_TRUE(VXDeviceUpgradeManager::isUpgradeMode());
    m->startDeviceUpgrade(kZeff, localInfo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.controller.isNull(); }, kWaitMs));
    delete r.controller.data(); // as if it had never been made
    QDir(VXDeviceUpgradeManager::firmwareCacheDir()).mkdir("sub");
    m->setWaitingRestart(true);
    m->onUpgradeStartOrDone(false);
    EXPECT_FALSE(VXDeviceUpgradeManager::isUpgradeMode());
    EXPECT_FALSE(VXDeviceUpgradeManager::isWaitingRestart());
    EXPECT_TRUE(released.isEmpty());
    EXPECT_EQ(cacheFiles().size(), 3);

    struct Case
    {
        const char *what;
        bool releasable;
        QStringList calls;
        int releases;
    };
    const Case cases[] = {
        {"releasable: released at once", true, {"destroyed"}, 1},
        {"busy: asked to stop, released when it says so", false, {"stopUpgrade"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        r.nextReleasable = c.releasable;
        r.controllerCalls.clear();
        released.clear();
        m->onUpgradeStartOrDone(true);
        m->startDeviceUpgrade(kZeff, localInfo());
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.controllerCalls.contains("startUpgradeDevice"); }, kWaitMs));
        r.controllerCalls.clear();
        m->onUpgradeStartOrDone(false);
        QTest::qWait(20); // deleteLater
        EXPECT_EQ(r.controllerCalls, c.calls);
        EXPECT_EQ(released.size(), c.releases);
        EXPECT_EQ(cacheFiles(), QStringList{"sub"}) << "files go, sub-folders stay";
    }
    // The busy controller finishes its stop after a next upgrade built its
    // own controller: it goes alone, the new one and its release stay.
    QPointer<RecordingController> busy = r.controller;
    r.nextReleasable = true;
    m->onUpgradeStartOrDone(true);
    m->startDeviceUpgrade(kZeff, localInfo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.controller != busy; }, kWaitMs));
    released.clear();
    busy->stopUpgradeComplete();
    QTest::qWait(20);
    EXPECT_TRUE(busy.isNull());
    EXPECT_FALSE(r.controller.isNull());
    EXPECT_TRUE(released.isEmpty());

    // The current one's own stop releases it.
    r.controller->stopUpgradeComplete();
    EXPECT_EQ(released.size(), 1);
    QTest::qWait(20);
    EXPECT_TRUE(r.controller.isNull());

    EXPECT_EQ(modeSeenByReceivers, (QList<bool>{false, true, false, true, false, true, false}));
    EXPECT_EQ(r.inhibitorEvents, (QStringList{"hold", "release", "hold", "release", "hold", "release", "hold"}));
}
