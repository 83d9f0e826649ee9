// The Wi-Fi set-up of a wireless camera: its scan and connect request over
// HID on the real USB device manager, its answers pushed as input reports,
// the outcome recorded in the registry, the switch back to USB, and network
// cameras found and lost through the network device manager and the
// emulator.

#include "RegistryArrivalSupport.h"

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"

#include <cstring>

using namespace registry_test;
using tavro::test::FakeHidCommand;
using tavro::test::FakeHidDevice;
using tavro::test::HidBytes;

namespace {

// The type of the wireless camera plugged in for set-up.
constexpr std::uint16_t kSetupWireless = 0x0126;
// Four-byte heads that mark the Wi-Fi scan and connect commands; requests are found by them and
// replies are pushed with them.
const HidBytes kScanHead{9, 6, 1, 0};
const HidBytes kConnectHead{9, 6, 1, 1};

// Copies the text's bytes with no terminator.
HidBytes bytesOf(const QByteArray &text)
{
    return HidBytes(text.begin(), text.end());
}

// A whole reply as the USB device manager hands it on: head, four framing
// bytes, payload.
QByteArray reply(const HidBytes &head, const HidBytes &payload)
{
    QByteArray data(reinterpret_cast<const char *>(head.data()), qsizetype(head.size()));
    // Head plus framing make the 8 bytes the length cases below count before the payload.
    data.append(4, '\0');
    data.append(reinterpret_cast<const char *>(payload.data()), qsizetype(payload.size()));
    return data;
}

// A scan entry: signal, encryption, BSSID, the name's length, the name.
HidBytes scanEntry(std::uint8_t strength, bool encrypted, std::uint8_t nameLength, const QByteArray &name)
{
    // Two zero bytes, strength, encryption flag, three zero bytes, six BSSID bytes, then the name
    // length: 14 bytes before the name, as 8 + 14 + 33 below counts.
    HidBytes payload{0, 0, strength, std::uint8_t(encrypted), 0, 0, 0, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, nameLength};
    // The name is appended raw; nameLength is passed separately, so a case can claim a length the
    // bytes do not match.
    for (char byte : name)
        payload.push_back(std::uint8_t(byte));
    return payload;
}

class WifiTest : public ArrivalTest
{
protected:
    void SetUp() override
    {
        ArrivalTest::SetUp();
        // plugCamera returns the hidraw number used below to find the fake HID device.
        const int n = bus().plugCamera("1-1", kSetupWireless, "W");
        // The registry is created before USB starts.
        registry();
        startUsb(1);
        // The key under which the registry holds the plugged camera.
        key = usbKey(kSetupWireless, "W");
        hid = tavro::test::FakeHidBus::instance().device("/dev/hidraw" + std::to_string(n));
        ASSERT_TRUE(hid);
        // The arrival's own queries are not under test here.
        hid->clearRecords();
        calls().clear();
    }

    // The connect requests the camera took apart, waiting for `count`.
    std::vector<HidBytes> connectPayloads(std::size_t count)
    {
        // Each poll rebuilds the list from every command sent so far, so nothing is counted twice.
        std::vector<HidBytes> payloads;
        const auto collect = [&] {
            payloads.clear();
            for (const FakeHidCommand &command : hid->commands()) {
                if (command.head == kConnectHead)
                    payloads.push_back(command.payload);
            }
            return payloads.size() >= count;
        };
        // On timeout the short list is still returned, so the caller's size check shows how many
        // arrived.
        EXPECT_TRUE(QTest::qWaitFor(collect, 10000)) << payloads.size();
        return payloads;
    }

    // Pushes a connect result and waits until the registry has handled it.
    void pushConnectResult(std::uint8_t result)
    {
        // The log count before the push; the result counts as handled once it rises, so repeated
        // results can be told apart.
        const int before = log.count(QtInfoMsg, "CMD_SET_CONN_WIFI_VAL connType:");
        hid->pushMessage(kConnectHead, {result});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return log.count(QtInfoMsg, "CMD_SET_CONN_WIFI_VAL connType:") > before; }, 10000));
    }

    // Marks the camera as in set-up, so connect results are handled as set-up outcomes.
    void markInSetUp() { registry().updateDeviceIsInConfigWireless(key, true); }

    QString key;
    std::shared_ptr<FakeHidDevice> hid;
};

