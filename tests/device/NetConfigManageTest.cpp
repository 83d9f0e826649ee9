// The network configuration manager on emulated cameras listed by the real
// network device manager and registered in the real registry: the queries
// after connection, the reactions to link changes, the user's disconnect,
// the end of a scan and the connection state by product name.

#include "NetConfigTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace net_test;

namespace {

// The longest wait for the disconnect guard and the scan-end check; pumpUntil gives false when it
// runs out.
constexpr int kNetManageWaitMs = 10000;

// What a camera is asked after connection, from the device mode on; the
// two entries the type decides are marked.
QStringList stateQueries(bool meterAndPreset)
{
    // Tests compare whole lists, so order matters. The two type-dependent queries sit right after
    // the device mode query, and the rest is common to all types.
    QStringList list{"1/1/0"};
    if (meterAndPreset)
        list << "4/0/13" << "3/1/26";
    list << "0/0/6" << "2/5/1" << R"(4/2/1 {"gesture_type":2})" << "4/0/2" << "4/0/35" << "5/2/1" << "5/1/1"
         << R"(5/0/1 {"gain_type":1})" << "5/2/3" << R"(10/0/0 {"sdcard_id":0})" << "10/0/3" << "10/0/6"
         << "10/0/11" << "10/0/9" << "0/0/2" << "0/0/3" << "0/0/4" << "0/0/8" << R"(2/0/9 {"led_light_type":1})"
         << R"(2/0/9 {"led_light_type":3})" << R"(2/3/1 {"key_type":0})";
    return list;
}

// The time-sync request names the address facing the camera and a port.
QStringList withoutTimeSync(QStringList lines, int *timeSyncs)
{
    *timeSyncs = int(lines.removeIf([](const QString &line) { return line.startsWith("6/7/0 {\"ntp_server_ip\":"); }));
    // The time sync is removed by its prefix, so its varying address and port never enter a
    // comparison. The count lets callers check there was exactly one.
    return lines;
}

} // namespace

TEST_F(NetConfigTest, ConnectionAsksForIdentityAliasVersionsAndTheStateTheTypeOffers)
{
    // Renaming is switched on first, so the check below shows that initDeviceConfig switches it
    // off until the alias arrives.
    registry().updateDeviceSupportRename(kVerifiedKey, true);
    net().initDeviceConfig(int(verified->index));
    QStringList lines = sent();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("6/7/0 ")) << "the clock is synchronised last";
    int timeSyncs = 0;
    lines = withoutTimeSync(lines, &timeSyncs);
    EXPECT_EQ(timeSyncs, 1);
    // The six identity, alias and version queries come first. Then come the state queries with
    // metering and preset, which the verified camera's type offers.
    EXPECT_EQ(lines, QStringList({"1/0/3", "1/0/4", "1/0/2", "6/2/10", "1/0/0", "1/0/13"}) + stateQueries(true));
    EXPECT_FALSE(stored(kVerifiedKey).getSupportRename()) << "renaming waits for the alias";

    // A type with neither metering modes nor preset positions.
    VideoDeviceInfo plain = stored(kVerifiedKey);
    // This type gets neither the metering query nor the preset query, as the comparison with
    // stateQueries(false) shows.
    plain.setDeviceType(DeviceType(0xE5));
    registry().updateVideoDeviceByKey(kVerifiedKey, plain);
    // A status query sends only the state queries and the time sync, without the identity block.
    net().queryDeviceStatus(int(verified->index));
    lines = withoutTimeSync(sent(), &timeSyncs);
    EXPECT_EQ(timeSyncs, 1);
    EXPECT_EQ(lines, stateQueries(false));

    // Unlisted or not connected: nothing is asked.
    log.clear();
    // 9999 is no listed index, and the idle camera is not connected.
    net().initDeviceConfig(9999);
    net().queryDeviceStatus(int(idle->index));
    EXPECT_EQ(sent(), QStringList());
    // No drop is logged, so these requests never reached a camera's queue, unlike in the next
    // test.
    EXPECT_EQ(log.count(QtDebugMsg, "heartbeat not verified"), 0) << "nothing is even posted";
}

