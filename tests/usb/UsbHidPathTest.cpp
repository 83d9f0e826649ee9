#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <gtest/gtest.h>

#include <hidapi/hidapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

// A stand-in for the two hidapi calls the path lookup makes: it answers
// from a list of interfaces that the test sets up.
namespace {

struct FakeInterface {
    unsigned short vid;
    unsigned short pid;
    const char *path;
    const wchar_t *serial; // nullptr: the interface reports none
};

std::vector<FakeInterface> g_interfaces;
int g_enumerations = 0;
int g_frees = 0;

char *copyText(const char *text)
{
    char *copy = static_cast<char *>(std::malloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

wchar_t *copyWide(const wchar_t *text)
{
    auto *copy = static_cast<wchar_t *>(std::malloc((std::wcslen(text) + 1) * sizeof(wchar_t)));
    std::wcscpy(copy, text);
    return copy;
}

} // namespace

extern "C" {

struct hid_device_info HID_API_EXPORT *HID_API_CALL hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    ++g_enumerations;
    hid_device_info *head = nullptr;
    hid_device_info **tail = &head;
    for (const FakeInterface &i : g_interfaces) {
        if ((vendor_id && i.vid != vendor_id) || (product_id && i.pid != product_id))
            continue;
        auto *info = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
        info->path = copyText(i.path);
        info->vendor_id = i.vid;
        info->product_id = i.pid;
        info->serial_number = i.serial ? copyWide(i.serial) : nullptr;
        *tail = info;
        tail = &info->next;
    }
    return head;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info *devs)
{
    ++g_frees;
    while (devs) {
        hid_device_info *next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs);
        devs = next;
    }
}

} // extern "C"

TEST(UsbHidPath, FirstInterfaceWithTheDevicesSerial)
{
    g_interfaces = {
        {0x328F, 0x0100, "/dev/hidraw1", L"OTHER"},
        {0x328F, 0x0100, "/dev/hidraw2", L"SN\u4e2d1"},
        {0x328F, 0x0100, "/dev/hidraw3", L"SN\u4e2d1"},
        {0x328F, 0x0100, "/dev/hidraw4", nullptr},
        {0x328F, 0x0200, "/dev/hidraw5", L"SN\u4e2d1"},
    };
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
    EXPECT_EQ(g_frees, 3) << "every non-empty enumeration is freed";
}

TEST(UsbHidPath, EmptyEnumerationIsLogged)
{
    g_interfaces.clear();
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
