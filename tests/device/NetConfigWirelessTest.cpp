// Putting a camera on Wi-Fi: the decision whether a pass phrase is needed,
// and the switch at once, by a scan or with the credentials sent over USB to
// a wireless camera whose simulated HID device records them. The computer's
// network is set on the host-network manager and the hooks.

#include "NetConfigTestSupport.h"

#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/netDevice/NetworkManage.h"

#include <QSignalSpy>

#include <functional>
#include <vector>

using namespace net_test;
using hid_test::DeviceControlBed;

namespace {

const QString kOfficePsk = QStringLiteral("office-secret-1");
const QString kHomePsk = QStringLiteral("home-secret-2");
const QString kTypedPsk = QStringLiteral("typed-secret-3");

// The computer: on Wi-Fi or wired, and the network it is on.
struct Host
{
    bool onWifi = false;
    QString ssid;
    bool encrypted = true;
};

class WirelessTest : public NetConfigTest
{
protected:
    void beforeNetwork() override { usb = DeviceControlBed::instance().add(0x126, "WIFI-CAM"); }

    void SetUp() override
    {
        NetConfigTest::SetUp();
        deviceControlHooks().getWifiName = [this] { return host.onWifi ? host.ssid : QString(); };
        // The wireless camera's serial names the verified emulated camera,
        // so its record reaches that camera's link.
        VideoDeviceInfo camera = stored(usb.key);
        camera.setDeviceSn("X-" + verified->deviceName);
        registry().updateVideoDeviceByKey(usb.key, camera);
        DeviceControlBed::instance().clear(usb);
        drainEvents();
        log.clear();
    }
    // The camera goes, so that the next test plugs in its own.
    void TearDown() override
    {
        deviceControlHooks().getWifiName = nullptr;
        DeviceControlBed::instance().unplugAll();
        HidConfigManage::getInstance()->resetForTests();
        NetConfigTest::TearDown();
    }

    void setHost(const Host &h)
    {
        host = h;
        NetworkManage *m = NetworkManage::getInstance();
        m->setIsComputerUseWifi(h.onWifi);
        m->setHostWifiName(h.onWifi ? h.ssid : QString());
        m->setIsComputerWifiEncrypt(h.encrypted);
    }
    // The network the camera reports itself on, and what it knows.
    void setCamera(const QString &key, const QString &ssid, bool encrypted,
                   const std::vector<std::pair<QString, NetInfo>> &known)
    {
        WirelessNetworkInfo wifi;
        wifi.setSsid(ssid);
        wifi.setIsEncrypted(encrypted);
        registry().updateDeviceConnWifiInfo(key, ssid.isNull() ? std::nullopt : std::optional(wifi));
        ConfiguringNetInfo info;
        for (const auto &[name, entry] : known)
            info.setNetInfoConfig(name, entry.isSaved, entry.isEncrypted, entry.psk);
        registry().updateDeviceConfiguringNetInfo(key, info);
        drainEvents();
    }
    // The credentials the wireless camera was sent, as "ssid/psk".
    QStringList credentialsSent()
    {
        QStringList sent;
        for (const QString &command : DeviceControlBed::instance().commands(usb)) {
            const QStringList parts = command.split(QStringLiteral(" | "));
            if (parts.value(0).compare(QStringLiteral("09 06 01 01"), Qt::CaseInsensitive) != 0)
                continue;
            const QByteArray payload = QByteArray::fromHex(parts.value(1).toLatin1());
            // The BSSID, the two lengths, the name, the pass phrase.
            const int ssidLen = quint8(payload.at(6));
            const int pskLen = quint8(payload.at(7));
            sent.append(QString::fromUtf8(payload.mid(8, ssidLen)) + '/'
                        + QString::fromUtf8(payload.mid(8 + ssidLen, pskLen)));
        }
        DeviceControlBed::instance().clear(usb);
        return sent;
    }

    DeviceControlBed::Camera usb;
    Host host;
};

} // namespace

