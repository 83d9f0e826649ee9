/*
 * Tests NetDeviceManager through a fixture whose clock the tests move with tick(), tickAt() and
 * clock.advance(), so each timing rule can be checked to the millisecond. Emulated devices answer
 * discovery probes on loopback, and drainEvents() and pumpUntil() deliver their traffic to the
 * manager. The cases cover when scans begin, sweep and end and which tid their signals carry, how
 * long discovery sockets live, how answers add or refresh devices, when idle, connecting and
 * connected devices are removed, the bounds of the expiry limit, and the start-up that runs the
 * tick timer.
 */
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include "app/code/LifecycleSteps.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/NetConfigManage.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <set>

using tavro::test::drainEvents;
using tavro::test::LogCapture;
using tavro::test::loopbackDiscovery;
using tavro::test::NetDeviceEmulator;
using tavro::test::pumpUntil;

namespace {

class NetDeviceManagerTest : public tavro::test::NetDeviceFixture
{
protected:
    // Turns an absolute wall time into the relative step tick() takes: with wallNow at 5000 and
    // wallMs at 15000 this calls tick(10000).
    void tickAt(quint64 wallMs) { tick(qint64(wallMs) - clock.wallNow()); }

    // The listed devices, in any order.
    std::set<VXNetDevice *> listedDevices() const
    {
        // Raw pointers let two listings compare as sets, whatever order getNetDevices() returns.
        std::set<VXNetDevice *> devices;
        for (const std::shared_ptr<VXNetDevice> &device : manager->getNetDevices())
            devices.insert(device.get());
        return devices;
    }

