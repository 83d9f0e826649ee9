#pragma once

// Cameras and remote-control receivers of our own maker as the USB layer
// finds them through the fakes: their sysfs entries, video node and HID
// interface.

#include "support/FakeV4l2Device.h"
#include "support/SysfsTree.h"
#include "support/fake_hidapi/FakeHid.h"

#include <cstdint>
#include <string>

namespace tavro::test {

inline constexpr std::uint16_t kMakerVendorId = 0x328F;
inline constexpr std::uint16_t kReceiverProductId = 0x00DB;

// HID interface /dev/hidraw<node> of a device of our maker.
inline void addMakerHidInterface(int node, std::uint16_t pid, const std::string &serial, std::uint16_t usagePage)
{
    FakeHidInterface hid;
    hid.path = "/dev/hidraw" + std::to_string(node);
    hid.vendorId = kMakerVendorId;
    hid.productId = pid;
    hid.serialNumber = std::wstring(serial.begin(), serial.end());
    hid.usagePage = usagePage;
    FakeHidBus::instance().addDevice(hid);
}

// Camera "Cam <serial>" on `port` with video node /dev/video<node>, a
// webcam's controls behind it, and HID interface /dev/hidraw<node>.
inline void plugMakerCamera(SysfsTree &tree, FakeV4l2Device &v4l2, const std::string &port, int node,
                            std::uint16_t pid, const std::string &serial, std::uint16_t usagePage = 0x83)
{
    tree.addCamera(port, kMakerVendorId, pid, serial, "Cam " + serial, {"video" + std::to_string(node)});
    v4l2.addTypicalCamera("/dev/video" + std::to_string(node));
    addMakerHidInterface(node, pid, serial, usagePage);
}

// A receiver on `port` with hidraw node `node`; returns the key of the
// node's path, which names the receiver in every signal.
inline std::string plugMakerReceiver(SysfsTree &tree, const std::string &port, int node)
{
    tree.addUsbDevice(port, kMakerVendorId, kReceiverProductId, "", "Receiver");
    const std::string key = tree.addHidrawNode(port, 2, "hidraw" + std::to_string(node));
    addMakerHidInterface(node, kReceiverProductId, "", 0x83);
    return key;
}

} // namespace tavro::test
