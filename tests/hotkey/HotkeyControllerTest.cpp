// The hotkeys as the running program reaches them: two simulated cameras
// under the real USB device manager, the device view controller with the
// hotkey manager it makes, and a key press on a window of the program.

#include "HotkeyTestSupport.h"

#include "deviceview/CameraRig.h"

#include "app/code/controller/device/VXDeviceViewController.h"

#include <gtest/gtest.h>

using deviceview_test::Rig;
using hotkey_test::FrontWindow;
using hotkey_test::press;
using hotkey_test::store;

TEST(HotkeyController, CtrlAltTwoControlsTheSecondCamera)
{
    store()->setValue("isHotkeyOpen", true);
    const std::vector<deviceview_test::Camera> cameras = Rig::instance().plug({{0x00C0, "A1"}, {0x00C0, "B2"}});
    ASSERT_EQ(cameras.size(), 2u);
    FrontWindow front;
    VXDeviceViewController *controller = VXDeviceViewController::getInstance();
    // The cameras in the order the device list gives them.
    const QMap<quint32, VXDeviceViewConfig> &devices = VXDeviceViewControllerTestAccess::devices(*controller);
    ASSERT_EQ(devices.keys(), (QList<quint32>{1, 2}));
    const quint32 first = devices[1].deviceIndex;
    const quint32 second = devices[2].deviceIndex;
    ASSERT_NE(first, second);
    ASSERT_EQ(controller->getControledDeviceIndex(), first);

    press(front.window, QKeySequence("Ctrl+Alt+2"));
    EXPECT_EQ(controller->getControledDeviceIndex(), second);
    // No third camera: nothing changes.
    press(front.window, QKeySequence("Ctrl+Alt+3"));
    EXPECT_EQ(controller->getControledDeviceIndex(), second);
    press(front.window, QKeySequence("Ctrl+Alt+1"));
    EXPECT_EQ(controller->getControledDeviceIndex(), first);
}
