// The computer's own network: the Wi-Fi name and encryption from a fake
// NetworkManager on a private message bus, the encryption rule over the
// interface report, the physical-network rule over interface records, and
// the pool-thread queries that answer on the signal bus.

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/utils/NetworkUtils.h"
#include "app/code/tool/utils/NetworkUtils_linux.h"
#include "support/FakeNetworkManager.h"
#include "support/LogCapture.h"

#include <QDBusConnection>
#include <QMutex>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

using tavro::test::FakeAccessPoint;
using tavro::test::FakeNetDevice;
using tavro::test::FakeNetworkManager;
using tavro::test::LogCapture;
using tavro::test::PrivateMessageBus;

namespace {

// NetworkManager's device types, device states and access-point flags as they travel over D-Bus.
// The fake serves these numbers and the code under test interprets them.
constexpr uint kEthernet = 1;
constexpr uint kWifi = 2;
constexpr uint kActivated = 100;
constexpr uint kDisconnected = 30;
constexpr uint kPrivacy = 0x1;
constexpr uint kRsnPskCcmp = 0x100 | 0x80 | 0x8;

// A Wi-Fi device whose access point by default has privacy and only RSN flags. The encryption test
// below shows that this default reads as WPA2-Personal.
FakeNetDevice wifi(uint state, const QByteArray &ssid, uint flags = kPrivacy, uint wpa = 0, uint rsn = kRsnPskCcmp)
{
    return FakeNetDevice{kWifi, state, FakeAccessPoint{ssid, flags, wpa, rsn}};
}

// An activated wired device without an access point. Rows include it to show that non-Wi-Fi
// devices are passed over.
const FakeNetDevice kWiredUp{kEthernet, kActivated, std::nullopt};

} // namespace

