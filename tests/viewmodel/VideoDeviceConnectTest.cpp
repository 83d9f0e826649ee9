// The camera list view model's connection actions: USB cameras plugged in
// through the device-control bed, a wireless camera answered by the device
// emulator on loopback, the registry, the USB device manager and the
// network managers all real.

#include "DeviceListVMSupport.h"

#include "app/code/model/device/NetConfigManage.h"
#include "app/code/view_model/device/VideoDeviceVM.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/DeviceControlBed.h"
#include "support/FreshRegistry.h"

#include <memory>

using namespace device_list_test;
using tavro::test::DeviceControlBed;

namespace {

constexpr std::uint16_t kWebcam = 0xE5;

class ConnectTest : public tavro::test::NetDeviceFixture
{
protected:
    void SetUp() override
    {
        // Plugged in before the network fixture starts, as the bed's fakes
        // must come before the USB device manager and outlive it.
        tavro::test::resetRegistryIfStarted();
        usb = DeviceControlBed::instance().add(kWebcam, "U1");
        NetDeviceFixture::SetUp();
        SupportDeviceConfig::initSupportDeviceConfig();
        registry();
        manager->endScanNetDevice();
        tick();
        tavro::test::drainEvents();
        wifiResults = std::make_unique<QSignalSpy>(&registry(), &VideoDeviceManage::sigConnectedWifiResult);
    }

    void TearDown() override
    {
        NetDeviceFixture::TearDown();
        DeviceControlBed::instance().unplugAll();
    }

    QString emulatedName() const { return emulator.discoveryValues().deviceName; }

    // The Wi-Fi connect results so far, as "key ok type".
    QStringList results() const
    {
        QStringList list;
        for (const QList<QVariant> &signal : *wifiResults)
            list.append(QStringLiteral("%1 %2 %3")
                            .arg(signal.at(0).toString())
                            .arg(int(signal.at(1).toBool()))
                            .arg(int(signal.at(2).value<ConnWifiResultType>())));
        return list;
    }

    // Lets the running scan find the emulated camera; null when it does not.
    std::shared_ptr<VXNetDevice> findDuringScan()
    {
        tick();
        EXPECT_TRUE(tavro::test::pumpUntil([&] { return listed(emulator) != nullptr; }));
        return listed(emulator);
    }

    // A reconnect of the emulated camera "N", waiting for the scan that has
    // found it to end.
    std::shared_ptr<VXNetDevice> reconnectTheEmulatedCamera(VideoDeviceVM &vm)
    {
        addCamera("N", ConnectedType::USER_DISCONNECTED, ConnectedSta::Init, emulatedName());
        vm.setRefreshGuardIntervalForTest(600000);
        vm.refreshConnect("N");
        return findDuringScan();
    }

    // Ends the running scan as the manager's tick does.
    void endScan()
    {
        QSignalSpy ended(manager, &NetDeviceManager::deviceScanEndSig);
        manager->endScanNetDevice();
        tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, kWaitMs));
        tavro::test::drainEvents();
    }

    DeviceControlBed::Camera usb;
    tavro::test::LogCapture log;
    std::unique_ptr<QSignalSpy> wifiResults;
};

TEST_F(ConnectTest, DisconnectBreaksTheLinkAndKeepsTheCard)
{
    addOnline("W", ConnectedType::WIFI_CONNECTED);
    VideoDeviceVM vm;
    QSignalSpy removed(UsbDeviceManager::getInstance(), &UsbDeviceManager::deviceRemovedManuallySig);
    QSignalSpy disconnecting(NetConfigManage::getInstance(), &NetConfigManage::sigStartDisconnecting);

    vm.disConnect(usb.key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !removed.isEmpty(); }, kWaitMs));
    EXPECT_EQ(removed.at(0).at(3).toUInt(), usb.index);

    vm.disConnect("W");
    EXPECT_EQ(typeOf("W"), ConnectedType::USER_DISCONNECTED);
    ASSERT_EQ(disconnecting.size(), 1);
    EXPECT_EQ(disconnecting.at(0).at(0).toString(), QStringLiteral("W"));

    vm.disConnect("Unknown");
    tavro::test::drainEvents();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(disconnecting.size(), 1);
    QStringList cards;
    for (const QJsonObject &card : vm.getDeviceGroupData())
        cards.append(card.value("buttonKey").toString());
    EXPECT_EQ(cards, (QStringList{"W", usb.key})) << "both cards stay, the USB one offline";
}

