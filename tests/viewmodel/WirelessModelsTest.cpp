// The wireless set-up's two models over the real registry, USB device
// manager and configuration managers: a wireless camera plugged in through
// the device-control bed answers the Wi-Fi scan and connect requests over
// HID, a second attached camera is unknown to the registry, a plain camera
// sits beside them, and a camera verified over the network-device emulator
// on loopback. The computer's Wi-Fi enters through the signal bus, as the
// operating system's answers do.

#include "DeviceListVMSupport.h"
#include "WirelessCameraSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/model/device/netDevice/NetworkManage.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/view_model/WirelessDevice/WirelessDeviceModel.h"
#include "app/code/view_model/WirelessDevice/WirelessNetworkModel.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/DeviceControlBed.h"
#include "support/FreshRegistry.h"

#include <QAbstractItemModelTester>
#include <QThreadPool>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

using namespace device_list_test;
using namespace wireless_test;
using tavro::test::DeviceControlBed;
using tavro::test::HidBytes;

namespace {

// Reads each row's SSID through the model's own data role, in row order.
QStringList ssidsOf(const WirelessNetworkModel &model)
{
    QStringList ssids;
    for (int row = 0; row < model.rowCount(); ++row)
        ssids.append(model.data(model.index(row), WirelessNetworkModel::SsidRole).toString());
    return ssids;
}

QStringList keysOf(const WirelessDeviceModel &model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.data(model.index(row), WirelessDeviceModel::KeyRole).toString());
    return keys;
}

VideoDeviceInfo listedCopy(WirelessDeviceModel &model, const QString &key)
{
    // getDevice returns an invalid QVariant for an unlisted key, and the conversion then yields a
    // default-built VideoDeviceInfo.
    return model.getDevice(key).value<VideoDeviceInfo>();
}

// configuringSsid is the network the camera was asked to join. Each tuple stores one network:
// name, saved flag, encrypted flag and pass phrase.
ConfiguringNetInfo configuring(const QString &ssid, const QList<std::tuple<QString, bool, bool, QString>> &entries)
{
    ConfiguringNetInfo info;
    info.configuringSsid = ssid;
    for (const auto &[name, isSaved, isEncrypted, psk] : entries)
        info.setNetInfoConfig(name, isSaved, isEncrypted, psk);
    return info;
}

// A wireless camera the registry lists without a USB link.
void addWirelessRecord(const QString &key, ConnectedType type, const QString &productName = {})
{
    // The name, product and picture are built from the key so tests can predict the cards. The
    // camera is never plugged into the bed, so it has no USB link.
    VideoDeviceInfo device;
    device.setDeviceKey(key);
    device.setDeviceType(DeviceType(kWireless));
    device.setDeviceName("name of " + key);
    device.setProductName(productName.isEmpty() ? "product of " + key : productName);
    device.setDeviceImgUrl("qrc:/picture/" + key);
    device.setConnectedType(type);
    device.setConnectedSta(ConnectedSta::Init);
    registry().addVideoDevice(device);
}

// What the device model told the device page, in order.
class PageEvents
{
public:
    // Every connection uses context_ as its receiver, so the connections end when this recorder is
    // destroyed and never write to a dead list.
    explicit PageEvents(WirelessDeviceModel &model)
    {
        QObject::connect(&model, &WirelessDeviceModel::sigConnectedResult, &context_,
                         [this](QString key, bool ok, QString ssid, QString psk, bool encrypted, QString reason) {
                             // A failed, encrypted result for W on Cafe reads "result W 0 Cafe
                             // cafe-pass 1"; a non-empty reason is appended in parentheses.
                             list.append(QStringLiteral("result %1 %2 %3 %4 %5")
                                             .arg(key)
                                             .arg(int(ok))
                                             .arg(ssid, psk)
                                             .arg(int(encrypted))
                                         + (reason.isEmpty() ? QString() : " (" + reason + ")"));
                         });
        QObject::connect(&model, &WirelessDeviceModel::sigShowConfigWifiDlg, &context_,
                         [this](QString key, QString name, QString picture) {
                             list.append(QStringLiteral("config %1 [%2] [%3]").arg(key, name, picture));
                         });
        QObject::connect(&model, &WirelessDeviceModel::sigShowWirelessReconnectFailedToast, &context_,
                         [this] { list.append(QStringLiteral("toast")); });
    }

    QStringList list;

private:
    QObject context_;
};