    // Discovery sockets made and not yet released.
    int discoverySockets() const { return int(manager->findChildren<QUdpSocket *>().size()); }
};

TEST_F(NetDeviceManagerTest, ScanSweepsTenTimesWithOneProbePerSourceBetweenOneBeginAndOneEnd)
{
    // Two source addresses, so each sweep should send one probe from each.
    const QHostAddress first(QStringLiteral("127.0.0.1"));
    const QHostAddress second(QStringLiteral("127.0.0.2"));
    manager->setDiscoveryConfig(loopbackDiscovery(discoveryPort, {first, second}));
    QSignalSpy begins(manager, &NetDeviceManager::deviceScanBeginSig);
    QSignalSpy ends(manager, &NetDeviceManager::deviceScanEndSig);

    ASSERT_EQ(manager->beginScanNetDevice(), 0);
    // A second begin while a scan is pending or running is refused with -2.
    EXPECT_EQ(manager->beginScanNetDevice(), -2);
    // The begin signal carries the wall time of the tick that sends the first sweep, one bare tick
    // (100 ms) ahead of now.
    const quint64 firstSweepAt = quint64(clock.wallNow() + 100);
    int ticks = 0;
    // The 200-tick cap ends the loop if the end signal never comes.
    while (ends.isEmpty() && ticks < 200) {
        tick();
        ++ticks;
        drainEvents();
        if (ends.isEmpty()) {
            // Until the end signal arrives the scan still counts as running.
            EXPECT_EQ(manager->beginScanNetDevice(), -2);
        }
    }
    // A sweep 500 ms after the one before is too early; 600 ms is not.
    EXPECT_EQ(ticks, 1 + 9 * 6);
    // Ten sweeps times two sources gives 20 sockets, and none is released yet because 55 ticks of
    // 100 ms is only 5.5 s.
    EXPECT_EQ(discoverySockets(), 20);
    ASSERT_EQ(begins.size(), 1);
    ASSERT_EQ(ends.size(), 1);
    // Begin and end carry the same tid, so a listener can pair them.
    EXPECT_EQ(begins[0][0].toULongLong(), firstSweepAt);
    EXPECT_EQ(ends[0][0].toULongLong(), firstSweepAt);
    // True marks a scan that ran all its sweeps; the stopped scans in the next test end with
    // false.
    EXPECT_TRUE(ends[0][1].toBool());

    // The probes are counted where they arrive, at the emulator, after the manager's sockets are
    // flushed.
    ASSERT_TRUE(pumpUntil([&] { return emulator.probeSenders().size() >= 20; }));
    const QList<QHostAddress> senders = emulator.probeSenders();
    EXPECT_EQ(senders.count(first), 10);
    EXPECT_EQ(senders.count(second), 10);
}

TEST_F(NetDeviceManagerTest, StoppedScansEndOnTheNextTickInEveryOrder)
{
    QSignalSpy begins(manager, &NetDeviceManager::deviceScanBeginSig);
    QSignalSpy ends(manager, &NetDeviceManager::deviceScanEndSig);

    // Without a usable network nothing starts.
    NetDiscoveryConfig offline = loopbackDiscovery(discoveryPort);
    // With isLocalNetOk returning false, begin fails with -1 and no tick afterwards sends a sweep.
    offline.isLocalNetOk = [] { return false; };
    manager->setDiscoveryConfig(offline);
    EXPECT_EQ(manager->beginScanNetDevice(), -1);
    tick();
    drainEvents();
    EXPECT_EQ(discoverySockets(), 0);
    manager->setDiscoveryConfig(loopbackDiscovery(discoveryPort));

    struct Case
    {
        // Any other character, such as the spaces, only groups steps for reading, though events
        // are still drained after it.
        const char *steps; // b: begin, e: end, t: tick
        int begins;
        int sweeps;
        QList<bool> endFlags;
    };
    // In this order: no scan has begun before the second case, whose end
    // therefore carries tid 0.
    const Case cases[] = {
        {"e tt", 0, 0, {}},
        {"be t", 0, 0, {false}},
        {"bt et tttttttttt", 1, 1, {false}},
        {"bt ebt", 2, 2, {}},
    };
    // Carried across cases: a case that begins no scan checks its end against the tid of the last
    // scan that did begin.
    quint64 lastTid = 0;
    for (const Case &c : cases) {
        begins.clear();
        ends.clear();
        // Sockets from earlier cases live on for 10 s, so sweeps are counted as the growth in
        // sockets.
        const int socketsBefore = discoverySockets();
        for (const char *step = c.steps; *step != '\0'; ++step) {
            if (*step == 'b')
                EXPECT_EQ(manager->beginScanNetDevice(), 0) << c.steps;
            else if (*step == 'e')
                manager->endScanNetDevice();
            else if (*step == 't')
                tick();
            // Draining after every step delivers each signal before the next step runs.
            drainEvents();
        }
        EXPECT_EQ(begins.size(), c.begins) << c.steps;
        EXPECT_EQ(discoverySockets() - socketsBefore, c.sweeps) << c.steps;
        // The first case leaves this at 0, and the second case's end is checked against that.
        if (!begins.isEmpty())
            lastTid = begins.last()[0].toULongLong();
        QList<bool> endFlags;
        for (const QList<QVariant> &end : std::as_const(ends)) {
            endFlags.append(end[1].toBool());
            EXPECT_EQ(end[0].toULongLong(), lastTid) << c.steps << ": the tid of the stopped scan";
        }
        EXPECT_EQ(endFlags, c.endFlags) << c.steps;
    }
}

TEST_F(NetDeviceManagerTest, DiscoverySocketsGoTenSecondsAfterTheirSweep)
{
    ASSERT_EQ(manager->beginScanNetDevice(), 0);
    tick();
    // After the tick that sent the sweep, the wall time is the sweep's time.
    const quint64 sweptAt = quint64(clock.wallNow());
    manager->endScanNetDevice();
    // Ending the scan stops further sweeps from adding sockets during the wait.
    tick();
    drainEvents();
    ASSERT_EQ(discoverySockets(), 1);

    // At 9999 ms the socket remains; at exactly 10000 ms it is gone, so the lifetime includes its
    // last millisecond.
    tickAt(sweptAt + 9999);
    drainEvents();
    EXPECT_EQ(discoverySockets(), 1);
    tickAt(sweptAt + 10000);
    drainEvents();
    EXPECT_EQ(discoverySockets(), 0);
}

TEST_F(NetDeviceManagerTest, ArrivalsGetFlaggedIndexesAndARepeatOnlyRefreshes)
{
    // A second emulator on the same port, so one sweep brings two arrivals with different names.
    NetDeviceEmulator other;
    NetDeviceEmulator::DiscoveryValues otherValues;
    otherValues.deviceName = QStringLiteral("Second Camera");
    otherValues.deviceModel = QStringLiteral("VX-TWO");
    other.setDiscoveryValues(otherValues);
    ASSERT_TRUE(other.start(discoveryPort));
    QSignalSpy added(manager, &NetDeviceManager::deviceAddedSig);
    QSignalSpy changed(manager, &NetDeviceManager::deviceInfoChgSig);

    ASSERT_EQ(manager->beginScanNetDevice(), 0);
    tick();
    ASSERT_TRUE(pumpUntil([&] { return added.size() == 2; }));
    const quint64 firstSeen = quint64(clock.wallNow());

    std::set<uint> indexes;
    for (const QList<QVariant> &arrival : std::as_const(added)) {
        // The arguments of deviceAddedSig are model, name and index, in that order.
        const uint index = arrival[2].toUInt();
        indexes.insert(index);
        const std::shared_ptr<VXNetDevice> device = manager->getNetDevice(index);
        ASSERT_TRUE(device);
        EXPECT_EQ(arrival[0].toString(), device->deviceModel);
        EXPECT_EQ(arrival[1].toString(), device->deviceName) << "the name goes in the second argument";
        EXPECT_TRUE(NetDeviceManager::isNetDeviceIndex(index));
        EXPECT_EQ(device->localAddress, QStringLiteral("127.0.0.1"));
        EXPECT_NE(device->localPort, 0);
        // lastSeenMs is the fixture's wall time when the answer was handled.
        EXPECT_EQ(device->lastSeenMs, firstSeen);
        EXPECT_EQ(device->getState(), 0);
    }
    // Both indexes carry the 0x80000000 flag, and the low part counts 1 and 2 in this fresh
    // fixture.
    EXPECT_EQ(indexes, (std::set<uint>{0x80000001u, 0x80000002u}));
    const std::shared_ptr<VXNetDevice> device = listed(emulator);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->srcIp, emulator.address());
    EXPECT_EQ(device->deviceName, QStringLiteral("Emulated Camera"));
    EXPECT_EQ(QByteArray(device->wifiSsid), QByteArray("emulated-net"));