TEST_F(WirelessTest, ThePassPhraseIsNeededOnlyWhenNothingKnownServes)
{
    struct Case
    {
        const char *name;
        Host host;
        QString key;
        QString cameraSsid;
        std::vector<std::pair<QString, NetInfo>> known;
        // What the decision says: "tcp <index>", "join <ssid> <psk> <encrypted>" or "fail <type>".
        QString decision;
    };
    const QString tcp = QStringLiteral("tcp %1").arg(verified->index);
    const std::vector<Case> cases{
        {"verified link, computer wired", {false, {}, true}, usb.key, "Home", {}, tcp},
        {"verified link on the computer's Wi-Fi", {true, "Home", true}, usb.key, "Home", {}, tcp},
        {"verified link, computer on another Wi-Fi", {true, "Office", true}, usb.key, "Home",
         {{"Office", {true, true, kOfficePsk}}}, "join Office " + kOfficePsk + " 1"},
        {"the computer's network over the camera's", {true, "Office", false}, kIdleKey, "Home",
         {{"Home", {true, true, kHomePsk}}, {"Office", {true, false, kOfficePsk}}}, "join Office " + kOfficePsk + " 1"},
        {"open network stored with a pass phrase", {false, {}, true}, kIdleKey, "Home",
         {{"Home", {true, false, kHomePsk}}}, "join Home " + kHomePsk + " 1"},
        {"same network, nothing stored", {true, "Home", true}, kIdleKey, "Home", {}, "join Home  1"},
        {"same open network, nothing stored", {true, "Home", false}, kIdleKey, "Home", {}, "join Home  0"},
        {"an entry not saved", {false, {}, true}, kIdleKey, "Home", {{"Home", {false, true, kHomePsk}}}, "fail 8"},
        {"no network of the camera", {false, {}, true}, kIdleKey, QString(), {}, "fail 8"},
        {"unknown camera", {false, {}, true}, "NOPE", "Home", {}, "fail 6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setHost(c.host);
        if (c.key != "NOPE")
            setCamera(c.key, c.cameraSsid, true, c.known);
        const WirelessConnectValidationResult r = net().canConnectWirelessWithoutPwd(c.key);
        QString decision;
        // The index keeps its bits through the int the record holds it in.
        if (r.isTcpConnected)
            decision = QStringLiteral("tcp %1").arg(quint32(r.deviceIndex));
        else if (r.canConnect)
            decision = QStringLiteral("join %1 %2 %3").arg(r.ssid, r.psk).arg(r.isEncrypted);
        else
            decision = QStringLiteral("fail %1").arg(int(r.resultType));
        EXPECT_EQ(decision, c.decision);
        EXPECT_EQ(r.canConnect, !c.decision.startsWith("fail"));
        if (r.canConnect) {
            EXPECT_TRUE(r.isSaved || r.isTcpConnected);
        }
    }
}

TEST_F(WirelessTest, TheSwitchHappensAtOnceByScanOrOverUsb)
{
    QSignalSpy results(&registry(), &VideoDeviceManage::sigConnectedWifiResult);
    const auto outcome = [&]() -> QString {
        drainEvents();
        if (results.isEmpty())
            return QStringLiteral("none");
        const QList<QVariant> last = results.takeLast();
        results.clear();
        return QStringLiteral("%1 %2").arg(last.at(1).toBool()).arg(int(last.at(2).value<ConnWifiResultType>()));
    };

    // Wired computer, verified link: done at once.
    setHost({false, {}, true});
    setCamera(usb.key, "Home", true, {});
    EXPECT_TRUE(net().connectedWirelessWithoutPwd(usb.key));
    EXPECT_EQ(outcome(), "1 0");
    EXPECT_EQ(stored(usb.key).getConnectedType(), ConnectedType::WIFI_CONNECTED);
    EXPECT_EQ(credentialsSent(), QStringList());

    // On another Wi-Fi the verified link does not serve: the camera is sent
    // the credentials of the computer's network and waits in configuration.
    setHost({true, "Office", true});
    setCamera(usb.key, "Home", true, {{"Office", {true, true, kOfficePsk}}});
    EXPECT_TRUE(net().connectedWirelessWithoutPwd(usb.key));
    EXPECT_EQ(outcome(), "none");
    EXPECT_EQ(credentialsSent(), QStringList({"Office/" + kOfficePsk}));
    EXPECT_TRUE(stored(usb.key).getIsInConfigWireless());
    EXPECT_EQ(stored(usb.key).getConfiguringNetInfo().configuringSsid, "Office");

    // Nothing usable: the failure is reported with its type.
    setHost({false, {}, true});
    setCamera(kIdleKey, QString(), true, {});
    EXPECT_FALSE(net().connectedWirelessWithoutPwd(kIdleKey));
    EXPECT_EQ(outcome(), "0 8");
}

TEST_F(WirelessTest, ConnectingToAGivenNetwork)
{
    QSignalSpy results(&registry(), &VideoDeviceManage::sigConnectedWifiResult);
    const auto outcome = [&]() -> QString {
        drainEvents();
        const QString text = results.isEmpty()
                                 ? QStringLiteral("none")
                                 : QStringLiteral("%1 %2")
                                       .arg(results.last().at(1).toBool())
                                       .arg(int(results.last().at(2).value<ConnWifiResultType>()));
        results.clear();
        return text;
    };
    const auto configuring = [&](const QString &key) {
        const VideoDeviceInfo d = stored(key);
        NetInfo entry;
        const bool known = d.getConfiguringNetInfo().findNetInfo("Lab", entry);
        return QStringLiteral("%1 %2").arg(d.getIsInConfigWireless()).arg(known ? entry.psk : QStringLiteral("-"));
    };

    // A scan already running serves: the camera waits in configuration.
    setHost({false, {}, true});
    setCamera(kIdleKey, "Home", true, {});
    ASSERT_EQ(manager->beginScanNetDevice(), 0);
    EXPECT_TRUE(net().connectedWithWireless(kIdleKey, "Lab", "Lab", kTypedPsk, true, true));
    EXPECT_EQ(outcome(), "none");
    EXPECT_EQ(configuring(kIdleKey), "1 " + kTypedPsk);
    EXPECT_EQ(log.count(QtInfoMsg, "connectedNetwork to scanNetDevice error.IsScanning"), 1);
    manager->endScanNetDevice();
    drainEvents();

    // No local network to scan: failure 5, nothing stored.
    registry().updateDeviceIsInConfigWireless(kIdleKey, false);
    setCamera(kIdleKey, "Home", true, {});
    refuseScans();
    EXPECT_FALSE(net().connectedWithWireless(kIdleKey, "Lab", "Lab", kTypedPsk, true, true));
    EXPECT_EQ(outcome(), "0 5");
    EXPECT_EQ(configuring(kIdleKey), "0 -");

    // An empty name: failure 8 before anything is stored.
    EXPECT_FALSE(net().connectedWithWireless(kIdleKey, "", "", kTypedPsk, true, true));
    EXPECT_EQ(outcome(), "0 8");
    EXPECT_EQ(configuring(kIdleKey), "0 -");

    // An unknown camera: failure 6.
    EXPECT_FALSE(net().connectedWithWireless("NOPE", "Lab", "Lab", kTypedPsk, true, true));
    EXPECT_EQ(outcome(), "0 6");

    // The idle camera has no USB link: the send fails, which is a failed
    // connection at once (no answer would ever come), saved or not, with its
    // reason; the camera does not wait in configuration.
    const QString notOnUsb = QStringLiteral("0 %1").arg(int(ConnWifiResultType::NotOnUsb));
    setHost({true, "Office", true});
    EXPECT_FALSE(net().connectedWithWireless(kIdleKey, "Lab", "Lab", kTypedPsk, true, true));
    EXPECT_EQ(outcome(), notOnUsb);
    EXPECT_EQ(configuring(kIdleKey), "0 " + kTypedPsk);
    EXPECT_FALSE(net().connectedWithWireless(kIdleKey, "Lab", "aa:bb", kTypedPsk, true, false));
    EXPECT_EQ(outcome(), notOnUsb);
    EXPECT_EQ(configuring(kIdleKey), "0 " + kTypedPsk);
    EXPECT_EQ(log.count(QtWarningMsg, "the Wi-Fi settings could not be sent, deviceKey: " + kIdleKey
                                          + " | the camera is not attached over USB"),
              2);

    // A pass phrase too long for the request: refused before it goes out.
    setCamera(usb.key, "Home", true, {});
    const QString longPsk(65, QLatin1Char('p'));
    EXPECT_FALSE(net().connectedWithWireless(usb.key, "Lab", "aa:bb", longPsk, true, false));
    EXPECT_EQ(outcome(), QStringLiteral("0 %1").arg(int(ConnWifiResultType::CredentialsTooLong)));
    EXPECT_TRUE(credentialsSent().isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg, "| the network name must take 1 to 32 bytes and the pass phrase at most 64"), 1);

    // The wireless camera takes a network it has not saved over USB.
    setCamera(usb.key, "Home", true, {});
    EXPECT_TRUE(net().connectedWithWireless(usb.key, "Lab", "aa:bb", kTypedPsk, true, false));
    EXPECT_EQ(credentialsSent(), QStringList({"Lab/" + kTypedPsk}));
    EXPECT_EQ(configuring(usb.key), "1 " + kTypedPsk);

    for (const tavro::test::LogCapture::Entry &entry : log.entries())
        EXPECT_FALSE(entry.text.contains(kTypedPsk)) << entry.text.toStdString();
    EXPECT_GT(log.count(QtDebugMsg, "setNetInfoConfig, psk: set, length 14"), 0) << "debug lines are captured";
}