// The connecting or disconnecting state as its two signals told it, in
// order.
class StateEvents
{
public:
    // Takes pointers to member signals so one recorder serves both the connecting and the
    // disconnecting pair.
    StateEvents(WirelessDeviceModel &model, void (WirelessDeviceModel::*loading)(bool),
                void (WirelessDeviceModel::*key)(QString))
    {
        QObject::connect(&model, loading, &context_,
                         [this](bool on) { list.append(QStringLiteral("loading %1").arg(int(on))); });
        QObject::connect(&model, key, &context_, [this](QString value) { list.append("key " + value); });
    }

    QStringList list;

private:
    QObject context_;
};

class WirelessTest : public tavro::test::NetDeviceFixture
{
protected:
    void SetUp() override
    {
        // Plugged in before the network fixture starts: the bed's fakes come
        // before the USB device manager and outlive it. The unknown camera
        // is plugged first, so that the USB list names it before the others.
        tavro::test::resetRegistryIfStarted();
        stranger = DeviceControlBed::instance().add(kWireless, "X", false);
        // Added together; at(0) is W and at(1) is P, in the order given.
        const std::vector<DeviceControlBed::Camera> cameras =
            DeviceControlBed::instance().add({{kWireless, "W"}, {kPlain, "P"}});
        wireless = cameras.at(0);
        plain = cameras.at(1);
        NetDeviceFixture::SetUp();
        registry();
        // Made at start-up, before the models: it keeps the computer's Wi-Fi
        // name from the signal bus.
        NetworkManage::getInstance();
        // Ends any scan in progress and delivers queued events, so each test starts with the
        // registry settled.
        manager->endScanNetDevice();
        tick();
        tavro::test::drainEvents();
    }

    // The next test plugs the same cameras in again: new ones, with their
    // own HID interfaces; the computer is back on no Wi-Fi.
    void TearDown() override
    {
        // NetworkManage is a singleton that outlives the fixture, so its host state is reset by
        // hand.
        NetworkManage::getInstance()->setHostWifiName(QString());
        NetworkManage::getInstance()->setIsComputerUseWifi(false);
        NetDeviceFixture::TearDown();
        DeviceControlBed::instance().unplugAll();
    }

    // Both helpers act on the wireless camera W only.
    bool requested(const HidBytes &head) const { return wireless_test::requested(wireless, head); }
    void answerScan(const std::vector<HidBytes> &entries) { wireless_test::answerScan(wireless, entries, kWaitMs); }

    DeviceControlBed::Camera stranger;
    DeviceControlBed::Camera wireless;
    DeviceControlBed::Camera plain;
    tavro::test::LogCapture log;
};

// Five replies give four rows. The second "Home" is dropped. "home" and "Home " are kept, since
// SSIDs are compared exactly, including case and a trailing space.
TEST_F(WirelessTest, ScannedNetworksAreListedOncePerSsidInArrivalOrder)
{
    WirelessNetworkModel networks;
    WirelessDeviceModel devices;
    QAbstractItemModelTester tester(&networks, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy counted(&networks, &WirelessNetworkModel::countChanged);

    devices.scanWifi(wireless.key);
    answerScan({scanEntry(0xC4, true, "Home"), scanEntry(0x10, false, "Home"), scanEntry(0xB0, true, "home"),
                scanEntry(0xB0, true, "Home "), scanEntry(0xA0, false, "Cafe")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ssidsOf(networks).contains("Cafe"); }, kWaitMs));
    EXPECT_EQ(ssidsOf(networks), (QStringList{"Home", "home", "Home ", "Cafe"}));
    EXPECT_EQ(networks.count(), 4);
    // One count signal for each row inserted.
    EXPECT_EQ(counted.size(), 4);
    const QModelIndex home = networks.index(0);
    // The duplicate's strength of 0x10 and its unencrypted flag are ignored.
    EXPECT_EQ(networks.data(home, WirelessNetworkModel::SignalStrengthRole).toInt(), 0xC4) << "the first reply holds";
    EXPECT_TRUE(networks.data(home, WirelessNetworkModel::IsEncryptedRole).toBool());
    for (int row = 0; row < networks.count(); ++row) {
        const QVariant address = networks.data(networks.index(row), WirelessNetworkModel::MacAddressRole);
        // The MAC role is valid but empty, even though every reply carries a BSSID.
        EXPECT_TRUE(address.isValid() && address.toString().isEmpty()) << row;
        EXPECT_FALSE(networks.data(networks.index(row), WirelessNetworkModel::IsConnectedRole).toBool());
    }

    // A second scan without clearing adds only what is new, at the end.
    devices.scanWifi(wireless.key);
    // Cafe is already listed, so only Park is appended, giving five rows.
    answerScan({scanEntry(0xA0, false, "Cafe"), scanEntry(0x90, true, "Park")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return networks.count() == 5; }, kWaitMs));
    EXPECT_EQ(ssidsOf(networks), (QStringList{"Home", "home", "Home ", "Cafe", "Park"}));

    EXPECT_EQ(networks.roleNames().value(WirelessNetworkModel::IsEncryptedRole), "isEncrypted");
    // Five roles are defined; the role past them and the row past the end both return invalid
    // values.
    EXPECT_EQ(networks.roleNames().size(), 5);
    EXPECT_FALSE(networks.data(home, Qt::UserRole + 6).isValid());
    EXPECT_FALSE(networks.data(networks.index(networks.count()), WirelessNetworkModel::SsidRole).isValid());

    // Clearing signals the count, also when there is nothing to clear.
    for (int round = 0; round < 2; ++round) {
        counted.clear();
        networks.clearAllNetWork();
        EXPECT_EQ(networks.count(), 0);
        EXPECT_EQ(counted.size(), 1) << round;
    }
}

