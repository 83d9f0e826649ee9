#pragma once

// What the device view controller wrote to a simulated camera's HID
// interface: every request a row of a test sent, told apart from what an
// earlier row left in flight by a closing request the controller never
// sends.

#include "CameraRig.h"
#include "ControllerAccess.h"

#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace deviceview_test {

constexpr int kHidLogWaitMs = 20000;

inline bool isV1(const Camera &camera)
{
    return isHidV1Device(camera.productId);
}

// The first eight bytes of each report for a version-1 camera, each command
// as "head | payload" for the others.
inline QStringList sent(const Camera &camera)
{
    QStringList list;
    if (isV1(camera)) {
        for (HidBytes report : camera.hid->writtenReports()) {
            report.resize(8);
            list.append(hex(report));
        }
        return list;
    }
    return commands(camera);
}

// The closing request: a query of the HDR switch, or an unused version-1
// report.
inline QString closingRequest(const Camera &camera)
{
    return isV1(camera) ? QStringLiteral("07 06 fe 00 00 00 00 00") : QStringLiteral("09 04 00 13 | ");
}

// Sends the closing request through the camera's registered HID control,
// waits until it was written and gives what was written before it.
inline QStringList sentBefore(VXDeviceViewController &c, const Camera &camera)
{
    const std::shared_ptr<UsbHidCtrl> control = VXDeviceViewControllerTestAccess::hidControls(c)[camera.index];
    EXPECT_NE(isV1(camera) ? hidSendOldCmd(control.get(), {7, 6, 0xFE, 0})
                           : VXHidCmdHelper::hidCmdSendGetHdrSta(control.get(), false, {}, 50),
              -1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent(camera).contains(closingRequest(camera)); }, kHidLogWaitMs));
    const QStringList all = sent(camera);
    return all.mid(0, all.indexOf(closingRequest(camera)));
}

// Keeps the cameras' answers away from the controller, so that a re-read
// they would cause cannot reach a later row's log.
inline void ignoreHidReplies(VXDeviceViewController &c)
{
    QObject::disconnect(UsbDeviceManager::getInstance(), &UsbDeviceManager::hidDataRecvSig, &c, nullptr);
}

} // namespace deviceview_test
