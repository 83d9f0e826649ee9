#pragma once

// Simulated cameras of our maker under the real USB device manager: each
// has its sysfs entry, a video node on the fake V4L2 layer and a HID
// interface on the fake hidapi, which records every command and answers the
// flip command.

#include "ControllerAccess.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/FakeV4l2Device.h"
#include "support/SysfsTree.h"
#include "support/UsbUnplugWait.h"
#include "support/fake_hidapi/FakeHid.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <linux/usb/video.h>
#include <linux/videodev2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace deviceview_test {

using tavro::test::FakeHidBus;
using tavro::test::FakeHidCommand;
using tavro::test::FakeHidDevice;
using tavro::test::FakeHidInterface;
using tavro::test::FakeV4l2Device;
using tavro::test::HidBytes;
using tavro::test::SysfsTree;

constexpr std::uint16_t kVendor = 0x328F;
constexpr int kListedWaitMs = 20000;
constexpr std::uint8_t kCameraTerminal = 1;

struct Camera
{
    std::uint16_t productId = 0;
    std::string serial;
    std::string node;
    quint32 index = 0;
    std::shared_ptr<FakeHidDevice> hid;
};

inline QString hex(const HidBytes &bytes)
{
    QStringList parts;
    for (std::uint8_t byte : bytes)
        parts.append(QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')));
    return parts.join(QLatin1Char(' '));
}

// The commands a camera took apart, as "head | payload".
inline QStringList commands(const Camera &camera)
{
    QStringList list;
    for (const FakeHidCommand &command : camera.hid->commands())
        list.append(hex(command.head) + QStringLiteral(" | ") + hex(command.payload));
    return list;
}

// Puts the camera into the controller's device map (with an empty HID
// record when asked) and its HID control into the registry, as the device
// list and the HID set-up would.
inline void listCamera(VXDeviceViewController &c, const Camera &camera, quint32 mapKey, bool withHidRecord)
{
    VXDeviceViewConfig config;
    config.deviceIndex = camera.index;
    config.deviceKey = QString::fromStdString(camera.serial);
    config.deviceType = DeviceType(camera.productId);
    if (withHidRecord)
        config.hidConfig = VXHidConfig();
    VXDeviceViewControllerTestAccess::devices(c).insert(mapKey, config);
    VXUsbDevice device;
    ASSERT_EQ(UsbDeviceManager::getInstance()->getDeviceByIndex(camera.index, device), 0);
    const std::shared_ptr<UsbHidCtrl> control = UsbDeviceManager::getInstance()->getUsbHidCtrl(device);
    ASSERT_TRUE(control) << camera.serial;
    VXDeviceViewControllerTestAccess::hidControls(c)[camera.index] = control;
}

// The fakes under the USB device manager. They live as long as the process,
// because the manager does: it is made after them and so goes first.
class Rig
{
public:
    static Rig &instance()
    {
        static Rig rig;
        return rig;
    }

    std::vector<Camera> plug(const std::vector<std::pair<std::uint16_t, std::string>> &plugs)
    {
        std::vector<Camera> cameras;
        for (const auto &[productId, serial] : plugs) {
            const int n = next_++;
            const std::string port = usbPort(n);
            Camera camera;
            camera.productId = productId;
            camera.serial = serial;
            camera.node = "/dev/video" + std::to_string(n);
            tree.addCamera(port, kVendor, productId, serial, "Cam " + serial, {"video" + std::to_string(n)});
            v4l2.addTypicalCamera(camera.node);
            setZoomRange(camera, 0, 400);

            FakeHidInterface hid;
            hid.path = "/dev/hidraw" + std::to_string(n);
            hid.vendorId = kVendor;
            hid.productId = productId;
            hid.serialNumber = std::wstring(serial.begin(), serial.end());
            // Version-1 cameras answer on their own usage page.
            hid.usagePage = isHidV1Device(productId) ? 0xFFA0 : 0x83;
            camera.hid = FakeHidBus::instance().addDevice(hid);
            // The flip command is answered with the flip it set.
            camera.hid->setHandler([](const FakeHidCommand &command) -> std::optional<HidBytes> {
                if (command.head == HidBytes{9, 4, 0, 8} && !command.payload.empty())
                    return HidBytes{command.payload[0], 0};
                return std::nullopt;
            });
            cameras.push_back(camera);
        }

        UsbDeviceManager *usb = UsbDeviceManager::getInstance();
        if (!started_) {
            started_ = true;
            EXPECT_TRUE(usb->initialize(SupportDeviceConfig::getSupportDeviceList()));
        } else {
            EXPECT_TRUE(usb->reqRefreshDevices());
        }
        for (Camera &camera : cameras) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    for (const VXUsbDevice &device : usb->getVxUsbDevices()) {
                        if (device.productId == camera.productId && device.serialNumber == camera.serial) {
                            camera.index = device.index;
                            return true;
                        }
                    }
                    return false;
                },
                kListedWaitMs))
                << "camera " << camera.serial << " not listed";
            plugged_.push_back(camera);
        }
        return cameras;
    }

    // Unplugs every camera plugged in so far and waits until the USB device
    // manager lists none of them, so that a later test may plug in one of
    // the same serial (the manager keeps the first of two alike).
    void unplugAll()
    {
        if (plugged_.empty())
            return;
        for (const Camera &camera : plugged_) {
            tree.removeUsbDevice(usbPort(camera));
            FakeHidBus::instance().removeDevice(camera.hid->info().path);
        }
        std::vector<std::uint32_t> indexes;
        for (const Camera &camera : plugged_)
            indexes.push_back(camera.index);
        tavro::test::waitUntilUnlisted(indexes, kListedWaitMs);
        plugged_.clear();
    }

    void setZoomRange(const Camera &camera, std::int32_t min, std::int32_t max)
    {
        FakeV4l2Device::Control zoom = v4l2.control(camera.node, V4L2_CID_ZOOM_ABSOLUTE);
        zoom.min = min;
        zoom.max = max;
        zoom.value = min;
        v4l2.setControl(camera.node, V4L2_CID_ZOOM_ABSOLUTE, zoom);
    }

    // Values written to one control of the camera, in order.
    std::vector<std::int32_t> writes(const Camera &camera, std::uint32_t id) const
    {
        std::vector<std::int32_t> values;
        for (const FakeV4l2Device::Write &write : v4l2.writes()) {
            if (write.path == camera.node && write.id == id)
                values.push_back(write.value);
        }
        return values;
    }

    // The camera terminal's roll control, reachable by the camera's UVC
    // control, at `current`.
    void setRoll(const Camera &camera, int current)
    {
        v4l2.setUnitControl(camera.node, kCameraTerminal, UVC_CT_ROLL_ABSOLUTE_CONTROL,
                            {0, 3, 1, 0, std::int16_t(current), 0});
        v4l2.addExtensionUnit(camera.node, kCameraTerminal);
    }

    // The roll values written to the camera, in order.
    std::vector<int> rollWrites(const Camera &camera) const
    {
        std::vector<int> values;
        for (const FakeV4l2Device::Write &write : v4l2.writes()) {
            if (write.path == camera.node && write.unit == kCameraTerminal
                && write.selector == UVC_CT_ROLL_ABSOLUTE_CONTROL)
                values.push_back(write.value);
        }
        return values;
    }

    SysfsTree tree;
    FakeV4l2Device v4l2;

private:
    Rig()
    {
        FakeHidBus::instance().reset();
        SupportDeviceConfig::initSupportDeviceConfig();
    }

    static std::string usbPort(int n) { return "1-" + std::to_string(n + 1); }
    // The camera's node is /dev/video<n>.
    static std::string usbPort(const Camera &camera)
    {
        return usbPort(std::stoi(camera.node.substr(std::string("/dev/video").size())));
    }

    int next_ = 0;
    bool started_ = false;
    std::vector<Camera> plugged_;
};

} // namespace deviceview_test