TEST_F(WirelessTest, TheHostStateFollowsTheComputersNetwork)
{
    struct Case
    {
        const char *what;
        // physical is the answer of the physical-interface test; hasNetwork and onWifi are the
        // states the model should derive.
        bool physical;
        QString ssid;
        bool hasNetwork;
        bool onWifi;
    };
    const Case cases[] = {
        {"wired only", true, "", true, false},
        {"Wi-Fi only", false, "HomeNet", true, true},
        {"no network", false, "", false, false},
    };
    NetworkManage *host = NetworkManage::getInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WirelessNetworkModel model;
        int physicalTests = 0;
        // Counts the calls, so a repeated report can be shown not to test the interfaces again.
        model.setPhysicalNetworkTest([&] {
            ++physicalTests;
            return c.physical;
        });
        // The encryption report re-evaluates the host state too.
        reportHostWifi(c.ssid);
        emit VXGlobalSignalSlot::getInstance()->wifiEncryptReady(false);
        EXPECT_EQ(model.hostWifiName(), c.ssid);
        EXPECT_EQ(model.hasNetwork(), c.hasNetwork);
        EXPECT_EQ(model.isComputerUseWifi(), c.onWifi);
        EXPECT_FALSE(model.isComputerWifiEncrypt());
        // Two values are mirrored; whether there is a network is not.
        EXPECT_EQ(host->isComputerUseWifi(), c.onWifi);
        EXPECT_FALSE(host->isComputerWifiEncrypt());
        EXPECT_FALSE(host->isHasNetwork());

        // The same answers again do nothing.
        const int tests = physicalTests;
        log.clear();
        QSignalSpy name(&model, &WirelessNetworkModel::hostWifiNameChanged);
        QSignalSpy encrypt(&model, &WirelessNetworkModel::computerWifiEncryptChanged);
        QSignalSpy type(&model, &WirelessNetworkModel::computerWifiTypeChanged);
        QSignalSpy network(&model, &WirelessNetworkModel::hasNetworkChanged);
        reportHostWifi(c.ssid);
        emit VXGlobalSignalSlot::getInstance()->wifiEncryptReady(false);
        EXPECT_EQ(physicalTests, tests);
        EXPECT_EQ(name.size() + encrypt.size() + type.size() + network.size(), 0);
        EXPECT_EQ(log.count(QtInfoMsg, "isWiredConnected:"), 0);

        // A change of encryption reaches NetworkManage. The empty name then resets the host for
        // the next case.
        emit VXGlobalSignalSlot::getInstance()->wifiEncryptReady(true);
        EXPECT_TRUE(host->isComputerWifiEncrypt());
        reportHostWifi(QString());
    }

    // Reachability: the system's answer when it has one, else the
    // interfaces.
    struct Reach
    {
        std::optional<bool> system;
        bool physical;
        bool reachable;
    };
    // With no system answer the interfaces decide. Otherwise the system's answer wins, even
    // against the interfaces, as in the last two rows.
    const Reach reaches[] = {
        {std::nullopt, true, true}, {std::nullopt, false, false}, {true, false, true}, {false, true, false}};
    WirelessNetworkModel model;
    for (std::size_t i = 0; i < std::size(reaches); ++i) {
        const Reach &r = reaches[i];
        model.setReachabilitySource([&] { return r.system; });
        model.setPhysicalNetworkTest([&] { return r.physical; });
        EXPECT_EQ(model.isNetworkReachable(), r.reachable) << "case " << i;
    }

    // Asking for the host state starts the background look-ups.
    int lookups = 0;
    // Replaces the look-up with a counter and restores it afterwards, so later tests use the
    // normal look-up.
    deviceControlHooks().asyncGetWifiName = [&] { ++lookups; };
    model.getHostNetwork();
    deviceControlHooks().asyncGetWifiName = nullptr;
    EXPECT_EQ(lookups, 1);
}

