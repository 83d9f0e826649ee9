#pragma once

// Cameras plugged into the real USB device manager through the fake sysfs
// tree, video nodes, sound cards and HID interfaces.

#include "support/FakeAlsaMixer.h"
#include "support/FakeV4l2Device.h"
#include "support/PluggedUsbDevices.h"
#include "support/SysfsTree.h"
#include "support/fake_hidapi/FakeHid.h"

#include <cstdint>
#include <string>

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
    int next = 0;

    // A camera of our own maker on `port`, numbered n from 0 in the order
    // plugged: video node /dev/videoN with a webcam's controls, HID
    // interface /dev/hidrawN and its microphone on sound card N. Returns n.
    int plugCamera(const std::string &port, std::uint16_t pid, const std::string &serial)
    {
        const int n = next++;
        const std::string id = "Cam" + std::to_string(n);
        tavro::test::plugMakerCamera(tree, v4l2, port, n, pid, serial);
        tree.addCameraMicrophone(port, n, id);
        mixer.addCard(n, id, "Cam " + serial + " Mic");
        return n;
    }

    static std::string videoNode(int n) { return "/dev/video" + std::to_string(n); }
};

inline Bus &bus()
{
    static Bus instance;
    return instance;
}

} // namespace registry_test