TEST_F(WifiTest, AScanEntryFromTheCameraBecomesANetwork)
{
    QSignalSpy networks(&registry(), &VideoDeviceManage::networkAdded);
    registry().scanWifiList(key);
    // The scan request goes out asynchronously, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hid->commands().empty(); }, 10000));
    EXPECT_EQ(hid->commands().front().head, kScanHead);

    // Strength 0xC4, encrypted, name "Home" of length 4.
    hid->pushMessage(kScanHead, scanEntry(0xC4, true, 4, "Home"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return networks.size() == 1; }, 10000));
    const auto network = networks.at(0).at(0).value<WirelessNetworkInfo>();
    EXPECT_EQ(network.getSsid(), "Home");
    EXPECT_EQ(network.getBssid(), "0A:1B:2C:3D:4E:5F");
    EXPECT_EQ(network.getSsidLen(), 4);
    EXPECT_TRUE(network.getIsEncrypted());
    // 0xC4 comes out as 196; the level asserted for it is 2.
    EXPECT_EQ(network.getSignalStrength(), 196);
    EXPECT_EQ(network.getSignalStrengthLevel(), 2);
    EXPECT_FALSE(network.getIsConnected());
    // A scan entry carries a BSSID but no MAC address; the station report below is the reverse.
    EXPECT_TRUE(network.getMacAddress().isEmpty());

    // Replies that are malformed, or claim more than arrived, give nothing.
    struct Case
    {
        const char *what;
        QByteArray data;
        // The length given to receiveDataSync, kept apart from the data's real size.
        size_t length;
        int networks;
    };
    const QByteArray good = reply(kScanHead, scanEntry(10, false, 4, "Cafe"));
    // The good entry uses its full size. The 33-byte name fails though its length matches the data
    // (8 + 14 + 33); the short report has a 10-byte payload, under 14; the truncated data claims
    // its full size; 7 is under eight; and another head is not a scan reply.
    const Case cases[] = {
        {"a good entry", good, size_t(good.size()), 1},
        {"a 33-byte name", reply(kScanHead, scanEntry(10, false, 33, QByteArray(33, 'x'))), 8 + 14 + 33, 0},
        {"a short report", reply(kScanHead, {0, 0, 10, 0, 0, 0, 0, 1, 2, 3}), 18, 0},
        {"a length beyond the array", good.left(8 + 14 + 2), size_t(good.size()), 0},
        {"a length below eight", good, 7, 0},
        {"another reply", reply({9, 4, 0, 0x11}, {1}), 9, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        networks.clear();
        // The call is synchronous, so the count is checked straight after it.
        registry().receiveDataSync(kVendor, kSetupWireless, "W", c.data, c.length);
        EXPECT_EQ(networks.size(), c.networks);
    }
}