TEST_F(NetConfigTest, AConnectedButUnverifiedLinkTakesEveryRequestAndSendsNone)
{
    // The counter is shared with HeldState. The camera is held in link state 3, which this test
    // treats as connected but not verified.
    const auto connects = std::make_shared<std::atomic<int>>(0);
    verified->switchState(std::make_shared<HeldState>(verified.get(), 3, connects));
    // The state switch settles before the log is cleared, so only this query's drops are counted.
    drainEvents();
    log.clear();
    const qsizetype before = emulator.requests().size();
    net().queryDeviceStatus(int(verified->index));
    // One dropped request per query and the time sync, each logged by the
    // camera's queue as it runs.
    const int expected = int(stateQueries(true).size()) + 1;
    // The drop is counted at every level, since only its number matters.
    EXPECT_TRUE(pumpUntil([&] { return log.count(QtInfoMsg, "heartbeat not verified")
                                           + log.count(QtWarningMsg, "heartbeat not verified")
                                           + log.count(QtDebugMsg, "heartbeat not verified")
                                       >= expected; }));
    drainEvents();
    // Nothing reached the emulated camera.
    EXPECT_EQ(emulator.requests().size(), before);
}

// --- link changes ----------------------------------------------------------

TEST_F(NetConfigTest, LinkChangesReconnectWithinAPerCameraBudgetAndSetRecordsOnOrOffline)
{
    // The idle camera's own record is left out; two records reach it by its
    // index under names of their own.
    VideoDeviceInfo idleRecord = stored(kIdleKey);
    // With its own record no longer Wi-Fi, the idle camera is reached only through the test
    // records that carry its index.
    idleRecord.setConnectedType(ConnectedType::NOT_CONNECTED);
    registry().updateVideoDeviceByKey(kIdleKey, idleRecord);
    // Every record below points at the idle camera's index, so any reconnect one of them triggers
    // shows up as a connect request on the idle camera.
    const unsigned held = idle->index;
    VideoDeviceInfo a = record("LINK_A", "Link A", DeviceType(0xDD), held);
    // LINK_A starts online, so the stale and non-failure steps can check that it stays online.
    a.setConnectedSta(ConnectedSta::Connected);
    registry().addVideoDevice(a);
    registry().addVideoDevice(record("LINK_B", "Link B", DeviceType(0xDD), held));
    registry().addVideoDevice(record("LINK_USB", "Link Usb", DeviceType(0xDD), held, ConnectedType::USB_CONNECTED));
    VideoDeviceInfo configuring = record("LINK_CFG", "Link Cfg", DeviceType(0xDD), held, ConnectedType::NOT_CONNECTED);
    // LINK_CFG is in wireless set-up with configNetSta 1. Its failure ends the set-up with a
    // failed Wi-Fi result instead of a retry.
    configuring.setIsInConfigWireless(true);
    ConfiguringNetInfo configNet;
    configNet.configNetSta = 1;
    configuring.setConfiguringNetInfo(configNet);
    registry().addVideoDevice(configuring);
    drainEvents();
    // Scan requests are only counted.
    refuseScans();
    QSignalSpy results(&registry(), &VideoDeviceManage::sigConnectedWifiResult);
    int scans = 0;

    struct Step
    {
        const char *what;
        QString name;
        unsigned index;
        int heldState; // the idle camera's link state when the signal arrives
        // The link state the change signal reports.
        int to;
        int reconnects; // connect requests the idle camera receives
        const char *logLine;
    };
    const unsigned gone = 9999;
    // Stale steps hold the idle camera in states 1, 3 and 5, and the log names that held state.
    // The verified step uses the verified camera, which is in state 6. Link A's three failures
    // each reconnect once, and the fourth finds the budget spent. Link B still has a budget of its
    // own.
    const Step steps[] = {
        {"unknown product", "Nobody", held, 0, 0, 0, "onConnStaChanged.Not Find Device"},
        {"USB record", "Link Usb", held, 0, 0, 0, "Not WIFI_CONNECTED.And Not InConfigWireless"},
        {"stale: coming up", "Link A", held, 1, 0, 0, "stale disconnect signal ignored, device sta: 1"},
        {"stale: connected", "Link A", held, 3, 4, 0, "stale disconnect signal ignored, device sta: 3"},
        {"stale: verifying", "Link A", held, 5, 7, 0, "stale disconnect signal ignored, device sta: 5"},
        {"stale: verified", "Link A", verified->index, 0, 8, 0, "stale disconnect signal ignored, device sta: 6"},
        {"not a failure", "Link A", held, 0, 5, 0, nullptr},
        {"gone: scan instead", "Link A", gone, 0, 0, 0, nullptr},
        {"failure 1", "Link A", held, 0, 4, 1, "retry connectManually"},
        {"failure 2", "Link A", held, 7, 7, 1, "retry connectManually"},
        {"failure 3", "Link A", held, 8, 0, 1, "retry connectManually"},
        {"budget spent", "Link A", held, 0, 0, 0, "onConnStaChanged Connect Failed.updateDeviceConnectedSta Init"},
        {"budget spent, gone", "Link A", gone, 0, 0, 0, "onConnStaChanged Connect Failed.updateDeviceConnectedSta Init"},
        {"another camera", "Link B", held, 0, 4, 1, "retry connectManually"},
        {"in set-up", "Link Cfg", held, 0, 0, 1, "isInConfigWirelessFlag notify connectedWithWireless failed"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // The idle camera's link state is set before the signal, since the manager reads it when
        // the signal arrives.
        holdIdle(step.heldState);
        log.clear();
        const int before = *idleConnects;
        linkChanged(step.name, step.index, step.to);
        // The wait covers the expected reconnects, and the drain and exact check then catch any
        // extra one.
        EXPECT_TRUE(pumpUntil([&] { return *idleConnects - before >= step.reconnects; }, 2000));
        drainEvents();
        EXPECT_EQ(*idleConnects - before, step.reconnects);
        scans += scanRequests();
        if (step.logLine) {
            EXPECT_EQ(log.count(QtInfoMsg, step.logLine), 1);
        }
        // Neither an ignored stale signal nor state 5 takes LINK_A offline.
        if (QString(step.what).startsWith("stale") || step.to == 5) {
            EXPECT_EQ(stored("LINK_A").getConnectedSta(), ConnectedSta::Connected);
        }
        if (QString(step.what) == "gone: scan instead") {
            EXPECT_FALSE(stored("LINK_A").getIsSaved());
            EXPECT_EQ(scanRequests(), 1) << "a scan is asked for";
            EXPECT_EQ(stored("LINK_A").getConnectedSta(), ConnectedSta::Connected);
        }
        if (QString(step.what) == "failure 1") {
            EXPECT_TRUE(stored("LINK_A").getIsSaved());
            EXPECT_EQ(stored("LINK_A").getConnectedSta(), ConnectedSta::Init) << "offline while it reconnects";
        }
    }
    EXPECT_EQ(scans, 1) << "a spent budget asks for no scan";
    // Only the record in set-up produces a Wi-Fi result, and it fails without a particular reason.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(0).toString(), "LINK_CFG");
    EXPECT_FALSE(results.at(0).at(1).toBool());
    EXPECT_EQ(results.at(0).at(2).value<ConnWifiResultType>(), ConnWifiResultType::NoParticularReason);
    // The failed set-up ends: the flag is cleared and the record goes offline.
    EXPECT_FALSE(stored("LINK_CFG").getIsInConfigWireless());
    EXPECT_EQ(stored("LINK_CFG").getConnectedSta(), ConnectedSta::Init);

    // Verified once, the camera has its budget back.
    linkChanged("Link A", held, 6);
    const int before = *idleConnects;
    linkChanged("Link A", held, 0);
    EXPECT_TRUE(pumpUntil([&] { return *idleConnects == before + 1; }, 2000));
}

TEST_F(NetConfigTest, AVerifiedLinkBringsTheCameraOnlineAndAsksForItsNetworkAndStreams)
{
    // The record is taken offline and unsaved, so the verified link's effect on state, type and
    // saved flag can be seen.
    VideoDeviceInfo offline = stored(kVerifiedKey);
    offline.setConnectedSta(ConnectedSta::Init);
    offline.setIsSaved(false);
    registry().updateVideoDeviceByKey(kVerifiedKey, offline);
    QSignalSpy results(&registry(), &VideoDeviceManage::sigConnectedWifiResult);

    linkChanged(verified->deviceName, verified->index, 6);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(0).toString(), kVerifiedKey);
    EXPECT_TRUE(results.at(0).at(1).toBool());
    EXPECT_EQ(results.at(0).at(2).value<ConnWifiResultType>(), ConnWifiResultType::NoParticularReason);
    const VideoDeviceInfo online = stored(kVerifiedKey);
    EXPECT_EQ(online.getConnectedSta(), ConnectedSta::Connected);
    EXPECT_EQ(online.getConnectedType(), ConnectedType::WIFI_CONNECTED);
    EXPECT_TRUE(online.getIsSaved());
    // The registry's success asks for the station report, then the manager
    // for the stream qualities (the registry's image-parameter reads aside).
    QStringList lines = sent();
    // The image-parameter reads are dropped by prefix.
    lines.removeIf([](const QString &line) { return line.startsWith("4/0/"); });
    EXPECT_EQ(lines, QStringList({"6/2/10", "6/4/16"}));
}

