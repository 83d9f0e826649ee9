#pragma once

// The registry under test: hooks that record the calls into the other
// subsystems, the saved list in the per-process configuration folder, and
// the network device manager kept on loopback. The tests of a process share
// the registry: the first use in each test starts it fresh, after the test
// wrote the saved list it wants read.

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"
#include "support/FreshRegistry.h"
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace registry_test {

// A camera index no camera has: the USB device manager counts its indexes up
// from 1 and never hands one out twice in a process, so a small number comes
// to name a plugged camera once tests have plugged that many (as repeated
// runs of the tests do).
constexpr uint kUnlistedIndex = 0x7FFF'FFFFu;

// What the registry asked of the other subsystems, in order.
inline QStringList &calls()
{
    static QStringList list;
    return list;
}

// Recording hooks; lookups find nothing unless a test says otherwise.
inline void installRecordingHooks()
{
    DeviceRegistryHooks &hooks = deviceRegistryHooks();
    hooks.getFirmwareConfigFromServers = [](DeviceType type, bool force) {
        calls().append(QStringLiteral("firmware %1 %2").arg(int(type)).arg(force));
    };
    hooks.sendGetStaNetInfo = [](const QString &key) { calls().append("staNetInfo " + key); };
    hooks.sendGetDeviceFuncUsageSta = [](const QString &key) { calls().append("funcUsage " + key); };
    hooks.updateConnStaByProductName = [](const QString &name) { calls().append("updateConnSta " + name); };
    hooks.refreshIsSameNetAsComputer = [](const QString &key) { calls().append("sameNet " + key); };
    hooks.initDeviceCtrl = [](const QString &key, ConnectedType type, uint index) {
        calls().append(QStringLiteral("initDeviceCtrl %1 %2 %3").arg(key).arg(int(type)).arg(index));
    };
}

inline VideoDeviceInfo record(const QString &key, DeviceType type = DeviceType(0x00C0),
                              ConnectedType connectedType = ConnectedType::USB_CONNECTED,
                              ConnectedSta sta = ConnectedSta::Init)
{
    VideoDeviceInfo device;
    device.setDeviceKey(key);
    device.setDeviceType(type);
    device.setConnectedType(connectedType);
    device.setConnectedSta(sta);
    device.setProductName("product of " + key);
    return device;
}

inline QString savedListPath()
{
    return FileStoreManager::getConfigPath() + QStringLiteral("wiressDeviceListConfig.json");
}

inline void writeSavedList(const QByteArray &content)
{
    QFile file(savedListPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

inline void writeSavedList(const QList<VideoDeviceInfo> &devices)
{
    QJsonObject root;
    for (const VideoDeviceInfo &device : devices)
        root.insert(device.getDeviceKey(), device.toJson());
    writeSavedList(QJsonDocument(root).toJson());
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList keysOf(const QList<VideoDeviceInfo> &devices)
{
    QStringList keys;
    for (const VideoDeviceInfo &device : devices)
        keys.append(device.getDeviceKey());
    return keys;
}

// Runs the queued calls that hand requests to the registry's debouncers.
inline void runQueued()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SupportDeviceConfig::initSupportDeviceConfig();
        // The registry's start asks for a scan: keep it on loopback.
        NetDeviceManager::getInstance()->setDiscoveryConfig(
            tavro::test::loopbackDiscovery(tavro::test::freeUdpPort()));
        installRecordingHooks();
        calls().clear();
    }

    // Hooks may hold the test's locals; the scan the registry's start asked
    // for would still run in the next test.
    void TearDown() override
    {
        deviceRegistryHooks() = {};
        NetDeviceManager::getInstance()->resetForTests();
    }

    // The first call of a test starts the registry.
    VideoDeviceManage &registry()
    {
        if (!started) {
            started = true;
            return tavro::test::freshRegistry();
        }
        return *VideoDeviceManage::getInstance();
    }

    // Starts the USB device manager on the cameras plugged so far and waits
    // until it lists `cameras`. A test that has not used the registry yet
    // runs as in a process where it was never made: a registry an earlier
    // test started is reset to know no camera and hears neither these
    // cameras arrive nor their parameters (it would load and relay them
    // into this test's spies). The test's first use of the registry resets
    // it again, connected, adopting what is listed then.
    ::testing::AssertionResult startUsbManager(qsizetype cameras, int timeoutMs)
    {
        UsbDeviceManager *usb = UsbDeviceManager::getInstance();
        if (VideoDeviceManage *earlier = started ? nullptr : VideoDeviceManage::existingInstance()) {
            earlier->resetForTests();
            QObject::disconnect(usb, nullptr, earlier, nullptr);
            QObject::disconnect(UvcFilterManage::getInstance(), nullptr, earlier, nullptr);
        }
        if (!usb->initialize(SupportDeviceConfig::getSupportDeviceList()))
            return ::testing::AssertionFailure() << "the USB device manager did not start";
        if (!QTest::qWaitFor([&] { return usb->getVxUsbDevices().size() == cameras; }, timeoutMs))
            return ::testing::AssertionFailure() << usb->getVxUsbDevices().size() << " cameras listed";
        return ::testing::AssertionSuccess();
    }

    int writes() const { return log.count(QtInfoMsg, QStringLiteral("onSaveWiressDeviceListToJson, filePath:")); }

    tavro::test::LogCapture log;
    bool started = false;
};

} // namespace registry_test
