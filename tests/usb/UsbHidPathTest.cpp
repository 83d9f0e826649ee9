/*
 * Tests applyHidPath, which enumerates HID interfaces for a device's vendor and product ids and
 * copies the path of the first one whose serial matches into the device. The fake HID bus is a
 * process-wide singleton: a test plugs interfaces into it, reads its counters of handed-out and
 * freed enumerations, and resets it, so tests depend on starting from and leaving an empty bus.
 */
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <gtest/gtest.h>

#include "support/fake_hidapi/FakeHid.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

using tavro::test::FakeHidBus;

namespace {
// Adds one interface of the main vendor; a null serial makes the interface report no serial
// number, which differs from an empty string.
void plug(std::uint16_t pid, const char *path, const wchar_t *serial)
{
    tavro::test::FakeHidInterface info;
    info.path = path;
    info.vendorId = 0x328F;
    info.productId = pid;
    if (serial)
        info.serialNumber = serial;
    else
        info.reportsNoSerialNumber = true;
    FakeHidBus::instance().addDevice(info);
}
} // namespace

TEST(UsbHidPath, FirstInterfaceWithTheDevicesSerial)
{
    // The bus counts for the whole process.
    const int out = FakeHidBus::instance().enumerationsOut();
    // The counters are taken before plugging so the checks below compare only what this test
    // caused.
    const int freed = FakeHidBus::instance().enumerationsFreed();
    plug(0x0100, "/dev/hidraw1", L"OTHER");
    plug(0x0100, "/dev/hidraw2", L"SN\u4e2d1");
    plug(0x0100, "/dev/hidraw3", L"SN\u4e2d1");
    plug(0x0100, "/dev/hidraw4", nullptr);
    plug(0x0200, "/dev/hidraw5", L"SN\u4e2d1");
    struct Case {
        std::uint16_t pid;
        std::string serial;
        std::string hidPath;
    };
    const Case cases[] = {
        {0x0100, "SN\xe4\xb8\xad" "1", "/dev/hidraw2"}, // several match: the first in hidapi's order
        {0x0100, "", "/dev/hidraw4"},                   // no serial: an interface that reports none
        {0x0100, "sn\xe4\xb8\xad" "1", "unchanged"},    // bytes compare exactly
        {0x0300, "SN", "unchanged"},                    // no interface with these ids
    };
    for (const Case &c : cases) {
        VXUsbDevice device(0x328F, c.pid, c.serial, {}, {});
        device.hidPath = "unchanged";
        UsbDeviceHelper::applyHidPath(device);
        EXPECT_EQ(device.hidPath, c.hidPath) << c.pid << " " << c.serial;
    }
    // Four lookups but three enumerations: the lookup for 0x0300 gets an empty enumeration, which
    // is not counted as handed out.
    EXPECT_EQ(FakeHidBus::instance().enumerationsOut() - out, 3);
    EXPECT_EQ(FakeHidBus::instance().enumerationsFreed() - freed, 3) << "every non-empty enumeration is freed";
    // Empties the shared bus so the next test does not see these interfaces.
    FakeHidBus::instance().reset();
}

// When no interface has the ids, applyHidPath logs one level-0 line with the ids in decimal, 12943
// and 256, and leaves the default path empty.
TEST(UsbHidPath, EmptyEnumerationIsLogged)
{
    // Resets first so that interfaces plugged by earlier tests cannot answer this lookup.
    FakeHidBus::instance().reset();
    std::vector<std::pair<LogLevel, std::string>> lines;
    setUsbPrintFunc([&](LogLevel level, const std::string &text) { lines.emplace_back(level, text); });
    VXUsbDevice device(0x328F, 0x0100, "SN", {}, {});
    UsbDeviceHelper::applyHidPath(device);
    setUsbPrintFunc({});
    EXPECT_EQ(device.hidPath, "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, 0);
    EXPECT_EQ(lines[0].second, "hid_enumerate empty, vid: 12943, pid: 256");
}