// --- the user's disconnect ---------------------------------------------------

TEST_F(NetConfigTest, ADisconnectEndsOnceByTheLinksEndTimeOutCancelOrDisappearance)
{
    QSignalSpy started(&net(), &NetConfigManage::sigStartDisconnecting);
    QSignalSpy finished(&net(), &NetConfigManage::sigFinishDisconnecting);
    // Keys are collected in order, so the final check proves each disconnect finished exactly
    // once.
    const auto finishedKeys = [&] {
        QStringList keys;
        for (const QList<QVariant> &signal : finished)
            keys.append(signal.at(0).toString());
        return keys;
    };

    // The link's end: the camera's link is really dropped.
    VideoDeviceInfo leaving = stored(kVerifiedKey);
    // The record is marked as disconnected by the user before the disconnect starts.
    leaving.setConnectedType(ConnectedType::USER_DISCONNECTED);
    registry().updateVideoDeviceByKey(kVerifiedKey, leaving);
    net().disconnectNetDev(verified->deviceName, "SN-" + kVerifiedKey, kVerifiedKey);
    // The start is signalled within the call.
    EXPECT_EQ(started.size(), 1);
    ASSERT_TRUE(pumpUntil([&] { return finished.size() == 1; }, kNetManageWaitMs)) << "the link's end finishes it";
    // Request 6/6/0 is counted once on the emulator.
    EXPECT_EQ(emulator.requestCount(6, 6, 0), 1) << "the camera is told";
    EXPECT_EQ(log.count(QtInfoMsg, "TCP disconnect confirmed for user-disconnecting device: NET_V"), 1);
    EXPECT_EQ(stored(kVerifiedKey).getConnectedSta(), ConnectedSta::Init);

    // A reconnected link while disconnecting changes nothing; the guard's
    // time-out ends it.
    net().setDisconnectGuardIntervalForTest(200);
    VideoDeviceInfo idleOnline = stored(kIdleKey);
    idleOnline.setConnectedSta(ConnectedSta::Connected);
    registry().updateVideoDeviceByKey(kIdleKey, idleOnline);
    QSignalSpy results(&registry(), &VideoDeviceManage::sigConnectedWifiResult);
    // The idle camera is disconnecting while its link comes back verified and then drops to state
    // 5. Neither a Wi-Fi result nor a state change follows, and only the guard finishes the
    // disconnect.
    net().startDisconnecting(kIdleKey);
    holdIdle(6);
    linkChanged(kIdleName, idle->index, 6);
    holdIdle(5);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(stored(kIdleKey).getConnectedSta(), ConnectedSta::Connected);
    ASSERT_TRUE(pumpUntil([&] { return finished.size() == 2; }, kNetManageWaitMs));
    EXPECT_EQ(log.count(QtInfoMsg, "disconnect timeout, force finish for: NET_U"), 1);
    EXPECT_EQ(stored(kIdleKey).getConnectedSta(), ConnectedSta::Init);

    // A cancel ends it at once, and its guard never fires.
    net().startDisconnecting(kIdleKey);
    // A cancel finishes within the call, with no pumping.
    net().cancelDisconnect(kIdleKey);
    EXPECT_EQ(finished.size(), 3);
    // The registry's report that the camera left the LAN.
    registry().addVideoDevice(record("GONE", "Gone Camera", DeviceType(0xDD), 77, ConnectedType::USER_DISCONNECTED));
    net().startDisconnecting("GONE");
    // The removal matches the GONE record by index 77 and finishes its disconnect.
    emit manager->deviceRemovedSig("VX-EMU", "Gone Camera", 77);
    drainEvents();
    EXPECT_EQ(finished.size(), 4);
    // Later ends of the same disconnects do nothing.
    holdIdle(0);
    linkChanged(kIdleName, idle->index, 0);
    net().finishDisconnect("GONE");
    // The wait is longer than the 200 ms guard, so a late guard firing would also show up as an
    // extra finish.
    QTest::qWait(400);
    EXPECT_EQ(finishedKeys(), QStringList({kVerifiedKey, kIdleKey, kIdleKey, "GONE"}));
    EXPECT_EQ(started.size(), 4);
}

