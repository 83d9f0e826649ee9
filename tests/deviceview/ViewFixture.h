#pragma once

// Three simulated cameras listed in the device view controller by order (two
// of the chained-restore type, one that keeps its flips in the roll
// control), the first one controlled, and what the tests read back of them.

#include "CameraRig.h"
#include "ControllerAccess.h"

#include "app/code/controller/remote/RemoteControl.h"
#include "app/code/model/VXModelManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace deviceview_test {

using Access = VXDeviceViewControllerTestAccess;
using C = VXDeviceViewController;

constexpr int kWaitMs = 20000;
constexpr int kScene = 2;
const QString kPanHome = QStringLiteral("09 63 01 00 | 01 00 00 00 00");
const QString kTiltHome = QStringLiteral("09 63 01 00 | 02 00 00 00 00");
// A query of the pan motor's position: what the tests send last.
const QString kMarker = QStringLiteral("09 63 01 01 | 01");

class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made before the cameras, so the model manager lists none and the
        // controller starts no device work of its own.
        Rig::instance();
        C::resetForTests();
        c = C::getInstance();
        cameras = Rig::instance().plug({{0x00C0, "V1"}, {0x00C0, "V2"}, {0x00E1, "V3"}});
        ASSERT_EQ(cameras.size(), 3u);
        int order = 1;
        for (const Camera &camera : cameras) {
            deviceview_test::listCamera(*c, camera, quint32(order), true);
            Access::devices(*c)[quint32(order)].deviceSetting.order = order;
            ++order;
        }
        Access::setControlled(*c, a().index);
        for (const Camera &camera : cameras)
            camera.hid->clearRecords();
    }

    // The cameras go, so that a later test may plug in one of the same
    // serial.
    void TearDown() override { Rig::instance().unplugAll(); }

    const Camera &a() const { return cameras[0]; }
    const Camera &b() const { return cameras[1]; }
    const Camera &roll() const { return cameras[2]; }
    static VXModelManager *model() { return VXModelManager::getInstance(); }
    static RemoteControl *remote() { return RemoteControl::getInstance(); }

    // Enters scene kScene, with no saved record of any device.
    void enterScene()
    {
        Access::scenes(*c).insert(kScene, VXDeviceViewSceneConfig(kScene, QStringLiteral("Studio"), 3));
        Access::activeScene(*c) = kScene;
    }
    VXDeviceViewConfig sceneRecord(const Camera &camera)
    {
        return Access::scenes(*c).value(kScene).devicesMap.value(QString::fromStdString(camera.serial));
    }

    // The commands the camera took before the marker, once the marker, sent
    // after everything the test did, has been written.
    QStringList sentBefore(const Camera &camera)
    {
        UsbDeviceManager *usb = UsbDeviceManager::getInstance();
        VXUsbDevice device;
        EXPECT_EQ(usb->getDeviceByIndex(camera.index, device), 0);
        const std::shared_ptr<UsbHidCtrl> control = usb->getUsbHidCtrl(device);
        EXPECT_NE(VXHidCmdHelper::hidCmdSendGetMotorPos(control.get(), 1, false, {}, 50), -1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return commands(camera).contains(kMarker); }, kWaitMs));
        const QStringList all = commands(camera);
        return all.mid(0, all.indexOf(kMarker));
    }

    std::vector<Camera> cameras;
    C *c = nullptr;
};

} // namespace deviceview_test
