// The computer's network state: its values and their signals, the polling
// that asks for the Wi-Fi name in the background (answered on a pool thread
// through the signal bus, as the host's network utilities answer), and the
// registry's hooks.

#include "app/code/LifecycleSteps.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/netDevice/NetworkManage.h"
#include "support/FakeNetworkManager.h"
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

using tavro::test::drainEvents;
using tavro::test::pumpUntil;

namespace {

// Tests the manager of the computer's network state with its device-control hooks replaced: each
// fixture hook counts how often it is asked, and the Wi-Fi name hook answers from a global-pool
// thread by emitting wifiNameReady on the global signal bus. Because that answer crosses threads,
// the tests wait for the pool and pump events before reading the manager's name or its signal
// counts. The fixture resets the manager in every set-up, so the first getInstance in a test
// starts it afresh through these hooks. Tear-down waits for the pool before clearing the hooks and
// empties the registry's hooks, which one test installs.
class NetworkManageTest : public ::testing::Test
{
protected:
    // The hooks must be in place before the manager starts, since the first test expects exactly
    // one name query and one encryption query from getInstance alone.
    void SetUp() override
    {
        DeviceControlHooks &hooks = deviceControlHooks();
        hooks.asyncGetWifiName = [this] {
            ++nameQueries;
            // The name is copied on the test thread, so the pool task never reads wifiName while a
            // test changes it, as the first test does after its first answer.
            const QString name = wifiName;
            QThreadPool::globalInstance()->start(
                [name] { emit VXGlobalSignalSlot::getInstance()->wifiNameReady(name); });
        };
        hooks.asyncCheckWifiEncrypt = [this] { ++encryptQueries; };
        hooks.hasPhysicalNetwork = [this] { return physical; };
        // An earlier test's manager, as a first start leaves it.
        NetworkManage::resetForTests();
    }
    void TearDown() override
    {
        // Any pool task still emitting wifiNameReady finishes before the hooks it came from are
        // cleared.
        QThreadPool::globalInstance()->waitForDone();
        DeviceControlHooks &hooks = deviceControlHooks();
        hooks.asyncGetWifiName = nullptr;
        hooks.asyncCheckWifiEncrypt = nullptr;
        hooks.hasPhysicalNetwork = nullptr;
        // One test installs the manager's own registry hooks; emptying them keeps the next test
        // from calling into a manager that was reset.
        deviceRegistryHooks() = {};
    }

    QString wifiName = QStringLiteral("Home");
    bool physical = true;
    std::atomic<int> nameQueries{0};
    std::atomic<int> encryptQueries{0};
};

} // namespace

TEST_F(NetworkManageTest, StartsWithNothingKnownAndAsksAtOnce)
{
    NetworkManage *m = NetworkManage::getInstance();
    EXPECT_EQ(m->hostWifiName(), QString());
    EXPECT_FALSE(m->isComputerUseWifi());
    EXPECT_FALSE(m->isHasNetwork());
    EXPECT_TRUE(m->isComputerWifiEncrypt()) << "before any answer";
    EXPECT_EQ(nameQueries, 1);
    EXPECT_EQ(encryptQueries, 1);
    EXPECT_TRUE(m->isPolling());

    QSignalSpy names(m, &NetworkManage::hostWifiNameChanged);
    // The answer comes from a pool thread through the signal bus, so it lands only while events
    // are pumped.
    ASSERT_TRUE(pumpUntil([&] { return m->hostWifiName() == "Home"; }));
    // The same name again changes nothing.
    m->pollHostNetwork();
    // Waiting for the pool, then draining, delivers the second answer before counting; without it
    // a count of 1 would hold even if a repeated name did signal.
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    EXPECT_EQ(names.count(), 1);
    // An empty name is stored like any other.
    wifiName.clear();
    m->pollHostNetwork();
    ASSERT_TRUE(pumpUntil([&] { return names.count() == 2; }));
    EXPECT_EQ(m->hostWifiName(), QString());
}

TEST_F(NetworkManageTest, ValuesSignalOnlyChanges)
{
    NetworkManage *m = NetworkManage::getInstance();
    QSignalSpy useWifi(m, &NetworkManage::isComputerUseWifiChanged);
    QSignalSpy encrypt(m, &NetworkManage::isComputerWifiEncryptChanged);
    QSignalSpy names(m, &NetworkManage::hostWifiNameChanged);
    m->setIsComputerUseWifi(true);
    m->setIsComputerUseWifi(true);
    m->setIsComputerWifiEncrypt(true);
    // setProperty returns true only because hostWifiName is a writable property.
    EXPECT_TRUE(m->setProperty("hostWifiName", "Office"));
    EXPECT_TRUE(m->setProperty("hostWifiName", "Office"));
    // Two equal sets give one signal; encryption already starts true, so setting true gives none.
    EXPECT_EQ(useWifi.count(), 1);
    EXPECT_EQ(encrypt.count(), 0);
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.at(0).at(0).toString(), "Office");
}