TEST(WifiEncryptReport, FirstAuthenticationLineDecides)
{
    // The first authentication line decides even when later lines differ. Open is matched in
    // either case and in the localized report. A report without such a line, empty included, reads
    // as encrypted.
    const struct
    {
        const char *report;
        bool encrypted;
    } cases[] = {
        {"    Name                   : wlan0\n    Authentication         : WPA2-Personal\n", true},
        {"    名称                   : WLAN\n    身份验证               : 开放式\n", false},
        {"    Authentication : open\n", false},
        {"    Authentication : Open\n    Authentication : WPA2-Personal\n", false},
        {"    Authentication : WPA3-Personal\n    Authentication : Open\n", true},
        {"There is no wireless interface on the system.\n", true},
        {"", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vx::net::wifiEncryptedByReport(QString::fromUtf8(c.report)), c.encrypted) << c.report;
}

TEST(WifiAuthenticationMethod, FollowsTheAccessPointFlags)
{
    // Each row gives the privacy, WPA and RSN flags as NetworkManager reports them, with the
    // method they must yield. Privacy without WPA or RSN flags is WEP, and no privacy is Open. The
    // two enterprise rows show either flag set alone is enough.
    const struct
    {
        uint flags, wpa, rsn;
        const char *method;
    } cases[] = {
        {0, 0, 0, "Open"},
        {kPrivacy, 0, 0, "WEP"},
        {kPrivacy, 0x100 | 0x40 | 0x4, 0, "WPA-Personal"},
        {kPrivacy, 0x100 | 0x4, kRsnPskCcmp, "WPA2-Personal"},
        {kPrivacy, 0, 0x400 | 0x80 | 0x8, "WPA3-Personal"},
        {kPrivacy, 0, 0x200 | 0x80 | 0x8, "WPA2-Enterprise"},
        {kPrivacy, 0x200 | 0x4, 0, "WPA2-Enterprise"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vx::wlan::authenticationMethod(c.flags, c.wpa, c.rsn), QString::fromLatin1(c.method))
            << c.flags << ' ' << c.wpa << ' ' << c.rsn;
}

TEST(PhysicalNetwork, SkipsVirtualAndLocalInterfaces)
{
    using vx::net::InterfaceRecord;
    const QHostAddress linkLocal(QStringLiteral("fe80::1"));
    const QHostAddress lan(QStringLiteral("192.168.1.5"));
    // A record that counts. Each case changes one field of it, so each rejection comes from that
    // field alone.
    const InterfaceRecord good{QStringLiteral("eth0"), QStringLiteral("3C:52:82:11:22:33"), true, true, false,
                               QNetworkInterface::Ethernet, {lan}};
    // Copies good, applies one change and returns the copy.
    const auto with = [&](auto change) {
        InterfaceRecord record = good;
        change(record);
        return record;
    };
    // The hardware prefix is refused in upper and lower case. The listed names are refused on an
    // otherwise good interface, and Docker0 shows capitals do not help. A link-local address alone
    // does not count, but another address beside it does.
    const struct
    {
        const char *what;
        InterfaceRecord record;
        bool counts;
    } cases[] = {
        {"a wired interface with a LAN address", good, true},
        {"down", with([](InterfaceRecord &r) { r.up = false; }), false},
        {"not running", with([](InterfaceRecord &r) { r.running = false; }), false},
        {"loopback", with([](InterfaceRecord &r) { r.loopback = true; }), false},
        {"virtual type", with([](InterfaceRecord &r) { r.type = QNetworkInterface::Virtual; }), false},
        {"unknown type", with([](InterfaceRecord &r) { r.type = QNetworkInterface::Unknown; }), false},
        {"00:15:5D", with([](InterfaceRecord &r) { r.hardwareAddress = QStringLiteral("00:15:5D:01:02:03"); }), false},
        {"00:15:5d", with([](InterfaceRecord &r) { r.hardwareAddress = QStringLiteral("00:15:5d:01:02:03"); }), false},
        {"Docker0", with([](InterfaceRecord &r) { r.name = QStringLiteral("Docker0"); }), false},
        {"veth1", with([](InterfaceRecord &r) { r.name = QStringLiteral("veth1"); }), false},
        {"virbr0", with([](InterfaceRecord &r) { r.name = QStringLiteral("virbr0"); }), false},
        {"vmnet8", with([](InterfaceRecord &r) { r.name = QStringLiteral("vmnet8"); }), false},
        {"only fe80::", with([&](InterfaceRecord &r) { r.addresses = {linkLocal}; }), false},
        {"fe80:: and 192.168.1.5", with([&](InterfaceRecord &r) { r.addresses = {linkLocal, lan}; }), true},
        {"Wi-Fi with an IPv6 address", with([](InterfaceRecord &r) {
             r.name = QStringLiteral("wlp2s0");
             r.type = QNetworkInterface::Wifi;
             r.addresses = {QHostAddress(QStringLiteral("2001:db8::5"))};
         }),
         true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vx::net::hasPhysicalNetwork({c.record}), c.counts) << c.what;
    // A skipped interface does not hide the next one.
    EXPECT_TRUE(vx::net::hasPhysicalNetwork({cases[8].record, good}));
    // An empty list has no physical network.
    EXPECT_FALSE(vx::net::hasPhysicalNetwork({}));
}

namespace {

// Each test gets a private D-Bus daemon and a named client connection to it. NetworkManager is
// started only on request, so queries can also meet a bus where it is absent.
class WlanOnBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.start()) << "dbus-daemon";
        client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("nm-client"));
        ASSERT_TRUE(client.isConnected());
    }
    // Drops the named connection so the next SetUp connects afresh under the same name.
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("nm-client")); }

    void startNetworkManager(const QList<FakeNetDevice> &devices)
    {
        // A new fake replaces any earlier one; setDevices can change its list while it runs.
        networkManager = std::make_unique<FakeNetworkManager>(bus.address());
        networkManager->setDevices(devices);
        ASSERT_TRUE(networkManager->start());
    }

    PrivateMessageBus bus;
    QDBusConnection client{QString()};
    std::unique_ptr<FakeNetworkManager> networkManager;
    LogCapture log;
};

} // namespace