TEST_F(NetConfigTest, DisconnectStartsReplaceTheirGuardAndIdleOrEmptyKeysSignalNothing)
{
    QSignalSpy started(&net(), &NetConfigManage::sigStartDisconnecting);
    QSignalSpy finished(&net(), &NetConfigManage::sigFinishDisconnecting);
    // Guards are counted as active QTimer children of the manager.
    const auto runningGuards = [&] {
        int running = 0;
        for (const QTimer *timer : net().findChildren<QTimer *>())
            running += timer->isActive() ? 1 : 0;
        return running;
    };

    net().startDisconnecting(kIdleKey);
    net().startDisconnecting(kIdleKey);
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(runningGuards(), 1) << "the second start replaces the guard";
    net().finishDisconnect(kIdleKey);
    // Finishing stops the guard.
    EXPECT_EQ(runningGuards(), 0);

    // Finishing a camera that is not disconnecting leaves it alone.
    VideoDeviceInfo online = stored(kIdleKey);
    online.setConnectedSta(ConnectedSta::Connected);
    registry().updateVideoDeviceByKey(kIdleKey, online);
    finished.clear();
    // A finish for a camera that is not disconnecting sends no signal and leaves the record
    // online, and an empty key starts nothing.
    net().finishDisconnect(kIdleKey);
    net().startDisconnecting(QString());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(stored(kIdleKey).getConnectedSta(), ConnectedSta::Connected);

    // An empty key only drops the link.
    net().disconnectNetDev(verified->deviceName, QString(), QString());
    EXPECT_TRUE(pumpUntil([&] { return emulator.requestCount(6, 6, 0) == 1; }, kNetManageWaitMs));
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(runningGuards(), 0);
}

