#pragma once

// The registry's announcements handled for real: cameras plugged into the
// real USB device manager (after the registry exists, so that they arrive
// through its signals), and recording hooks for every subsystem the
// arrival, removal and Wi-Fi set-up reach.

#include "RegistryTestSupport.h"
#include "RegistryUsbBus.h"

#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/fake_hidapi/FakeHid.h"

#include <QSignalSpy>

#include <memory>
#include <string>

namespace registry_test {

// What the hooks answer about the computer and a running upgrade.
struct HostState
{
    bool upgrading = false;
    bool onWifi = false;
};

inline HostState &host()
{
    static HostState state;
    return state;
}

inline void installArrivalHooks()
{
    installRecordingHooks();
    DeviceRegistryHooks &hooks = deviceRegistryHooks();
    hooks.isUpgradeMode = [] { return host().upgrading; };
    hooks.failedUpgradeStaDuaringUpgrade = [] { calls().append(QStringLiteral("failedUpgrade")); };
    hooks.sendGetBatteryLevel = [](const QString &key) { calls().append("battery " + key); };
    hooks.sendGetChargeStatus = [](const QString &key) { calls().append("charge " + key); };
    hooks.sendGetSsidHistory = [](const QString &key, const QString &wifi) {
        calls().append("ssidHistory " + key + " " + wifi);
    };
    hooks.checkIsNeedUpdatedByDeviceKey = [](const QString &key) { calls().append("checkUpdate " + key); };
    hooks.isComputerUseWifi = [] { return host().onWifi; };
    hooks.hostWifiName = [] { return QStringLiteral("HomeNet"); };
    hooks.pollHostNetwork = [] { calls().append(QStringLiteral("pollHost")); };
    hooks.finishDisconnect = [](const QString &key) { calls().append("finishDisconnect " + key); };
    hooks.netSendGetStaNetInfo = [](const QString &key) { calls().append("linkStaInfo " + key); };
    hooks.controlSendGetStaNetInfo = [](const QString &key, ConnectedType type) {
        calls().append(QStringLiteral("controlStaInfo %1 %2").arg(key).arg(int(type)));
    };
}

// The recorded calls that name the key.
inline QStringList callsFor(const QString &key)
{
    QStringList found;
    for (const QString &call : calls()) {
        if (call.contains(key))
            found.append(call);
    }
    return found;
}

inline QString usbKey(std::uint16_t pid, const std::string &serial)
{
    return VideoDeviceManage::generateDeviceKey(kVendor, pid, QString::fromStdString(serial), 0);
}

class ArrivalTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        // Made before the USB device manager, so that it outlives it.
        bus();
        RegistryTest::SetUp();
        tavro::test::FakeHidBus::instance().reset();
        installArrivalHooks();
    }

    void TearDown() override
    {
        RegistryTest::TearDown();
        bus().unplugAll();
        host() = HostState();
    }

    // A camera whose HID interface is missing.
    void plugCameraWithoutHid(const std::string &port, std::uint16_t pid, const std::string &serial)
    {
        const int n = bus().next++;
        bus().ports.push_back(port);
        bus().tree.addCamera(port, kVendor, pid, serial, "Cam " + serial, {"video" + std::to_string(n)});
        bus().v4l2.addTypicalCamera(Bus::videoNode(n));
    }

    // Starts the USB device manager on what is plugged in and waits until
    // the registry has heard of `arrivals` cameras.
    void startUsb(int arrivals)
    {
        QSignalSpy added(&registry(), &VideoDeviceManage::sigUsbDeviceAdded);
        usb = UsbDeviceManager::getInstance();
        ASSERT_TRUE(usb->initialize(SupportDeviceConfig::getSupportDeviceList()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return added.size() >= arrivals; }, 20000)) << added.size();
    }

    std::uint32_t usbIndex(const QString &key)
    {
        for (const VXUsbDevice &device : usb->getVxUsbDevices()) {
            if (VideoDeviceManage::generateDeviceKey(device.vendorId, device.productId,
                                                     QString::fromStdString(device.serialNumber),
                                                     device.realProductId)
                == key)
                return device.index;
        }
        ADD_FAILURE() << "not listed: " << key.toStdString();
        return 0;
    }

    VideoDeviceInfo stored(const QString &key)
    {
        const std::optional<VideoDeviceInfo> device = registry().getVideoDeviceByKey(key);
        EXPECT_TRUE(device) << key.toStdString();
        return device.value_or(VideoDeviceInfo());
    }

    UsbDeviceManager *usb = nullptr;
};

} // namespace registry_test