TEST_F(WlanOnBus, NameOfTheActivatedWifiDevice)
{
    // An SSID that is not valid UTF-8; it must come back decoded as local 8-bit text.
    const QByteArray latin1Ssid("Caf\xe9", 4);
    // The name comes only from the activated Wi-Fi device, past a wired one and a disconnected
    // Wi-Fi, and a UTF-8 name with non-ASCII characters survives intact.
    startNetworkManager({kWiredUp, wifi(kDisconnected, "Neighbour"), wifi(kActivated, "Café ☕")});
    EXPECT_EQ(vx::wlan::connectedWifiName(client, NetworkUtils::kWlanTimeoutMs), QStringLiteral("Café ☕"));

    networkManager->setDevices({wifi(kActivated, latin1Ssid)});
    EXPECT_EQ(vx::wlan::connectedWifiName(client, NetworkUtils::kWlanTimeoutMs), QString::fromLocal8Bit(latin1Ssid));

    networkManager->setDevices({kWiredUp, wifi(kDisconnected, "Neighbour")});
    // With no activated Wi-Fi the name is empty, and none of these queries logs a warning.
    EXPECT_EQ(vx::wlan::connectedWifiName(client, NetworkUtils::kWlanTimeoutMs), QString());
    EXPECT_EQ(log.count(QtWarningMsg, QString()), 0) << log.matching(QtWarningMsg, QString()).join(QLatin1Char('\n')).toStdString();
}

// The queries repeat every few seconds: an outage is reported once, and a
// new one after NetworkManager has answered again.
TEST_F(WlanOnBus, WithoutNetworkManagerOrBusTheNameIsEmptyAndTheOutageSaidOnce)
{
    const QString failed = QStringLiteral("WlanOpenHandle failed");
    // Two queries with no NetworkManager and one over a connection that never reached a bus share
    // a single warning.
    EXPECT_EQ(vx::wlan::connectedWifiName(client, NetworkUtils::kWlanTimeoutMs), QString());
    EXPECT_EQ(vx::wlan::connectedWifiName(client, NetworkUtils::kWlanTimeoutMs), QString());
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tavro-bus"), QStringLiteral("nowhere"));
    EXPECT_EQ(vx::wlan::connectedWifiName(nowhere, NetworkUtils::kWlanTimeoutMs), QString());
    EXPECT_EQ(log.count(QtWarningMsg, failed), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));

    // A successful answer ends the outage without another warning.
    startNetworkManager({wifi(kActivated, "Home")});
    EXPECT_EQ(vx::wlan::connectedWifiName(client, NetworkUtils::kWlanTimeoutMs), QStringLiteral("Home"));
    EXPECT_EQ(log.count(QtWarningMsg, failed), 1);

    // Removing NetworkManager starts a new outage: two more failed queries add exactly one
    // warning.
    networkManager.reset();
    EXPECT_EQ(vx::wlan::connectedWifiName(client, NetworkUtils::kWlanTimeoutMs), QString());
    EXPECT_EQ(vx::wlan::connectedWifiName(client, NetworkUtils::kWlanTimeoutMs), QString());
    EXPECT_EQ(log.count(QtWarningMsg, failed), 2);
}

TEST_F(WlanOnBus, EncryptionFollowsTheAccessPoints)
{
    // Each row sets the devices and checks both the report built from them and the verdict.
    // Without Wi-Fi the report is empty and reads as encrypted. The activated network is listed
    // first, so an open connected network wins over a secured neighbour.
    const struct
    {
        const char *what;
        QList<FakeNetDevice> devices;
        const char *report;
        bool encrypted;
    } cases[] = {
        {"open", {wifi(kActivated, "Cafe", 0, 0, 0)}, "Authentication : Open\n", false},
        {"WPA2", {kWiredUp, wifi(kActivated, "Home")}, "Authentication : WPA2-Personal\n", true},
        {"no Wi-Fi", {kWiredUp}, "", true},
        {"connected first",
         {wifi(50, "Office"), wifi(kActivated, "Cafe", 0, 0, 0)},
         "Authentication : Open\nAuthentication : WPA2-Personal\n",
         false},
    };
    startNetworkManager({});
    for (const auto &c : cases) {
        networkManager->setDevices(c.devices);
        EXPECT_EQ(vx::wlan::authenticationReport(client, NetworkUtils::kWlanTimeoutMs), QString::fromLatin1(c.report))
            << c.what;
        EXPECT_EQ(vx::wlan::wifiEncrypted(client, NetworkUtils::kWlanTimeoutMs), c.encrypted) << c.what;
    }
    EXPECT_EQ(log.count(QtWarningMsg, QString()), 0) << log.matching(QtWarningMsg, QString()).join(QLatin1Char('\n')).toStdString();
}