TEST_F(WifiTest, TheConnectRequestCarriesTheCredentialsWithinTheirLimits)
{
    const QByteArray passphrase = "s3cr3t-Pass!";
    // Two requests that differ only in the encryption flag.
    ASSERT_TRUE(registry().sendSetConnWifi(key, "Home", "", "12345678", true));
    ASSERT_TRUE(registry().sendSetConnWifi(key, "Home", "", "12345678", false));
    const std::vector<HidBytes> sent = connectPayloads(2);
    ASSERT_EQ(sent.size(), 2u);
    // Six zero bytes, the name length 4 and the pass phrase length 8, then name and pass phrase
    // back to back.
    HidBytes expected{0, 0, 0, 0, 0, 0, 4, 8};
    for (std::uint8_t byte : bytesOf("Home12345678"))
        expected.push_back(byte);
    EXPECT_EQ(sent[0], expected);
    EXPECT_EQ(sent[1], expected) << "whether the network is encrypted is not sent";

    struct Case
    {
        const char *what;
        QString key;
        QString ssid;
        QString psk;
        bool sent;
    };
    // Up to 32 name bytes and 64 pass phrase bytes are accepted; an empty name or a camera not
    // plugged in is refused, while an empty pass phrase is sent.
    const Case cases[] = {
        {"an empty name", key, "", passphrase, false},
        {"a 33-byte name", key, QString(33, 'n'), passphrase, false},
        {"a 65-byte pass phrase", key, "Home", QString(65, 'p'), false},
        {"a camera not plugged in", "294_13071_NONE", "Home", passphrase, false},
        {"an open network", key, "Open", "", true},
        {"a 32-byte name, 64-byte pass phrase", key, QString(32, 'n'), QString(64, 'p'), true},
    };
    // The two requests sent above.
    int expectedSends = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(registry().sendSetConnWifi(c.key, c.ssid, "", c.psk, true), c.sent);
        expectedSends += c.sent ? 1 : 0;
    }
    const std::vector<HidBytes> all = connectPayloads(std::size_t(expectedSends));
    ASSERT_EQ(all.size(), std::size_t(expectedSends));
    // An open network: pass phrase length 0, and only the name follows.
    EXPECT_EQ(all[2], (HidBytes{0, 0, 0, 0, 0, 0, 4, 0, 'O', 'p', 'e', 'n'}));
    // 8 header bytes, then 32 name bytes and 64 pass phrase bytes.
    EXPECT_EQ(all[3].size(), 8u + 32 + 64);
    // Three of the four refused cases log this warning.
    EXPECT_EQ(log.count(QtWarningMsg, "sendSetConnWifi refused"), 3);
    // No log line carries any pass phrase sent in this test.
    for (const auto &entry : log.entries()) {
        EXPECT_FALSE(entry.text.contains(passphrase)) << entry.text.toStdString();
        EXPECT_FALSE(entry.text.contains("12345678")) << entry.text.toStdString();
        EXPECT_FALSE(entry.text.contains(QString(64, 'p'))) << "a pass phrase reaches no log";
    }
}

TEST_F(WifiTest, ConnectResultsEndTheSetUpOrStartTheSearch)
{
    QSignalSpy results(&registry(), &VideoDeviceManage::sigConnectedWifiResult);
    QSignalSpy configuring(&registry(), &VideoDeviceManage::sigDeviceConfiguringNetInfoChanged);
    NetDeviceManager *net = NetDeviceManager::getInstance();
    // The running scan is ended, so a scan started by a result can be counted.
    net->endScanNetDevice();

    // Joined, and the computer can search for the camera: the search starts
    // and nothing is decided yet.
    markInSetUp();
    // The scan count before the result.
    const int scans = log.count(QtInfoMsg, "to beginScanNetDevice");
    pushConnectResult(0);
    // A join starts the station query on the camera.
    EXPECT_TRUE(calls().contains(QStringLiteral("controlStaInfo %1 1").arg(key)));
    EXPECT_EQ(log.count(QtInfoMsg, "to beginScanNetDevice"), scans + 1);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(registry().getVideoDeviceByKey(key)->getIsInConfigWireless());

    // Joined, but the computer has no usable network: a failure of type 0.
    NetDiscoveryConfig offline = tavro::test::loopbackDiscovery(tavro::test::freeUdpPort());
    // With no usable local network the join cannot be followed up by a search.
    offline.isLocalNetOk = [] { return false; };
    net->setDiscoveryConfig(offline);
    configuring.clear();
    pushConnectResult(0);
    // One result: the key, false, and the type value Success; set-up ends with configNetSta 2, and
    // the host is polled once.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(0).toString(), key);
    EXPECT_FALSE(results.at(0).at(1).toBool());
    EXPECT_EQ(results.at(0).at(2).value<ConnWifiResultType>(), ConnWifiResultType::Success);
    EXPECT_FALSE(registry().getVideoDeviceByKey(key)->getIsInConfigWireless());
    EXPECT_EQ(registry().getVideoDeviceByKey(key)->getConfiguringNetInfo().configNetSta, 2);
    EXPECT_EQ(configuring.size(), 1);
    EXPECT_EQ(calls().count("pollHost"), 1);

    // The camera's own failure code passes through; on Wi-Fi the camera is
    // asked for the networks it knows.
    for (bool onWifi : {true, false}) {
        SCOPED_TRACE(onWifi ? "on Wi-Fi" : "wired");
        // Whether the host is on Wi-Fi decides the network-history query.
        host().onWifi = onWifi;
        results.clear();
        calls().clear();
        pushConnectResult(3);
        ASSERT_EQ(results.size(), 1);
        EXPECT_FALSE(results.at(0).at(1).toBool());
        // The camera's code 3 comes through as the result type's value.
        EXPECT_EQ(int(results.at(0).at(2).value<ConnWifiResultType>()), 3);
        // On Wi-Fi the camera is asked about the host's network, HomeNet.
        EXPECT_EQ(calls().filter("ssidHistory"),
                  onWifi ? QStringList{"ssidHistory " + key + " HomeNet"} : QStringList());
    }
    // A failure for a device not in set-up changes no set-up state.
    EXPECT_EQ(configuring.size(), 1);
}