// --- scan end, connection state by product name, factory reset --------------------

TEST_F(NetConfigTest, AfterAScanConfiguredCamerasFoundConnectAndMissingOnesFail)
{
    // A 20 ms delay before the scan-end check keeps the test short.
    net().setScanEndDelayForTest(20);
    // The idle camera is being set up, and really connects when the registry
    // asks it to.
    VideoDeviceInfo setUp = stored(kIdleKey);
    setUp.setConnectedType(ConnectedType::NOT_CONNECTED);
    registry().updateVideoDeviceByKey(kIdleKey, setUp);
    // In the init state, the idle camera really connects when the registry asks it to.
    idle->switchState(std::make_shared<NetDeviceStateInit>(idle.get()));
    drainEvents();
    ConfiguringNetInfo configNet;
    configNet.configNetSta = 1;
    // Both cameras are in set-up, saved and at configNetSta 1. MISSING has index 55, which no
    // emulated camera has.
    for (const QString &key : {kIdleKey, QStringLiteral("MISSING")}) {
        if (key == "MISSING")
            registry().addVideoDevice(record(key, "Missing Camera", DeviceType(0xDD), 55,
                                             ConnectedType::NOT_CONNECTED));
        registry().updateDeviceConfiguringNetInfo(key, configNet);
        registry().updateDeviceIsInConfigWireless(key, true);
        registry().updateDeviceIsSavedByDeviceKey(key, true);
    }
    drainEvents();
    QSignalSpy results(&registry(), &VideoDeviceManage::sigConnectedWifiResult);

    // The scan end with these arguments starts the delayed check.
    emit manager->deviceScanEndSig(1, false);
    drainEvents();
    EXPECT_TRUE(results.isEmpty()) << "the check waits for the links";
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 2; }, kNetManageWaitMs));
    QMap<QString, bool> outcome;
    for (const QList<QVariant> &result : results) {
        outcome.insert(result.at(0).toString(), result.at(1).toBool());
        EXPECT_EQ(result.at(2).value<ConnWifiResultType>(), ConnWifiResultType::NoParticularReason);
    }
    // The idle camera connected and ends in state 6, while MISSING failed and is no longer saved.
    EXPECT_EQ(outcome, (QMap<QString, bool>{{kIdleKey, true}, {"MISSING", false}}));
    EXPECT_FALSE(stored("MISSING").getIsSaved());
    EXPECT_EQ(stored(kIdleKey).getConnectedSta(), ConnectedSta::Connected);
    EXPECT_EQ(idle->getState(), 6);
}

