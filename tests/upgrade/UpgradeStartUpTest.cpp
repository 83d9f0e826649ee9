// After the program's start-up steps, the subsystems that consult the
// firmware upgrade reach the real upgrade manager.

#include "UpgradeRig.h"
#include "app/code/model/VXModelManager.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/controller/upgrade/DeviceUpgradeHelper.h"
#include "support/LogCapture.h"

#include <QQuickWindow>

// The USB device manager keeps its upgrade-state queries to itself.
struct UsbDeviceManagerProbe
{
    static bool upgradeMode(UsbDeviceManager &m) { return m.isUpgradeMode(); }
    static bool waitingRestart(UsbDeviceManager &m) { return m.isWaitingRestart(); }
};

using namespace upgrade_test;
using tavro::test::LogCapture;

TEST(UpgradeStartUp, TheOtherSubsystemsAskTheRealManager)
{
    LogCapture log;
    Rig &r = rig(); // runs the first start-up step
    // The server answers before the camera arrives: its arrival already asks
    // for the newest firmware of its type.
    r.answer(kZeff, release(r.server, "1.2.0", {{"cam.bin", "c"}, {"audio.bin", "a"}}));
    const QString key = r.plug(std::uint16_t(kZeff), "Z1");
    QQuickWindow window;
    lifecycle::startUsbDeviceManager(window);
    EXPECT_EQ(log.count(QtWarningMsg, "QObject::connect"), 0) << "the HID configuration manager's slots";

    VXDeviceUpgradeManager *m = r.manager();
    UsbDeviceManager &usb = *UsbDeviceManager::getInstance();
    const auto &registryQuery = deviceRegistryHooks().isUpgradeMode;
    ASSERT_TRUE(registryQuery);
    EXPECT_FALSE(registryQuery());
    EXPECT_FALSE(UsbDeviceManagerProbe::upgradeMode(usb));
    m->onUpgradeStartOrDone(true);
    m->setWaitingRestart(true);
    EXPECT_EQ(log.count(QtInfoMsg, "[Lut3dCdcManage] upgrade started"), 1) << "the colour-grading channel";
    EXPECT_TRUE(registryQuery());
    EXPECT_TRUE(UsbDeviceManagerProbe::upgradeMode(usb));
    EXPECT_TRUE(UsbDeviceManagerProbe::waitingRestart(usb));
    m->onUpgradeStartOrDone(false);
    EXPECT_FALSE(UsbDeviceManagerProbe::upgradeMode(usb));
    EXPECT_FALSE(UsbDeviceManagerProbe::waitingRestart(usb));

    // The HID configuration manager's firmware query reaches the servers.
    QSignalSpy updated(m, &VXDeviceUpgradeManager::sigRemoteInfoUpdated);
    HidConfigManage::getInstance()->queryRemoteFirmwareVer(kZeff, false);
    ASSERT_TRUE(r.server.waitForRequests(1, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updated.isEmpty(); }, kWaitMs));

    // The device-control layer's firmware questions are the manager's answers.
    DeviceControlHooks &hooks = deviceControlHooks();
    EXPECT_EQ(hooks.getRemoteVersion(kZeff), "1.2.0");
    EXPECT_EQ(hooks.getRemoteVersion(kZeff), m->getRemoteVersion(kZeff));
    EXPECT_EQ(hooks.getRemoteInfo(kZeff), m->getRemoteInfo(kZeff));
    EXPECT_TRUE(hooks.isNeedUpgrade(kZeff, VXModelManager::makeLocalInfo("1.0.0", key)));
    EXPECT_FALSE(hooks.isNeedUpgrade(kZeff, VXModelManager::makeLocalInfo("1.2.0", key)));

    // The HID manager's upgrade start picks its device through the helper.
    EXPECT_FALSE(hooks.initHandleWithID(QStringLiteral("no-such-device"), false));
    ASSERT_TRUE(hooks.initHandleWithID(key, false));
    const VXUsbDevice *held = DeviceUpgradeHelper::getInstance()->getCurDevice();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(QString::fromStdString(held->serialNumber), "Z1");

    // The model manager hears of a new upgrade's information and compares
    // its devices again.
    VXModelManager *model = VXModelManager::getInstance();
    QSignalSpy versions(model, &VXModelManager::sigUpdateVersion);
    m->startDeviceUpgrade(kZeff, VXModelManager::makeLocalInfo("1.0.0", key));
    ASSERT_FALSE(versions.isEmpty());
    EXPECT_EQ(versions[0][0].toString(), key);
}