TEST_F(WifiTest, SuccessesAreRecordedAndTheCameraCanReturnToUsb)
{
    QSignalSpy results(&registry(), &VideoDeviceManage::sigConnectedWifiResult);
    markInSetUp();
    // Two successes, with index 5 and then 6.
    for (quint32 index : {5u, 6u})
        registry().connectedWithWirelessResult(true, key, true, index, false, ConnWifiResultType::NoParticularReason);
    const VideoDeviceInfo device = *registry().getVideoDeviceByKey(key);
    EXPECT_EQ(device.getConnectedType(), ConnectedType::WIFI_CONNECTED);
    EXPECT_EQ(device.getConnectedSta(), ConnectedSta::Connected);
    EXPECT_TRUE(device.getIsSaved());
    EXPECT_FALSE(device.getIsInConfigWireless());
    EXPECT_EQ(device.getConfiguringNetInfo().configNetSta, 0);
    // The record keeps the last index, 6, while the wireless list holds an entry for each success.
    EXPECT_EQ(device.getDeviceIndex(), 6);
    const QList<VideoDeviceInfo> wireless = registry().getWirelessDeviceList();
    ASSERT_EQ(wireless.size(), 2) << "each success is appended";
    EXPECT_EQ(wireless.at(0).getDeviceIndex(), 5);
    EXPECT_EQ(results.size(), 2);
    // One station query per success.
    EXPECT_EQ(calls().count("linkStaInfo " + key), 2);

    // Nothing is reported without notify; a failure with scanOnFailure scans.
    results.clear();
    const int scans = log.count(QtInfoMsg, "to beginScanNetDevice");
    // Without notify nothing is reported, and without scanOnFailure no scan starts.
    registry().connectedWithWirelessResult(false, key, false, 0, false, ConnWifiResultType::NoLocalNetwork);
    EXPECT_EQ(log.count(QtInfoMsg, "to beginScanNetDevice"), scans);
    // scanOnFailure starts one scan; notify is set, but the failure is still not reported.
    registry().connectedWithWirelessResult(false, key, true, 0, true, ConnWifiResultType::NoLocalNetwork);
    EXPECT_EQ(log.count(QtInfoMsg, "to beginScanNetDevice"), scans + 1);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(calls().count("pollHost"), 0);

    // Success for a key the registry does not hold registers nothing.
    const qsizetype registered = registry().getVideoDeviceList().size();
    // A success for a key no record has is reported as a NotRegistered failure and adds nothing.
    registry().connectedWithWirelessResult(true, "294_13071_NOBODY", true, 7, false,
                                           ConnWifiResultType::NoParticularReason);
    EXPECT_EQ(registry().getVideoDeviceList().size(), registered);
    EXPECT_EQ(registry().getWirelessDeviceList().size(), 2);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.at(0).at(1).toBool());
    EXPECT_EQ(results.at(0).at(2).value<ConnWifiResultType>(), ConnWifiResultType::NotRegistered);

    // Back to USB: confirmed while plugged in, re-registered with the USB
    // index.
    const uint usbIndexNow = usbIndex(key);
    // Unknown keys are refused; the known key returns to USB with its USB index.
    EXPECT_FALSE(registry().sureSwitchToUsb("294_13071_NOBODY"));
    EXPECT_TRUE(registry().sureSwitchToUsb(key));
    EXPECT_EQ(registry().getVideoDeviceByKey(key)->getConnectedType(), ConnectedType::USB_CONNECTED);
    EXPECT_EQ(registry().getVideoDeviceByKey(key)->getDeviceIndex(), int(usbIndexNow));

    results.clear();
    registry().connectedWithUsb("294_13071_NOBODY");
    EXPECT_EQ(registry().getVideoDeviceList().size(), registered);
    // Sent back to Wi-Fi first, so connectedWithUsb has a change to make.
    registry().updateDeviceConnectedType(key, ConnectedType::WIFI_CONNECTED, 6);
    registry().connectedWithUsb(key);
    EXPECT_EQ(registry().getVideoDeviceByKey(key)->getConnectedType(), ConnectedType::USB_CONNECTED);
    EXPECT_EQ(registry().getVideoDeviceByKey(key)->getConnectedSta(), ConnectedSta::Connected);
    EXPECT_EQ(registry().getVideoDeviceByKey(key)->getDeviceIndex(), int(usbIndexNow));
    // Both results after the clear report success.
    ASSERT_EQ(results.size(), 2);
    for (const QList<QVariant> &result : results) {
        EXPECT_TRUE(result.at(1).toBool());
        EXPECT_EQ(result.at(2).value<ConnWifiResultType>(), ConnWifiResultType::NoParticularReason);
    }
}