TEST_F(WirelessTest, NoPassPhraseReachesTheLog)
{
    setHost({true, "Office", true});
    setCamera(usb.key, "Home", true, {{"Office", {true, true, kOfficePsk}}});
    setCamera(kIdleKey, "Home", true, {{"Home", {true, true, kHomePsk}}});
    net().canConnectWirelessWithoutPwd(usb.key);
    net().connectedWirelessWithoutPwd(usb.key);
    setHost({false, {}, true});
    net().connectedWirelessWithoutPwd(kIdleKey);
    setHost({true, "Office", true});
    net().connectedWithWireless(usb.key, "Lab", "aa:bb", kTypedPsk, true, false);
    drainEvents();
    ASSERT_GT(log.count(QtDebugMsg, "canConnectWirelessWithoutPwd.psk:"), 0);
    ASSERT_GT(log.count(QtDebugMsg, "to connectedNetwork,psk:"), 0);
    for (const tavro::test::LogCapture::Entry &entry : log.entries()) {
        for (const QString &secret : {kOfficePsk, kHomePsk, kTypedPsk})
            EXPECT_FALSE(entry.text.contains(secret)) << entry.text.toStdString();
    }
}

TEST_F(WirelessTest, TheSameNetworkFlagFollowsTheComputer)
{
    const auto refresh = [&](const QString &key) {
        deviceRegistryHooks().refreshIsSameNetAsComputer(key);
        return stored(key).getIsSameNetAsComputer();
    };
    setCamera(kIdleKey, "Home", true, {});
    setHost({true, "Home", true});
    EXPECT_TRUE(refresh(kIdleKey));
    setHost({true, "home", true});
    EXPECT_FALSE(refresh(kIdleKey)) << "names compare exactly";
    setHost({false, {}, true});
    EXPECT_FALSE(refresh(kIdleKey));
    setCamera(kIdleKey, QString(), true, {});
    EXPECT_FALSE(refresh(kIdleKey)) << "a camera that reports no network";
}