TEST_F(NetworkManageTest, TheNetworkSummaryKeepsTheWifiFlagWithoutAPhysicalNetwork)
{
    NetworkManage *m = NetworkManage::getInstance();
    QSignalSpy network(m, &NetworkManage::isHasNetworkChanged);
    m->setHostWifiName("Office");

    physical = false;
    m->updateHostNetworkInfo();
    EXPECT_FALSE(m->isComputerUseWifi()) << "a stored name alone does not mean Wi-Fi";
    EXPECT_FALSE(m->isHasNetwork());
    // isHasNetwork starts false and stays false here, so no signal yet.
    EXPECT_EQ(network.count(), 0);

    physical = true;
    m->updateHostNetworkInfo();
    EXPECT_TRUE(m->isComputerUseWifi());
    EXPECT_TRUE(m->isHasNetwork());

    physical = false;
    m->updateHostNetworkInfo();
    EXPECT_TRUE(m->isComputerUseWifi()) << "left as it was";
    EXPECT_FALSE(m->isHasNetwork());

    physical = true;
    m->setHostWifiName(QString());
    m->updateHostNetworkInfo();
    EXPECT_FALSE(m->isComputerUseWifi()) << "wired";
    // Three changes traced: false to true, true to false, false to true; the wired step keeps
    // isHasNetwork true.
    EXPECT_EQ(network.count(), 3);

    // Without the host's network utilities there is no physical network.
    deviceControlHooks().hasPhysicalNetwork = nullptr;
    m->updateHostNetworkInfo();
    EXPECT_FALSE(m->isHasNetwork());
}

TEST_F(NetworkManageTest, PollingRunsOnItsIntervalAndASecondStartKeepsIt)
{
    tavro::test::LogCapture log;
    NetworkManage *m = NetworkManage::getInstance();
    // With polls every 300 ms and a restart every 20 ms, a start that reset the timer would never
    // let a poll run, and pumpUntil would time out.
    m->setPollIntervalForTest(300);
    const int before = nameQueries;
    // Starting again and again must not push the next poll away.
    QTimer restarter;
    QObject::connect(&restarter, &QTimer::timeout, m, &NetworkManage::startNetworkPolling);
    restarter.start(20);
    EXPECT_TRUE(pumpUntil([&] { return nameQueries > before; }));
    restarter.stop();

    m->stopNetworkPolling();
    m->stopNetworkPolling();
    EXPECT_FALSE(m->isPolling());
    // The second stop on an already stopped manager logs nothing more.
    EXPECT_EQ(log.count(QtInfoMsg, "Network polling stopped"), 1);
    m->startNetworkPolling();
    EXPECT_TRUE(m->isPolling());
}

TEST_F(NetworkManageTest, TheRegistryReadsTheHostThroughItsHooks)
{
    // The hooks read the manager's values from here on, so the values set below reach them.
    NetworkManage::installRegistryHooks();
    NetworkManage *m = NetworkManage::getInstance();
    m->setHostWifiName("Office");
    m->setIsComputerUseWifi(true);
    const DeviceRegistryHooks &hooks = deviceRegistryHooks();
    EXPECT_EQ(hooks.hostWifiName(), "Office");
    EXPECT_TRUE(hooks.isComputerUseWifi());
    const int before = nameQueries;
    hooks.pollHostNetwork();
    EXPECT_EQ(nameQueries, before + 1);
}

// The start-up step points the hooks at the computer's own network
// utilities, here in front of a fake NetworkManager on the system bus: the
// state follows the computer's Wi-Fi, and the network configuration's direct
// question gets the same name.
TEST(HostNetworkHooks, TheStateFollowsTheComputersWifi)
{
    tavro::test::PrivateMessageBus bus;
    ASSERT_TRUE(bus.start()) << "dbus-daemon";
    bus.useAsSystemBus();
    tavro::test::FakeNetworkManager networkManager(bus.address());
    // The first device has no access point; the second carries one named "Office", which the hooks
    // report as the computer's Wi-Fi.
    networkManager.setDevices({{1, 100, std::nullopt}, {2, 100, tavro::test::FakeAccessPoint{"Office", 1, 0, 0x188}}});
    ASSERT_TRUE(networkManager.start());

    lifecycle::installHostNetworkHooks();
    NetworkManage *m = NetworkManage::getInstance();
    EXPECT_TRUE(pumpUntil([&] { return m->hostWifiName() == "Office"; }));
    EXPECT_EQ(deviceControlHooks().getWifiName(), "Office");

    // With only the device without an access point left, the computer is on no Wi-Fi and the name
    // becomes empty.
    networkManager.setDevices({{1, 100, std::nullopt}});
    m->pollHostNetwork();
    EXPECT_TRUE(pumpUntil([&] { return m->hostWifiName().isEmpty(); }));
    EXPECT_EQ(deviceControlHooks().getWifiName(), QString());
    // Polling stops and the pool drains before the bus and the fake manager go out of scope, so no
    // background query reaches them afterwards.
    m->stopNetworkPolling();
    QThreadPool::globalInstance()->waitForDone();
}