TEST_F(WifiTest, TheStationReportBecomesTheConnectedNetwork)
{
    StaInfo report;
    // reserved[0] carries the strength: 0xC4 is read as 196.
    report.reserved[0] = 0xC4;
    const std::uint8_t mac[6] = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0xAF};
    std::copy(std::begin(mac), std::end(mac), report.mac);
    report.ssidLen = 4;
    std::memcpy(report.ssid, "Home", 4);
    // A station report gives a MAC address, name and strength, marks the network connected, and
    // leaves the BSSID empty and the network unencrypted.
    const WirelessNetworkInfo network = registry().getWirelessNetworkInfoByConnType(report);
    EXPECT_EQ(network.getMacAddress(), "00:1B:2C:3D:4E:AF");
    EXPECT_EQ(network.getSsid(), "Home");
    EXPECT_EQ(network.getSsidLen(), 4);
    EXPECT_EQ(network.getSignalStrength(), 196);
    EXPECT_TRUE(network.getIsConnected());
    EXPECT_TRUE(network.getBssid().isEmpty());
    EXPECT_FALSE(network.getIsEncrypted());
}

// --- network cameras found and lost

class NetArrivalTest : public tavro::test::NetDeviceFixture
{
protected:
    void SetUp() override
    {
        NetDeviceFixture::SetUp();
        // The support config and arrival hooks are set up before any record is added.
        SupportDeviceConfig::initSupportDeviceConfig();
        installArrivalHooks();
        calls().clear();
    }

    VideoDeviceManage &registry() { return *VideoDeviceManage::getInstance(); }

    QString add(const QString &key, const QString &productName, ConnectedType type, bool inSetUp = false)
    {
        // Each record has the set-up wireless type, is Connected, has index 1 and the given
        // product name; inSetUp marks it as in wireless set-up.
        VideoDeviceInfo device = record(key, DeviceType(kSetupWireless), type, ConnectedSta::Connected);
        device.setProductName(productName);
        device.setDeviceIndex(1);
        device.setIsInConfigWireless(inSetUp);
        registry().addVideoDevice(device);
        return key;
    }

    VideoDeviceInfo stored(const QString &key) { return registry().getVideoDeviceByKey(key).value(); }

    tavro::test::LogCapture log;
};