TEST_F(WirelessTest, ConnectResultsEndTheConnectingStateAndAskForWhatFollows)
{
    WirelessDeviceModel model;
    PageEvents page(model);
    // HomeNet is the SSID used when a result's camera has nothing to configure.
    reportHostWifi("HomeNet");
    const VideoDeviceInfo camera = *registry().getVideoDeviceByKey(wireless.key);
    const QString known = wireless.key;
    const QString shown = QStringLiteral("[%1] [%2]").arg(camera.getDeviceName(), camera.getDeviceImgUrl());

    struct Case
    {
        QString key;
        bool ok;
        int type;
        QString expected;
    };
    // The known camera was asked to join Cafe, stored as saved and unencrypted with its pass
    // phrase.
    registry().updateDeviceConfiguringNetInfo(known, configuring("Cafe", {{"Cafe", true, false, "cafe-pass"}}));
    // Traced from the rows: type 6 reports nothing; type 8 opens the set-up dialog, with an empty
    // name and picture for an unknown key; type 10 shows the toast. Every other type emits a
    // result. For the known camera it carries Cafe, cafe-pass and encrypted 0, and type 5 adds the
    // reason noLocalNetwork. An unknown key gets the host's HomeNet, no pass phrase and encrypted
    // 1.
    const Case cases[] = {
        {known, false, 6, ""},
        {"Nobody", false, 6, ""},
        {known, false, 8, "config " + known + " " + shown},
        {"Nobody", false, 8, "config Nobody [] []"},
        {known, false, 10, "toast"},
        {"Nobody", false, 10, "toast"},
        {known, true, 0, "result " + known + " 1 Cafe cafe-pass 0"},
        {known, false, 4, "result " + known + " 0 Cafe cafe-pass 0"},
        {known, false, 3, "result " + known + " 0 Cafe cafe-pass 0"},
        {known, false, 5, "result " + known + " 0 Cafe cafe-pass 0 (noLocalNetwork)"},
        {"Nobody", false, 4, "result Nobody 0 HomeNet  1"},
        {"Nobody", true, 0, "result Nobody 1 HomeNet  1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.key).arg(c.type).toStdString());
        // Another camera's set-up as QML starts it: every result ends it.
        model.setIsWirelessConnDlgLoading(true);
        model.setCurrentConnectingDeviceKey("Other");
        page.list.clear();
        emit registry().sigConnectedWifiResult(c.key, c.ok, ConnWifiResultType(c.type));
        EXPECT_FALSE(model.isWirelessConnDlgLoading());
        EXPECT_TRUE(model.currentConnectingDeviceKey().isEmpty());
        EXPECT_EQ(page.list, c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
    }

    // The network the camera was asked to join, or else the computer's;
    // without a stored entry no pass phrase, and taken as encrypted.
    struct Network
    {
        ConfiguringNetInfo info;
        QString expected;
    };
    // Park has no stored entry, so the pass phrase is empty and encrypted is taken as 1. An empty
    // SSID falls back to HomeNet and uses its entry, whose pass phrase is used even though the
    // entry is not saved. Nothing stored gives HomeNet, an empty pass phrase and encrypted 1.
    const Network networks[] = {
        {configuring("Park", {{"Cafe", true, false, "cafe-pass"}}), "result " + known + " 0 Park  1"},
        {configuring("", {{"HomeNet", false, true, "home-pass"}}), "result " + known + " 0 HomeNet home-pass 1"},
        {configuring("", {}), "result " + known + " 0 HomeNet  1"},
    };
    for (const Network &n : networks) {
        registry().updateDeviceConfiguringNetInfo(known, n.info);
        page.list.clear();
        emit registry().sigConnectedWifiResult(known, false, ConnWifiResultType(4));
        EXPECT_EQ(page.list, QStringList{n.expected});
    }
}

TEST_F(WirelessTest, APassPhraseReachesTheCameraAndTheRetryButNoLog)
{
    WirelessDeviceModel model;
    PageEvents page(model);
    StateEvents state(model, &WirelessDeviceModel::isWirelessConnDlgLoadingChanged,
                      &WirelessDeviceModel::currentConnectingDeviceKeyChanged);
    const QString passphrase = QStringLiteral("s3cret-Phrase!");

    // A camera the registry does not know: the manager answers at once,
    // after the state was entered.
    model.connectedNetwork("Nobody", "Cafe", "", passphrase, true, false);
    EXPECT_EQ(state.list, (QStringList{"loading 1", "key Nobody", "loading 0", "key "}));
    EXPECT_TRUE(page.list.isEmpty());

    // The camera takes the credentials over USB and refuses them.
    state.list.clear();
    model.connectedNetwork(wireless.key, "Cafe", "", passphrase, true, false);
    EXPECT_EQ(state.list, (QStringList{"loading 1", "key " + wireless.key}));
    // The connect request reaches the camera over HID, and the registry marks the camera as in
    // wireless set-up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested(kConnectHead); }, kWaitMs));
    EXPECT_TRUE(registry().getVideoDeviceByKey(wireless.key)->getIsInConfigWireless());
    // The camera's refusal becomes a failed result that carries the pass phrase back to the page
    // for a retry.
    wireless.hid->pushMessage(kConnectHead, {3});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.list.isEmpty(); }, kWaitMs));
    EXPECT_EQ(page.list, QStringList{"result " + wireless.key + " 0 Cafe " + passphrase + " 1"});
    EXPECT_FALSE(model.isWirelessConnDlgLoading());

    // A request the manager cannot send gets no answer: the set-up fails
    // at once, without the registry's mark, and says why.
    addWirelessRecord("OffUsb", ConnectedType::WIFI_CONNECTED);
    // A 33-character SSID and a 65-character pass phrase are both refused as too long.
    const QString longName(33, 'n');
    const QString longPassphrase(65, 'p');
    const struct
    {
        QString key, ssid, psk, reason;
    } unsent[] = {
        {wireless.key, longName, passphrase, "tooLong"},
        {wireless.key, "Cafe", longPassphrase, "tooLong"},
        {"OffUsb", "Cafe", passphrase, "notOnUsb"},
    };
    for (const auto &u : unsent) {
        SCOPED_TRACE(u.reason.toStdString() + " " + u.key.toStdString());
        page.list.clear();
        model.connectedNetwork(u.key, u.ssid, "", u.psk, true, false);
        EXPECT_FALSE(model.isWirelessConnDlgLoading());
        EXPECT_TRUE(model.currentConnectingDeviceKey().isEmpty());
        EXPECT_FALSE(registry().getVideoDeviceByKey(u.key)->getIsInConfigWireless());
        EXPECT_EQ(page.list,
                  QStringList{"result " + u.key + " 0 " + u.ssid + " " + u.psk + " 1 (" + u.reason + ")"});
    }

    // A set-up under way waits for the user to cancel it. The cancel clears
    // the registry's mark, and a late answer is still handled.
    page.list.clear();
    // Nothing answers this request, so loading stays on and the key stays set until the cancel.
    model.connectedNetwork(wireless.key, "Cafe", "", passphrase, true, false);
    EXPECT_TRUE(model.isWirelessConnDlgLoading());
    EXPECT_EQ(model.currentConnectingDeviceKey(), wireless.key);
    EXPECT_TRUE(registry().getVideoDeviceByKey(wireless.key)->getIsInConfigWireless());
    model.cancelConnectWireless(wireless.key);
    EXPECT_FALSE(model.isWirelessConnDlgLoading());
    EXPECT_TRUE(model.currentConnectingDeviceKey().isEmpty());
    EXPECT_FALSE(registry().getVideoDeviceByKey(wireless.key)->getIsInConfigWireless());
    // An answer that arrives after the cancel still produces a failed result.
    wireless.hid->pushMessage(kConnectHead, {7});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.list.isEmpty(); }, kWaitMs));
    EXPECT_TRUE(page.list.constFirst().startsWith("result " + wireless.key + " 0 "))
        << page.list.join('\n').toStdString();

    // The key and SSID are logged, but no log entry contains the pass phrase.
    EXPECT_GE(log.count(QtInfoMsg, "connectedNetwork.deviceKey:" + wireless.key + " | ssid:Cafe"), 1);
    for (const auto &entry : log.entries())
        EXPECT_FALSE(entry.text.contains(passphrase)) << entry.text.toStdString();
}