    NetDeviceEmulator::DiscoveryValues renamed = emulator.discoveryValues();
    renamed.deviceName = QStringLiteral("Renamed");
    renamed.deviceModel = QStringLiteral("VX-NEW");
    renamed.batteryLevel = 15;
    renamed.uvcIsUsing = 1;
    renamed.wifiSsid = QStringLiteral("other");
    renamed.wifiRssi = -70;
    renamed.isApModeOpen = 1;
    emulator.setDiscoveryValues(renamed);
    const int changesBefore = int(changed.size());
    // 600 ms is the spacing after which the next sweep goes out, so the emulator answers again
    // with its new values.
    tick(600);
    ASSERT_TRUE(pumpUntil([&] {
        // Only changes that arrived after the rename, for this device, count; the other emulator's
        // answer may also report a change.
        for (qsizetype i = changesBefore; i < changed.size(); ++i) {
            if (changed[i][0].toUInt() == device->index)
                return true;
        }
        return false;
    }));
    drainEvents();
    EXPECT_EQ(added.size(), 2) << "a repeat is no arrival";
    EXPECT_EQ(manager->getNetDevices().size(), 2);
    // Name and model stay as first seen even though the repeat answer renamed them, while the
    // other answer fields take the new values.
    EXPECT_EQ(device->deviceName, QStringLiteral("Emulated Camera"));
    EXPECT_EQ(device->deviceModel, QStringLiteral("VX-EMU"));
    EXPECT_EQ(device->batteryLevel, 15);
    EXPECT_EQ(device->uvcIsUsing, 1);
    EXPECT_EQ(QByteArray(device->wifiSsid), QByteArray("other"));
    EXPECT_EQ(device->wifiRssi, -70);
    EXPECT_EQ(device->isApModeOpen, 1);
    // lastSeenMs moves to the time of the repeat, 600 ms after the first answer.
    EXPECT_EQ(device->lastSeenMs, firstSeen + 600);
}