TEST_F(WlanOnBus, NoTimelyAnswerReadsAsTimeoutAndNotEncryptedSaidOncePerOutage)
{
    const QString timeout = QStringLiteral("timeout");
    // No NetworkManager on the bus, then one that answers after the
    // deadline: one outage.
    EXPECT_FALSE(vx::wlan::wifiEncrypted(client, NetworkUtils::kWlanTimeoutMs));
    EXPECT_FALSE(vx::wlan::wifiEncrypted(client, NetworkUtils::kWlanTimeoutMs));
    EXPECT_EQ(log.count(QtWarningMsg, timeout), 1);
    startNetworkManager({wifi(kActivated, "Home")});
    // Three times the timeout makes sure the device list arrives after the deadline.
    networkManager->setDeviceListDelayMs(NetworkUtils::kWlanTimeoutMs * 3);
    EXPECT_FALSE(vx::wlan::wifiEncrypted(client, NetworkUtils::kWlanTimeoutMs));
    EXPECT_EQ(log.count(QtWarningMsg, timeout), 1);

    // It answers in time, then late again: a new outage.
    networkManager->setDeviceListDelayMs(0);
    // A timely answer ends the outage, so the next late answer warns again.
    EXPECT_TRUE(vx::wlan::wifiEncrypted(client, NetworkUtils::kWlanTimeoutMs));
    networkManager->setDeviceListDelayMs(NetworkUtils::kWlanTimeoutMs * 3);
    EXPECT_FALSE(vx::wlan::wifiEncrypted(client, NetworkUtils::kWlanTimeoutMs));
    EXPECT_EQ(log.count(QtWarningMsg, timeout), 2);
}

TEST_F(WlanOnBus, PoolQueriesAnswerOnTheSignalBus)
{
    // Makes the private bus the one the pool queries reach.
    bus.useAsSystemBus();
    startNetworkManager({kWiredUp, wifi(kActivated, "Home")});

    QMutex mutex;
    QStringList names;
    QList<bool> encryption;
    QSet<QThread *> senders;
    VXGlobalSignalSlot *signalBus = VXGlobalSignalSlot::getInstance();
    QObject receiver;
    // Direct connections run each lambda in the emitting thread, so the recorded threads are the
    // emitters. The mutex is there because those emissions come from pool threads.
    QObject::connect(
        signalBus, &VXGlobalSignalSlot::wifiNameReady, &receiver,
        [&](const QString &ssid) {
            QMutexLocker locker(&mutex);
            names.append(ssid);
            senders.insert(QThread::currentThread());
        },
        Qt::DirectConnection);
    QObject::connect(
        signalBus, &VXGlobalSignalSlot::wifiEncryptReady, &receiver,
        [&](bool encrypted) {
            QMutexLocker locker(&mutex);
            encryption.append(encrypted);
            senders.insert(QThread::currentThread());
        },
        Qt::DirectConnection);

    NetworkUtils *utils = NetworkUtils::getInstance();
    for (int i = 0; i < 3; ++i) {
        // Slots are invoked by name. Each call hands one query to the blocking task pool, and
        // waitForDone lets the results be checked without an event loop.
        EXPECT_TRUE(QMetaObject::invokeMethod(utils, "asyncGetWifiName"));
        EXPECT_TRUE(QMetaObject::invokeMethod(utils, "asyncCheckWifiEncrypt"));
    }
    blockingTaskPool().waitForDone();

    EXPECT_EQ(names, QStringList(3, QStringLiteral("Home")));
    EXPECT_EQ(encryption, QList<bool>(3, true));
    // Nothing was emitted from the test's own thread, so the queries ran elsewhere. Each of the
    // three name queries logs the name once.
    EXPECT_FALSE(senders.contains(QThread::currentThread()));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("computer connectedWifiName: \"Home\"")), 3);
}
