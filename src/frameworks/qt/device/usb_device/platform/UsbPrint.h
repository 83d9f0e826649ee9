#pragma once

// The USB access layer logs through one hook that the device manager installs
// at start-up, and shares a few text helpers for device paths and names.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

using LogLevel = std::uint8_t; // 0 debug, 1 info, 2 warning, 3 error

using UsbPrintFunc = std::function<void(LogLevel, const std::string &)>;

// Calls the installed hook under the hook mutex; dropped when none is set.
// The hook must not call usbPrint itself.
void usbPrint(LogLevel level, const std::string &text);
void setUsbPrintFunc(UsbPrintFunc func);

std::string wideToUtf8(const wchar_t *text);
std::string wcharToUtf8(const wchar_t *text);
std::string wstringToUtf8(const std::wstring &text);
bool utf8ToWideBuffer(const std::string &text, wchar_t *buffer, std::size_t capacity);

// Identity of a HID interface. For paths in the "&"-separated interface form
// it is the fourth non-empty piece. hidraw nodes ("/dev/hidrawN") are all
// alike, so for them the key is the name of the USB interface the node
// belongs to (e.g. "1-2:1.3"), read from sysfs.
std::string hidPathKey(const char *path);

std::string normalizeDevicePath(const std::string &path);
std::wstring symbolicLinkCore(const wchar_t *link);
std::wstring replaceAllWide(const std::wstring &text, const std::wstring &from, const std::wstring &to);
std::string toLowerCopy(std::string text);
bool containsText(const std::string &text, const std::string &needle);