TEST_F(NetDeviceManagerTest, AnswerNamingAnotherHostThanItsSenderIsDropped)
{
    NetDeviceEmulator::DiscoveryValues spoofed = emulator.discoveryValues();
    spoofed.srcIp = QStringLiteral("127.9.9.9");
    emulator.setDiscoveryValues(spoofed);
    QSignalSpy added(manager, &NetDeviceManager::deviceAddedSig);
    LogCapture logs;

    ASSERT_EQ(manager->beginScanNetDevice(), 0);
    tick();
    // A dropped answer emits no signal, so the test waits for the warning instead.
    ASSERT_TRUE(pumpUntil([&] { return logs.count(QtWarningMsg, "discovery answer dropped") > 0; }));
    drainEvents();
    EXPECT_TRUE(manager->getNetDevices().isEmpty());
    EXPECT_EQ(added.size(), 0);
}

TEST_F(NetDeviceManagerTest, UnseenIdleDeviceExpiresOnlyPastTheLimit)
{
    ASSERT_TRUE(manager->setExpireSeconds(30));
    const std::shared_ptr<VXNetDevice> device = discover(emulator);
    ASSERT_TRUE(device);
    const quint64 seen = device->lastSeenMs;
    QSignalSpy removed(manager, &NetDeviceManager::deviceRemovedSig);

    // At exactly 30000 ms after it was last seen, the device is still listed.
    tickAt(seen + 30000);
    drainEvents();
    EXPECT_EQ(manager->getNetDevice(device->index), device);
    tickAt(seen + 40001);
    drainEvents();
    EXPECT_EQ(manager->getNetDevice(device->index), nullptr);
    ASSERT_EQ(removed.size(), 1);
    // deviceRemovedSig takes the same model, name and index order as deviceAddedSig.
    EXPECT_EQ(removed[0][0].toString(), device->deviceModel);
    EXPECT_EQ(removed[0][1].toString(), device->deviceName);
    EXPECT_EQ(removed[0][2].toUInt(), device->index);
}

TEST_F(NetDeviceManagerTest, ACameraWhoseLinkCameUpPastTheConnectLimitStillExpiresOnceGone)
{
    ASSERT_TRUE(manager->setExpireSeconds(30));
    const std::shared_ptr<VXNetDevice> device = discover(emulator);
    ASSERT_TRUE(device);
    const quint64 seen = device->lastSeenMs;

    // The attempt's limit passes before the device accepts: the tick comes
    // before the socket's events are read.
    device->connectManually();
    // Only posted events are sent here, so the attempt starts but the emulator's accept is not
    // read yet.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(device->getState(), 1);
    // 2001 ms takes the clock past the attempt's limit, and the tick marks it with state 4 before
    // the accept is seen.
    tick(2001);
    EXPECT_EQ(device->getState(), 4);
    drainEvents();
    // The following tick moves state 4 back to 0, and the link that came up late does not count as
    // connected.
    tick();
    EXPECT_EQ(device->getState(), 0);
    EXPECT_FALSE(device->tcpConnected.load());

    // The device leaves the network; the next attempt finds nobody.
    emulator.setRefuseConnections(true);
    // With the link closed and new connections refused, the second attempt also falls back to
    // state 0.
    emulator.closeLink();
    device->connectManually();
    drainEvents();
    tick(2001);
    tick();
    drainEvents();
    EXPECT_EQ(device->getState(), 0);
    EXPECT_FALSE(device->tcpConnected.load());

    QSignalSpy removed(manager, &NetDeviceManager::deviceRemovedSig);
    // Despite both attempts, the device is removed on the same schedule as an idle one.
    tickAt(seen + 40001);
    drainEvents();
    EXPECT_EQ(manager->getNetDevice(device->index), nullptr);
    EXPECT_EQ(removed.size(), 1);
}