TEST_F(WirelessTest, ConnectingWithoutAPassPhraseStartsOnlyWhatCanStart)
{
    WirelessDeviceModel model;
    PageEvents page(model);
    StateEvents state(model, &WirelessDeviceModel::isWirelessConnDlgLoadingChanged,
                      &WirelessDeviceModel::currentConnectingDeviceKeyChanged);
    QSignalSpy results(&registry(), &VideoDeviceManage::sigConnectedWifiResult);
    NetworkManage *host = NetworkManage::getInstance();

    // A camera verified over the network switches at once.
    addWirelessRecord("E", ConnectedType::USB_CONNECTED, emulator.discoveryValues().deviceName);
    ASSERT_TRUE(connectVerified(emulator));
    model.connectedNetworkWithoutPwd("E");
    EXPECT_EQ(state.list, (QStringList{"loading 1", "key E", "loading 0", "key "}));
    EXPECT_EQ(page.list, QStringList{"result E 1   1"});

    // Nothing stored for the camera and the computer on no Wi-Fi: nothing
    // starts, and a state QML set itself stays.
    model.setIsWirelessConnDlgLoading(true);
    model.setCurrentConnectingDeviceKey(wireless.key);
    state.list.clear();
    results.clear();
    page.list.clear();
    model.connectedNetworkWithoutPwd(wireless.key);
    EXPECT_TRUE(state.list.isEmpty());
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(page.list.isEmpty());
    EXPECT_EQ(log.count(QtInfoMsg, "connectedNetworkWithoutPwd.validation failed, cannot start connecting"), 1);
    model.cancelConnectWireless(wireless.key);

    // The computer's Wi-Fi is stored for a camera that is not plugged in:
    // the credentials cannot be sent, which is reported as a failed
    // connection at once with its reason, and the state returns to idle.
    host->setHostWifiName("HomeNet");
    host->setIsComputerUseWifi(true);
    addWirelessRecord("R", ConnectedType::WIFI_CONNECTED);
    registry().updateDeviceConfiguringNetInfo("R", configuring("", {{"HomeNet", true, true, "home-pass"}}));
    state.list.clear();
    results.clear();
    model.connectedNetworkWithoutPwd("R");
    EXPECT_EQ(state.list, (QStringList{"loading 1", "key R", "loading 0", "key "}));
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.at(0).at(1).toBool());
    EXPECT_EQ(results.at(0).at(2).value<ConnWifiResultType>(), ConnWifiResultType::NotOnUsb);
}