TEST_F(NetConfigTest, ConnectionStateByProductNameFollowsTheLinkAndConnectsItWhenDown)
{
    refuseScans();
    registry().addVideoDevice(record("UNSEEN", "Unseen Camera", DeviceType(0xDD), 55));

    // An unknown name gives no state and no scan. A registered but undiscovered name gives no
    // state and asks for a scan.
    EXPECT_EQ(net().generateConnStaByProductName("Nobody"), std::nullopt);
    EXPECT_EQ(scanRequests(), 0);
    EXPECT_EQ(net().generateConnStaByProductName("Unseen Camera"), std::nullopt);
    EXPECT_EQ(scanRequests(), 1) << "an undiscovered camera is searched for";
    // A verified link reads as online and triggers no connect, while the idle link reads as Init
    // and is asked to connect.
    EXPECT_EQ(net().generateConnStaByProductName(verified->deviceName), ConnectedSta::Connected);
    EXPECT_EQ(*idleConnects, 0);
    EXPECT_EQ(net().generateConnStaByProductName(kIdleName), ConnectedSta::Init);
    EXPECT_TRUE(pumpUntil([&] { return *idleConnects == 1; }, 2000)) << "the link is asked to connect";

    // The update takes the index and the link's state into the record.
    VideoDeviceInfo stale = stored(kIdleKey);
    // The stale index 3 and the online state are replaced by the camera's index, saved and Init,
    // and a second connect request follows.
    stale.setDeviceIndex(3);
    stale.setConnectedSta(ConnectedSta::Connected);
    registry().updateVideoDeviceByKey(kIdleKey, stale);
    net().updateConnStaByProductName(kIdleName);
    EXPECT_TRUE(pumpUntil([&] { return *idleConnects == 2; }, 2000));
    EXPECT_EQ(stored(kIdleKey).getDeviceIndex(), int(idle->index));
    EXPECT_TRUE(stored(kIdleKey).getIsSaved());
    EXPECT_EQ(stored(kIdleKey).getConnectedSta(), ConnectedSta::Init);

    VideoDeviceInfo off = stored(kVerifiedKey);
    off.setConnectedSta(ConnectedSta::Init);
    registry().updateVideoDeviceByKey(kVerifiedKey, off);
    // The verified link puts the record back online.
    net().updateConnStaByProductName(verified->deviceName);
    EXPECT_EQ(stored(kVerifiedKey).getConnectedSta(), ConnectedSta::Connected);

    // A saved but undiscovered camera loses its saved flag and causes a second scan.
    registry().updateDeviceIsSavedByDeviceKey("UNSEEN", true);
    net().updateConnStaByProductName("Unseen Camera");
    EXPECT_FALSE(stored("UNSEEN").getIsSaved());
    EXPECT_EQ(scanRequests(), 2);
}