TEST_F(NetArrivalTest, NetworkCamerasFoundAndLostUpdateTheirRecords)
{
    registry();
    manager->endScanNetDevice();
    add("K_WIFI", "CamWifi", ConnectedType::WIFI_CONNECTED);
    add("K_USB", "CamUsb", ConnectedType::USB_CONNECTED);
    add("K_USER", "CamUser", ConnectedType::USER_DISCONNECTED);
    add("K_GONE", "CamGone", ConnectedType::NOT_CONNECTED, true);
    // K_SETUP takes the emulator's device name, so discovering the emulator matches it.
    add("K_SETUP", emulator.discoveryValues().deviceName, ConnectedType::NOT_CONNECTED, true);
    QSignalSpy indexes(&registry(), &VideoDeviceManage::sigDeviceIndexUpdated);
    QSignalSpy results(&registry(), &VideoDeviceManage::sigConnectedWifiResult);
    const qsizetype registered = registry().getVideoDeviceList().size();

    struct Case
    {
        const char *name;
        bool saved;
        QStringList indexUpdates;
        QStringList calls;
    };
    // An unknown name gets no record; the Wi-Fi record takes index 42, is saved and has its state
    // refreshed; the USB record is saved but keeps index 1 and gets no refresh.
    const Case arrivals[] = {
        {"Nobody", false, {}, {}},
        {"CamWifi", true, {"K_WIFI 42"}, {"updateConnSta CamWifi"}},
        {"CamUsb", true, {}, {}},
    };
    for (const Case &c : arrivals) {
        SCOPED_TRACE(c.name);
        indexes.clear();
        calls().clear();
        emit manager->deviceAddedSig("VX-EMU", c.name, 42);
        QStringList updates;
        for (const QList<QVariant> &signal : indexes)
            updates.append(signal.at(0).toString() + " " + signal.at(1).toString());
        EXPECT_EQ(updates, c.indexUpdates);
        EXPECT_EQ(calls().filter("updateConnSta"), c.calls);
        // Nobody has no record, so the saved check is skipped.
        if (const auto device = registry().getVideoDeviceByProductName(c.name)) {
            EXPECT_EQ(device->getIsSaved(), c.saved);
        }
    }
    EXPECT_EQ(stored("K_WIFI").getDeviceIndex(), 42);
    EXPECT_EQ(stored("K_USB").getDeviceIndex(), 1);
    EXPECT_EQ(registry().getVideoDeviceList().size(), registered) << "an unknown camera gets no record";

    // A set-up whose network device has gone waits for a later arrival.
    emit manager->deviceAddedSig("VX-EMU", "CamGone", 999);
    EXPECT_EQ(log.count(QtWarningMsg, "onNetDeviceAdded.inConfigWireless.no network device"), 1);
    EXPECT_TRUE(stored("K_GONE").getIsInConfigWireless());
    EXPECT_TRUE(results.isEmpty());

    // The set-up camera found unverified is asked to connect; found again
    // verified, its set-up succeeds.
    const std::shared_ptr<VXNetDevice> device = discover(emulator);
    ASSERT_TRUE(device);
    EXPECT_EQ(log.count(QtInfoMsg, "onNetDeviceAdded.inConfigWireless.to connectManually"), 1);
    ASSERT_TRUE(tavro::test::pumpUntil([&] { return device->getState() == 6; }))
        << "the registry's connect request verifies the camera";
    EXPECT_TRUE(results.isEmpty());
    // Announced again once verified, the set-up camera succeeds.
    emit manager->deviceAddedSig(device->deviceModel, device->deviceName, device->index);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.at(0).at(1).toBool());
    EXPECT_EQ(results.at(0).at(2).value<ConnWifiResultType>(), ConnWifiResultType::NoParticularReason);
    const VideoDeviceInfo setUp = stored("K_SETUP");
    EXPECT_EQ(setUp.getConnectedType(), ConnectedType::WIFI_CONNECTED);
    EXPECT_EQ(setUp.getConnectedSta(), ConnectedSta::Connected);
    // The record takes the network device's index and leaves set-up.
    EXPECT_EQ(setUp.getDeviceIndex(), int(device->index));
    EXPECT_TRUE(setUp.getIsSaved());
    EXPECT_FALSE(setUp.getIsInConfigWireless());
    EXPECT_EQ(calls().count("linkStaInfo K_SETUP"), 1);

    // Lost again: only a Wi-Fi connection ends; a disconnect the user asked
    // for completes.
    for (const char *name : {"CamWifi", "CamUsb", "CamUser", "Nobody"})
        emit manager->deviceRemovedSig("VX-EMU", name, 42);
    // The Wi-Fi record loses saved and drops to Init; the USB record loses saved but stays
    // Connected.
    EXPECT_FALSE(stored("K_WIFI").getIsSaved());
    EXPECT_EQ(stored("K_WIFI").getConnectedSta(), ConnectedSta::Init);
    EXPECT_FALSE(stored("K_USB").getIsSaved());
    EXPECT_EQ(stored("K_USB").getConnectedSta(), ConnectedSta::Connected);
    EXPECT_EQ(stored("K_USER").getConnectedSta(), ConnectedSta::Connected);
    // Only the user-disconnected record finishes its disconnect; the unknown name is only logged.
    EXPECT_EQ(calls().filter("finishDisconnect"), QStringList{"finishDisconnect K_USER"});
    EXPECT_EQ(log.count(QtInfoMsg, "onNetDeviceRemoved.not find videoDevice:Nobody"), 1);
}

} // namespace