TEST_F(ConnectTest, TogglingSwitchesBetweenUsbAndWifi)
{
    registry().updateDeviceConnectedType(usb.key, ConnectedType::WIFI_CONNECTED, 0);
    addOnline("Unplugged", ConnectedType::WIFI_CONNECTED);
    addOnline("Unconfigured", ConnectedType::USB_CONNECTED);
    addCamera("Emulated", ConnectedType::USB_CONNECTED, ConnectedSta::Connected, emulatedName());
    VideoDeviceVM vm;
    QSignalSpy plugIn(&vm, &VideoDeviceVM::sigShowUsbNotConnectedDlg);

    // Wi-Fi to USB: with the cable in, the camera is a USB camera again.
    vm.toggleConnectedType(usb.key);
    EXPECT_EQ(typeOf(usb.key), ConnectedType::USB_CONNECTED);
    EXPECT_TRUE(plugIn.isEmpty());
    EXPECT_TRUE(wifiResults->isEmpty());
    // Without it the user is asked to plug it in.
    vm.toggleConnectedType("Unplugged");
    ASSERT_EQ(plugIn.size(), 1);
    EXPECT_EQ(plugIn.at(0).at(0).toString(), QStringLiteral("Unplugged"));
    EXPECT_EQ(typeOf("Unplugged"), ConnectedType::WIFI_CONNECTED);

    // USB to Wi-Fi without a network to use, and for a camera not listed.
    vm.toggleConnectedType("Unconfigured");
    vm.toggleConnectedType("Nobody");
    EXPECT_EQ(results(), (QStringList{"Unconfigured 0 8", "Nobody 0 6"}));
    EXPECT_EQ(typeOf("Unconfigured"), ConnectedType::USB_CONNECTED);

    // A camera whose network link is verified switches at once.
    const std::shared_ptr<VXNetDevice> net = connectVerified(emulator);
    ASSERT_TRUE(net);
    wifiResults->clear();
    vm.toggleConnectedType("Emulated");
    EXPECT_EQ(results(), (QStringList{"Emulated 1 0"}));
    EXPECT_EQ(typeOf("Emulated"), ConnectedType::WIFI_CONNECTED);
    EXPECT_EQ(registry().getVideoDeviceByKey("Emulated")->getDeviceIndex(), int(net->index));
}

TEST_F(ConnectTest, ReconnectWaitsForTheScanOrItsGuard)
{
    addCamera("R", ConnectedType::USER_DISCONNECTED, ConnectedSta::Init);
    addCamera("S", ConnectedType::USER_DISCONNECTED, ConnectedSta::Init);
    addCamera("N", ConnectedType::USER_DISCONNECTED, ConnectedSta::Init, emulatedName());
    VideoDeviceVM vm;
    vm.setRefreshGuardIntervalForTest(600000);

    // No usable network on the computer.
    NetDiscoveryConfig offline = tavro::test::loopbackDiscovery(discoveryPort);
    offline.isLocalNetOk = [] { return false; };
    manager->setDiscoveryConfig(offline);
    vm.refreshConnect("R");
    EXPECT_EQ(results(), (QStringList{"R 0 5"}));
    manager->setDiscoveryConfig(tavro::test::loopbackDiscovery(discoveryPort));
    wifiResults->clear();

    // A second click on the same camera is ignored; another camera takes
    // the wait over.
    vm.refreshConnect("R");
    vm.refreshConnect("R");
    EXPECT_EQ(log.count(QtInfoMsg, "scanThenConnect.already waiting, ignore duplicated click. deviceKey: R"), 1);
    vm.refreshConnect("S");
    EXPECT_EQ(log.count(QtInfoMsg, "scanThenConnect.waiting for scan end"), 2);

    // The scan finds the emulated camera meanwhile; it has a network device
    // now, so its reconnect goes straight on and leaves the wait alone.
    ASSERT_TRUE(findDuringScan());
    vm.refreshConnect("N");
    EXPECT_EQ(results(), (QStringList{"N 0 8"}));

    // The scan ends without the waited-for camera; only the first end counts.
    endScan();
    EXPECT_EQ(results(), (QStringList{"N 0 8", "S 0 10"}));
    emit manager->deviceScanEndSig(0, false);
    tavro::test::drainEvents();
    EXPECT_EQ(results().size(), 2);

    // A scan that never ends: the guard gives up on an offline camera.
    vm.setRefreshGuardIntervalForTest(50);
    vm.refreshConnect("R");
    ASSERT_TRUE(QTest::qWaitFor([&] { return results().size() == 3; }, kWaitMs));
    EXPECT_EQ(results().constLast(), QStringLiteral("R 0 10"));
    EXPECT_EQ(log.count(QtInfoMsg, "onRefreshGuardTimeout.refresh timed out, deviceKey: R"), 1);
}

TEST_F(ConnectTest, AnUnverifiedCameraLeavesTheDecisionToTheGuard)
{
    VideoDeviceVM vm;
    ASSERT_TRUE(reconnectTheEmulatedCamera(vm));
    endScan();
    EXPECT_EQ(log.count(QtInfoMsg, "onRefreshScanEnd.device found but tcp not verified yet, waiting. deviceKey: N"),
              1);
    EXPECT_TRUE(wifiResults->isEmpty());

    // Online before the guard ran out: nothing to report.
    registry().updateDeviceConnectedSta("N", ConnectedSta::Connected);
    ASSERT_TRUE(QMetaObject::invokeMethod(&vm, "onRefreshGuardTimeout"));
    EXPECT_EQ(log.count(QtInfoMsg, "onRefreshGuardTimeout.already connected, nothing to do. deviceKey: N"), 1);
    EXPECT_TRUE(wifiResults->isEmpty());
}

TEST_F(ConnectTest, ACameraVerifiedByTheScanIsSwitchedToWifi)
{
    VideoDeviceVM vm;
    const std::shared_ptr<VXNetDevice> net = reconnectTheEmulatedCamera(vm);
    ASSERT_TRUE(net);
    net->connectManually();
    ASSERT_TRUE(tavro::test::pumpUntil([&] { return net->getState() == 6; }));
    endScan();
    EXPECT_EQ(results(), (QStringList{"N 1 0"}));
    EXPECT_EQ(typeOf("N"), ConnectedType::WIFI_CONNECTED);
    // The wait is over: the guard finds nothing to do.
    ASSERT_TRUE(QMetaObject::invokeMethod(&vm, "onRefreshGuardTimeout"));
    EXPECT_EQ(results().size(), 1);
}

} // namespace