TEST_F(NetConfigTest, OnlyAResetWithoutRestartOfANetworkCameraAsksForItsStateAgain)
{
    // The USB record shares the verified camera's index, so only its connection type keeps it from
    // being queried.
    registry().addVideoDevice(record("USB_K", "Usb Camera", DeviceType(0xDD), verified->index,
                                     ConnectedType::USB_CONNECTED));
    struct Case
    {
        QString key;
        bool isSuccess;
        bool isRestart;
        bool asks;
    };
    // Only a successful reset without a restart, of a Wi-Fi camera with a key, sends the full
    // state queries. A restart, a failure, an empty key and the USB record send nothing.
    const Case cases[] = {
        {kVerifiedKey, true, false, true}, {kVerifiedKey, true, true, false}, {kVerifiedKey, false, false, false},
        {QString(), true, false, false},   {"USB_K", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString() + (c.isSuccess ? " success" : " failure") + (c.isRestart ? " restart" : ""));
        net().onResetFactoryResult(c.key, c.isSuccess, c.isRestart);
        int timeSyncs = 0;
        const QStringList lines = withoutTimeSync(sent(), &timeSyncs);
        EXPECT_EQ(lines, c.asks ? stateQueries(true) : QStringList());
    }
}

TEST_F(NetConfigTest, TheRegistryReachesTheCamerasThroughItsHooks)
{
    const DeviceRegistryHooks &hooks = deviceRegistryHooks();
    ASSERT_TRUE(hooks.getNetDeviceByProductName && hooks.generateConnStaByProductName
                && hooks.updateConnStaByProductName && hooks.finishDisconnect && hooks.netSendGetStaNetInfo);
    EXPECT_EQ(hooks.getNetDeviceByProductName(kIdleName, QString()), idle);
    // An unknown name falls back to the serial, matched here by its suffix, the idle camera's
    // name.
    EXPECT_EQ(hooks.getNetDeviceByProductName("No Name", "SN-123-" + kIdleName), idle) << "by serial suffix";
    EXPECT_EQ(hooks.generateConnStaByProductName(verified->deviceName), ConnectedSta::Connected);
    // The station report hook sends only 6/2/10.
    hooks.netSendGetStaNetInfo(kVerifiedKey);
    EXPECT_EQ(sent(), QStringList({"6/2/10"}));
}
