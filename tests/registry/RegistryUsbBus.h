#pragma once

// Cameras plugged into the real USB device manager through the fake sysfs
// tree, video nodes, sound cards and HID interfaces.

#include "support/FakeAlsaMixer.h"
#include "support/FakeV4l2Device.h"
#include "support/PluggedUsbDevices.h"
#include "support/SysfsTree.h"
#include "support/fake_hidapi/FakeHid.h"

#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace registry_test {

constexpr std::uint16_t kVendor = tavro::test::kMakerVendorId;

// Reach it through bus(): made before the USB device manager, the fakes
// outlive it, which goes at exit.
struct Bus
{
    // The fake HID bus too: the manager closes its HID controls on it when
    // it goes.
    Bus() { tavro::test::FakeHidBus::instance(); }

    tavro::test::SysfsTree tree;
    tavro::test::FakeV4l2Device v4l2;
    tavro::test::FakeAlsaMixer mixer;
    // Numbers keep counting across tests, so that a node or card never
    // comes back under a number an earlier test used.
    int next = 0;
    std::vector<std::string> ports;

    // A camera of our own maker on `port`, numbered n from 0 in the order
    // plugged: video node /dev/videoN with a webcam's controls, HID
    // interface /dev/hidrawN and its microphone on sound card N. Returns n.
    int plugCamera(const std::string &port, std::uint16_t pid, const std::string &serial)
    {
        const int n = next++;
        ports.push_back(port);
        const std::string id = "Cam" + std::to_string(n);
        tavro::test::plugMakerCamera(tree, v4l2, port, n, pid, serial);
        tree.addCameraMicrophone(port, n, id);
        mixer.addCard(n, id, "Cam " + serial + " Mic");
        return n;
    }

    static std::string videoNode(int n) { return "/dev/video" + std::to_string(n); }

    // Unplugs every device plugged on a port of `ports` and every HID
    // interface, and waits until the USB device manager lists none of
    // them and the registry has heard of their removal: the tests of a
    // process plug on the same ports.
    void unplugAll()
    {
        tavro::test::FakeHidBus::instance().reset();
        if (ports.empty())
            return;
        for (const std::string &port : ports)
            tree.removeUsbDevice(port);
        ports.clear();
        UsbDeviceManager *usb = UsbDeviceManager::getInstance();
        EXPECT_TRUE(usb->reqRefreshDevices());
        EXPECT_TRUE(QTest::qWaitFor([&] { return usb->getVxUsbDevices().isEmpty(); }, 20000))
            << usb->getVxUsbDevices().size() << " devices still listed";
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }
};

inline Bus &bus()
{
    static Bus instance;
    return instance;
}

} // namespace registry_test
