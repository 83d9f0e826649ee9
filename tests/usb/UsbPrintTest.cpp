/*
 * Checks the USB print hook and the text helpers. usbPrint drops lines while no function is set,
 * and forwards level and text once setUsbPrintFunc installs one. The path and UTF conversion
 * helpers are pinned to exact outputs, including their empty, null and malformed inputs. The last
 * test builds a fake sysfs tree under a temporary directory and points vx::sysfs at it, so
 * hidPathKey resolves a hidraw node without real hardware.
 */
#include "app/code/tool/utils/SysfsRoot.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(UsbPrintHook, DropsWithoutHookAndForwardsWithOne)
{
    // Printing with no hook installed must be a silent no-op.
    usbPrint(3, "nobody listens");
    std::vector<std::pair<LogLevel, std::string>> got;
    setUsbPrintFunc([&](LogLevel level, const std::string &text) { got.emplace_back(level, text); });
    usbPrint(2, "hello");
    // An empty function uninstalls the hook, so the next line is dropped again.
    setUsbPrintFunc({});
    usbPrint(1, "dropped again");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 2);
    EXPECT_EQ(got[0].second, "hello");
}

TEST(UsbPrintText, PathHelpers)
{
    EXPECT_EQ(hidPathKey("a&b&c"), "");
    EXPECT_EQ(hidPathKey("\\\\?\\hid#vid_1234&&pid_0001&mi_03&col01#7&2a&0&0000#{4d1e}"), "col01#7");
    EXPECT_EQ(hidPathKey(nullptr), "");
    EXPECT_EQ(normalizeDevicePath("\\\\?\\USB#VID_1234&PID_0001#SN#{65E8773D}"), "\\\\?\\usb#vid_1234&pid_0001#sn");
    EXPECT_EQ(normalizeDevicePath("/Dev/Video0"), "/dev/video0");
    EXPECT_EQ(symbolicLinkCore(L"a#b"), L"");
    EXPECT_EQ(symbolicLinkCore(L"x#a#b#y"), L"a#b");
    // Replacement text is not rescanned: each of the three "a" becomes "aa", giving six.
    EXPECT_EQ(replaceAllWide(L"aaa", L"a", L"aa"), L"aaaaaa");
    EXPECT_EQ(replaceAllWide(L"abc", L"", L"x"), L"abc");
    EXPECT_TRUE(containsText("abc", ""));
    EXPECT_FALSE(containsText("ab", "abc"));
}

TEST(UsbPrintText, WideConversions)
{
    EXPECT_EQ(wcharToUtf8(L""), "");
    EXPECT_EQ(wideToUtf8(nullptr), "");
    EXPECT_EQ(wideToUtf8(L"a\u00e9\u4e2d"), "a\xc3\xa9\xe4\xb8\xad");
    const wchar_t outOfRange[] = {L'a', static_cast<wchar_t>(0x110000), L'\0'};
    // One code point above U+10FFFF makes the whole result empty, not just that character.
    EXPECT_EQ(wideToUtf8(outOfRange), "");
    wchar_t buffer[3] = {L'x', L'x', L'x'};
    EXPECT_FALSE(utf8ToWideBuffer("abc", buffer, 3)); // no room for the terminator
    // A failed conversion leaves the caller's buffer untouched.
    EXPECT_EQ(buffer[0], L'x');
    EXPECT_TRUE(utf8ToWideBuffer("\xe4\xb8\xad", buffer, 3));
    EXPECT_EQ(buffer[0], L'\u4e2d');
    EXPECT_EQ(buffer[1], L'\0');
    EXPECT_FALSE(utf8ToWideBuffer("\xe4\xb8", buffer, 3)); // cut sequence
    EXPECT_FALSE(utf8ToWideBuffer("\xc0\x80", buffer, 3)); // over-long
}

TEST(UsbPrintText, HidrawKeyIsTheUsbInterfaceName)
{
    tavro::test::TempDir dir;
    const QString root = dir.path();
    const QString device = root + "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.3/0003:1234:5678.0001";
    ASSERT_TRUE(QDir().mkpath(device + "/hidraw/hidraw4"));
    ASSERT_TRUE(QDir().mkpath(root + "/class/hidraw/hidraw4"));
    // hidPathKey follows class/hidraw/hidraw4/device to the HID device directory, whose parent
    // 1-2:1.3 is the expected key.
    ASSERT_EQ(symlink((device).toUtf8().constData(), (root + "/class/hidraw/hidraw4/device").toUtf8().constData()), 0);

    vx::sysfs::setRoot(root.toStdString());
    EXPECT_EQ(hidPathKey("/dev/hidraw4"), "1-2:1.3");
    EXPECT_EQ(hidPathKey("/dev/hidraw9"), "");
    // An empty root restores the default, so later tests see /sys again.
    vx::sysfs::setRoot({});
    EXPECT_EQ(vx::sysfs::root(), "/sys");
}