TEST_F(NetDeviceManagerTest, ExpirySparesConnectedAndConnectingDevicesANewScanOnlyConnectedOnes)
{
    NetDeviceEmulator idle;
    NetDeviceEmulator connecting;
    ASSERT_TRUE(idle.start(discoveryPort));
    ASSERT_TRUE(connecting.start(discoveryPort));
    // Refused connections hold this device in the connecting state while the expiry runs.
    connecting.setRefuseConnections(true);
    ASSERT_TRUE(manager->setExpireSeconds(30));

    const QList<std::shared_ptr<VXNetDevice>> devices = discover({&emulator, &idle, &connecting});
    ASSERT_EQ(devices.size(), 3);
    for (const std::shared_ptr<VXNetDevice> &device : devices)
        ASSERT_TRUE(device);
    devices[0]->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return devices[0]->getState() == 6; }));

    // advance() moves the clock without a tick, so the connect below starts after the limit has
    // already passed.
    clock.advance(30001);
    devices[2]->connectManually();
    drainEvents();
    ASSERT_EQ(devices[2]->getState(), 1);
    QSignalSpy removed(manager, &NetDeviceManager::deviceRemovedSig);
    // tick(0) runs a tick without moving the clock, and it removes only the idle device.
    tick(0);
    drainEvents();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][2].toUInt(), devices[1]->index);
    EXPECT_EQ(listedDevices(), (std::set<VXNetDevice *>{devices[0].get(), devices[2].get()}));

    // The begin call itself removes the connecting device, before any tick, and keeps the
    // connected one.
    ASSERT_EQ(manager->beginScanNetDevice(), 0);
    drainEvents();
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(removed[1][2].toUInt(), devices[2]->index);
    EXPECT_EQ(removed[1][1].toString(), devices[2]->deviceName);
    EXPECT_EQ(listedDevices(), (std::set<VXNetDevice *>{devices[0].get()}));
}

TEST_F(NetDeviceManagerTest, ExpiryLimitAndIndexFlag)
{
    struct Case
    {
        unsigned int seconds;
        bool accepted;
        unsigned int after;
    };
    EXPECT_EQ(manager->getExpireSeconds(), 300u);
    // Each case starts from the value the last case left: 29 and 301 are refused, so the accepted
    // range is 30 to 300 seconds.
    for (const Case &c : {Case{29, false, 300}, Case{30, true, 30}, Case{301, false, 30}, Case{300, true, 300}}) {
        EXPECT_EQ(manager->setExpireSeconds(c.seconds), c.accepted) << c.seconds;
        EXPECT_EQ(manager->getExpireSeconds(), c.after) << c.seconds;
    }
    // Only the flag bit matters: 0x80000000 alone is a network index, while 5 is not.
    EXPECT_TRUE(NetDeviceManager::isNetDeviceIndex(0x80000000u));
    EXPECT_FALSE(NetDeviceManager::isNetDeviceIndex(5));
}

TEST_F(NetDeviceManagerTest, StartUpStartsTheTick)
{
    // The start-up also hands the registry to the network configuration
    // manager; later tests in this process drive the manager alone.
    const DeviceRegistryHooks savedHooks = deviceRegistryHooks();
    // The destructor undoes the start-up's side effects even when an ASSERT leaves the test early;
    // savedHooks is declared first, so it outlives this reference to it.
    struct Restore
    {
        NetDeviceManager *manager;
        const DeviceRegistryHooks &hooks;
        ~Restore()
        {
            // Drops every connection from the manager to the NetConfigManage instance, so later
            // tests do not reach it.
            QObject::disconnect(manager, nullptr, NetConfigManage::getInstance(), nullptr);
            deviceRegistryHooks() = hooks;
        }
    } restore{manager, savedHooks};

    LogCapture logs;
    lifecycle::startNetworkDeviceManager(4321);
    EXPECT_EQ(logs.count(QtInfoMsg, "ntpPort_: 4321"), 1);
    // The timer may start only once events run, so the test waits for it to be active.
    ASSERT_TRUE(pumpUntil([&] {
        const QTimer *timer = manager->findChild<QTimer *>();
        return timer != nullptr && timer->isActive();
    }));
    // 100 ms is the same step a bare tick() takes in these tests.
    EXPECT_EQ(manager->findChild<QTimer *>()->interval(), 100);

    manager->resetForTests();
    EXPECT_EQ(manager->findChild<QTimer *>(), nullptr) << "a test after this one drives the ticks itself";
}

} // namespace
