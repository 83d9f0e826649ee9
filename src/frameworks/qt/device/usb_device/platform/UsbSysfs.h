#pragma once

// Small readers of the sysfs tree below vx::sysfs::root(): attributes,
// links and the USB device that owns an interface.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::usb::sysfs {

// vx::sysfs::root() + "/" + relative.
std::string under(const std::string &relative);

// A text attribute without its trailing white space; nullopt when the file
// cannot be read.
std::optional<std::string> readAttribute(const std::string &file);
// At most `limit` bytes of a binary attribute; empty when unreadable.
std::vector<std::uint8_t> readBinary(const std::string &file, std::size_t limit);

// The canonical path of a link or folder; empty when it does not resolve.
std::string resolve(const std::string &path);
bool exists(const std::string &path);
std::string parentOf(const std::string &path);
std::string baseName(const std::string &path);

// Entry names of a folder (".", ".." left out) in natural order, so that
// "video2" comes before "video10".
std::vector<std::string> list(const std::string &dir);
bool naturalLess(const std::string &a, const std::string &b);

// "1-2:1.0", "3-1.4:1.2": the name sysfs gives a USB interface.
bool isUsbInterfaceName(const std::string &name);

struct UsbDeviceInfo {
    std::string dir;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;  // empty when the device reports none
    std::string product; // empty when the device reports none
};

// The USB device in `dir`; nullopt when it has no readable ids.
std::optional<UsbDeviceInfo> usbDeviceAt(const std::string &dir);
// The USB device that owns the interface folder `interfaceDir`; nullopt
// when the folder is not a USB interface.
std::optional<UsbDeviceInfo> usbDeviceOfInterface(const std::string &interfaceDir);

} // namespace vx::usb::sysfs
