#pragma once

// The device page's list view models over the real registry: cameras are
// records added and changed through the registry's own operations, USB
// cameras plugged in through the device-control bed and network cameras
// answered by the device emulator on loopback.

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "support/FreshRegistry.h"
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"
#include "support/QStringPrinter.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>


namespace device_list_test {

inline constexpr int kWaitMs = 20000;

inline VideoDeviceManage &registry()
{
    return *VideoDeviceManage::getInstance();
}

// The registry without plugged cameras, its network scan kept on loopback;
// fresh, when an earlier test of the process used it.
inline void startBareRegistry()
{
    SupportDeviceConfig::initSupportDeviceConfig();
    NetDeviceManager::getInstance()->setDiscoveryConfig(tavro::test::loopbackDiscovery(tavro::test::freeUdpPort()));
    tavro::test::freshRegistry();
    // The scan the registry asks for at its start is not under test.
    NetDeviceManager::getInstance()->endScanNetDevice();
}

inline void addCamera(const QString &key, ConnectedType type, ConnectedSta sta, const QString &productName = {})
{
    VideoDeviceInfo device;
    device.setDeviceKey(key);
    device.setDeviceType(DeviceType(0x00C0));
    device.setDeviceName("name of " + key);
    device.setProductName(productName.isEmpty() ? "product of " + key : productName);
    device.setDeviceImgUrl("qrc:/picture/" + key);
    device.setConnectedType(type);
    device.setConnectedSta(sta);
    device.setDeviceIndex(1);
    registry().addVideoDevice(device);
}

inline void addOnline(const QString &key, ConnectedType type = ConnectedType::USB_CONNECTED)
{
    addCamera(key, type, ConnectedSta::Connected);
}

inline ConnectedType typeOf(const QString &key)
{
    const std::optional<VideoDeviceInfo> device = registry().getVideoDeviceByKey(key);
    return device ? device->getConnectedType() : ConnectedType::NOT_CONNECTED;
}

// Makes the camera the controlled one and waits until the registry says so.
inline void control(const QString &key)
{
    registry().setControlledDevice({key, 1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey() == key; }, kWaitMs));
}

} // namespace device_list_test