TEST_F(WirelessTest, TheDisconnectingStateFollowsItsOwnCamera)
{
    WirelessDeviceModel model;
    StateEvents state(model, &WirelessDeviceModel::isWirelessDisconnDlgLoadingChanged,
                      &WirelessDeviceModel::currentDisconnectingDeviceKeyChanged);
    NetConfigManage *net = NetConfigManage::getInstance();

    // The key is announced before loading. Starting B replaces A as the current key.
    net->startDisconnecting("A");
    EXPECT_EQ(state.list, (QStringList{"key A", "loading 1"}));
    net->startDisconnecting("B");
    state.list.clear();
    // A's finish is ignored, because the dialog now belongs to B.
    net->finishDisconnect("A");
    EXPECT_TRUE(state.list.isEmpty()) << "another camera's finish leaves the dialog open";
    EXPECT_EQ(model.currentDisconnectingDeviceKey(), "B");
    // The cancel turns loading off first, then clears the key.
    model.cancelDisconnect("B");
    EXPECT_EQ(state.list, (QStringList{"loading 0", "key "}));
}

TEST_F(WirelessTest, TheGroupHoldsTheWirelessCamerasOnUsb)
{
    WirelessDeviceModel model;
    // Listed, but not on USB.
    addWirelessRecord("R", ConnectedType::WIFI_CONNECTED);
    // R is announced to the model but has no USB link, so it never joins the group.
    emit registry().wirelessDeviceAdded(*registry().getVideoDeviceByKey("R"));
    registry().updateDeviceBatteryLevel(wireless.key, 64);
    registry().updateDeviceIsCharging(wireless.key, true);

    struct Case
    {
        const char *what;
        QString hostSsid;
        bool saved;
        bool configured;
    };
    // computerWiFiIsConfigured is true only when the host has an SSID and the camera holds a saved
    // entry with that same name.
    const Case cases[] = {
        {"no host Wi-Fi", "", true, false},
        {"a saved entry for the host's Wi-Fi", "HomeNet", true, true},
        {"an unsaved entry", "HomeNet", false, false},
        {"an entry for another network", "Cafe", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reportHostWifi(c.hostSsid);
        registry().updateDeviceConfiguringNetInfo(wireless.key,
                                                  configuring("", {{"HomeNet", c.saved, true, "home-pass"}}));
        const QVariantList group = model.property("deviceGroupData").toList();
        // The stranger is not in the registry and P is not a wireless type, so W is the only
        // entry.
        ASSERT_EQ(group.size(), 1) << "the unknown camera before it hides nothing, the plain one is left out";
        const QVariantMap entry = group.at(0).toMap();
        EXPECT_EQ(entry.value("key").toString(), wireless.key);
        EXPECT_EQ(entry.value("computerWiFiIsConfigured").toBool(), c.configured);
    }
    const QVariantMap entry = model.getDeviceGroupData().at(0).toMap();
    const VideoDeviceInfo camera = *registry().getVideoDeviceByKey(wireless.key);
    EXPECT_EQ(entry.value("type").toUInt(), uint(kWireless));
    EXPECT_EQ(entry.value("name").toString(), camera.getDeviceName());
    EXPECT_EQ(entry.value("productName").toString(), camera.getProductName());
    EXPECT_EQ(entry.value("batteryLevel").toInt(), 64);
    EXPECT_TRUE(entry.value("batteryReported").toBool());
    EXPECT_TRUE(entry.value("isCharging").toBool());
    // Twelve fields per entry; a change of this count means the QML side must change with it.
    EXPECT_EQ(entry.keys().size(), 12);
}

TEST_F(WirelessTest, TheListFollowsTheRegistry)
{
    WirelessDeviceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // R is not added yet, and the stranger is not in the registry.
    EXPECT_EQ(keysOf(model), QStringList{wireless.key}) << "the registry's wireless cameras seed the list";
    QSignalSpy changed(&model, &WirelessDeviceModel::deviceListChanged);
    QSignalSpy counted(&model, &WirelessDeviceModel::deviceCountChanged);

    // One camera announced twice is listed twice; removal takes the first.
    addWirelessRecord("R", ConnectedType::WIFI_CONNECTED);
    VideoDeviceInfo first = *registry().getVideoDeviceByKey("R");
    VideoDeviceInfo second = first;
    first.setBatteryLevel(10);
    second.setBatteryLevel(20);
    // Announcements are not merged by key. Removal takes the first copy, battery 10, and leaves
    // the one with battery 20 in row 1.
    emit registry().wirelessDeviceAdded(first);
    emit registry().wirelessDeviceAdded(second);
    EXPECT_EQ(keysOf(model), (QStringList{wireless.key, "R", "R"}));
    EXPECT_EQ(model.deviceCount(), 3);
    model.removeDevice("R");
    EXPECT_EQ(keysOf(model), (QStringList{wireless.key, "R"}));
    EXPECT_EQ(model.data(model.index(1), WirelessDeviceModel::BatteryLevelRole).toInt(), 20);
    // Three count and list signals: two additions and one removal.
    EXPECT_EQ(counted.size(), 3);
    EXPECT_EQ(changed.size(), 3);

    // Updates of a listed camera reach its copy; other keys change nothing.
    struct Update
    {
        const char *what;
        std::function<void(const QString &key)> send;
        std::function<bool(const VideoDeviceInfo &)> applied;
    };
    // Each update is first sent for an unknown key, which must change nothing, then for R. Only
    // R's copy is expected to change, and one list signal fires.
    const Update updates[] = {
        {"battery", [](const QString &k) { emit registry().sigDeviceBatteryLevelChanged(k, 42); },
         [](const VideoDeviceInfo &d) { return d.getBatteryLevel() == 42; }},
        {"charging", [](const QString &k) { emit registry().sigDeviceIsChargingChanged(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsCharging(); }},
        {"in use", [](const QString &k) { emit registry().sigDeviceIsUsedChanged(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsUsed(); }},
        {"same network", [](const QString &k) { emit registry().sigDeviceIsSameNetAsComputerChanged(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsSameNetAsComputer(); }},
        {"configuring",
         [](const QString &k) {
             emit registry().sigDeviceConfiguringNetInfoChanged(k, configuring("Cafe", {{"Cafe", true, true, "p"}}));
         },
         [](const VideoDeviceInfo &d) { return d.getConfiguringNetInfo().netInfoMap.contains("Cafe"); }},
    };
    for (const Update &u : updates) {
        SCOPED_TRACE(u.what);
        changed.clear();
        u.send("Nobody");
        EXPECT_TRUE(changed.isEmpty());
        u.send("R");
        EXPECT_EQ(changed.size(), 1);
        EXPECT_TRUE(u.applied(listedCopy(model, "R")));
        EXPECT_FALSE(u.applied(listedCopy(model, wireless.key)));
    }
    // An unlisted key is invalid, and removing it is a no-op, so the count stays 2.
    EXPECT_FALSE(model.getDevice("Nobody").isValid());
    model.removeDevice("Nobody");
    EXPECT_EQ(model.deviceCount(), 2);

    // A reset of the set-up information empties every camera's networks.
    emit registry().sigDeviceConfiguringNetInfoChanged(wireless.key, configuring("", {{"Cafe", true, true, "p"}}));
    changed.clear();
    // A reset with an empty key clears the stored networks of every listed camera and emits one
    // change.
    emit registry().sigDeviceConfiguringNetInfoReseted(QString());
    EXPECT_EQ(changed.size(), 1);
    for (const QString &key : keysOf(model))
        EXPECT_TRUE(listedCopy(model, key).getConfiguringNetInfo().netInfoMap.isEmpty()) << key.toStdString();

    // Unplugging removes the camera; the cameras connected over Wi-Fi this
    // run replace the list.
    emit registry().wirelessDeviceRemoved(wireless.key);
    EXPECT_EQ(keysOf(model), QStringList{"R"});
    // Records W as connected over Wi-Fi this run. loadFromManage then replaces the list with those
    // cameras, dropping R, and counts once.
    registry().connectedWithWirelessResult(true, wireless.key, true, 7, false, ConnWifiResultType::Success);
    counted.clear();
    model.loadFromManage();
    EXPECT_EQ(keysOf(model), QStringList{wireless.key});
    EXPECT_EQ(counted.size(), 1);
    model.clearAllDevices();
    EXPECT_EQ(model.deviceCount(), 0);
}

TEST_F(WirelessTest, ANewComputerWifiRefreshesEveryListedCamera)
{
    WirelessDeviceModel model;
    addWirelessRecord("R", ConnectedType::WIFI_CONNECTED);
    emit registry().wirelessDeviceAdded(*registry().getVideoDeviceByKey("R"));
    const QStringList keys{wireless.key, "R"};
    ASSERT_EQ(keysOf(model), keys);
    QSignalSpy hostName(&model, &WirelessDeviceModel::hostWifiNameChanged);
    const QString history = QStringLiteral("Running sendGetSsidHistory in background thread, deviceKey: ");

    // HomeNet, HomeNet, Cafe: new, repeated, new. The host name changes twice.
    for (const QString ssid : {"HomeNet", "HomeNet", "Cafe"}) {
        SCOPED_TRACE(ssid.toStdString());
        const bool isNew = ssid != model.hostWifiName();
        // Neither camera reports a Wi-Fi of its own, so a refresh finds them
        // off the computer's network; the model's copies follow.
        for (const QString &key : keys)
            registry().updateDeviceIsSameNetAsComputer(key, true);
        // Waits for earlier background queries so their logs do not land after the clear.
        ASSERT_TRUE(blockingTaskPool().waitForDone(kWaitMs));
        log.clear();
        reportHostWifi(ssid);
        EXPECT_EQ(model.hostWifiName(), ssid);
        for (const QString &key : keys) {
            // A new SSID resets same-network to false for both cameras, in the registry and in the
            // model's copies; a repeat leaves it true.
            EXPECT_EQ(registry().getVideoDeviceByKey(key)->getIsSameNetAsComputer(), !isNew) << key.toStdString();
            EXPECT_EQ(listedCopy(model, key).getIsSameNetAsComputer(), !isNew) << key.toStdString();
        }
        // The history queries run on the thread pool.
        ASSERT_TRUE(blockingTaskPool().waitForDone(kWaitMs));
        for (const QString &key : keys)
            EXPECT_EQ(log.count(QtInfoMsg, history + key + " , ssid: " + ssid), isNew ? 1 : 0) << key.toStdString();
        // A new SSID runs one history query per camera, two in all.
        EXPECT_EQ(log.count(QtInfoMsg, history), isNew ? 2 : 0);
    }
    EXPECT_EQ(hostName.size(), 2);
}

// No wireless camera on USB: nothing to set up, whatever is listed.
class PlainUsbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tavro::test::resetRegistryIfStarted();
        // Only a plain camera is on USB.
        DeviceControlBed::instance().add(kPlain, "P");
        registry();
    }

    void TearDown() override { DeviceControlBed::instance().unplugAll(); }
};

TEST_F(PlainUsbTest, NoGroupWithoutAWirelessCameraOnUsb)
{
    // R is listed from the registry, but with no wireless camera on USB the group stays empty.
    addWirelessRecord("R", ConnectedType::WIFI_CONNECTED);
    WirelessDeviceModel model;
    EXPECT_EQ(keysOf(model), QStringList{"R"});
    EXPECT_TRUE(model.getDeviceGroupData().isEmpty());
}

} // namespace
