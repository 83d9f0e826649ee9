/*
 * Reads the USB part of sysfs, with every path built on vx::sysfs::root(). Attribute files are
 * read with a size cap and their trailing whitespace removed, and directory listings come back in
 * natural order. A USB device is recognised by an idVendor and idProduct that parse as hex.
 * usbDeviceOfInterface combines these: it accepts only a directory named like a USB interface and
 * reads the device in its parent.
 */
#include "frameworks/qt/device/usb_device/platform/UsbSysfs.h"

#include "app/code/tool/utils/SysfsRoot.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <dirent.h>
#include <unistd.h>

namespace vx::usb::sysfs {
namespace {

// Attributes are short; anything longer is not what we look for.
constexpr std::size_t kAttributeLimit = 4096;

std::optional<std::uint16_t> parseHexId(const std::string &text)
{
    // At most four hex digits and no prefix, so the value fits in 16 bits: "1a2b" gives 0x1A2B,
    // while "0x1a" and "12345" are refused.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                            ? c - '0'
                                                            : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return static_cast<std::uint16_t>(value);
}

bool allDigits(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

} // namespace

std::string under(const std::string &relative)
{
    return ::vx::sysfs::root() + "/" + relative;
}

std::optional<std::string> readAttribute(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Reads at most kAttributeLimit bytes; a longer file yields only its first 4096.
    std::string text(kAttributeLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read sets eof and fail, which is the normal end of a small file; only bad() means
    // the read itself failed.
    if (in.bad())
        return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    // sysfs attributes end in a newline, so "1a2b\n" becomes "1a2b".
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

std::vector<std::uint8_t> readBinary(const std::string &file, std::size_t limit)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::vector<std::uint8_t> bytes(limit);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(limit));
    if (in.bad())
        return {};
    // Keeps at most limit bytes; the result is empty both for an unreadable file and for an empty
    // one.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string resolve(const std::string &path)
{
    char resolved[PATH_MAX];
    // Empty when the path does not exist or cannot be resolved.
    if (!realpath(path.c_str(), resolved))
        return {};
    return resolved;
}

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

std::string parentOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // "/sys" gives "/", and a bare name with no slash gives empty.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool naturalLess(const std::string &a, const std::string &b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        // Runs of digits compare as numbers, so "card2" comes before "card10".
        if (da && db) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie])))
                ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je])))
                ++je;
            // Compare the numbers without converting: strip leading zeros,
            // then the longer one is larger.
            std::size_t is = i;
            std::size_t js = j;
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            // Once leading zeros are stripped, the longer run is the larger number; one '0' is
            // kept, so "000" still has length 1.
            if (ie - is != je - js)
                return ie - is < je - js;
            const int cmp = a.compare(is, ie - is, b, js, je - js);
            if (cmp != 0)
                return cmp < 0;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // If one string runs out first, the shorter remainder sorts first. Equal numbers written
    // differently, such as "01" and "1", fall back to plain comparison, which puts "01" first.
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

std::vector<std::string> list(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *handle = opendir(dir.c_str());
    if (!handle)
        return names;
    while (const dirent *entry = readdir(handle)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(handle);
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

bool isUsbInterfaceName(const std::string &name)
{
    // <bus>-<port>[.<port>...]:<config>.<interface>
    const auto colon = name.find(':');
    const auto dash = name.find('-');
    if (colon == std::string::npos || dash == std::string::npos || dash > colon)
        return false;
    if (!allDigits(name.substr(0, dash)))
        return false;
    // An empty port list, as in "1-:1.0", fails because allDigits needs at least one digit.
    const std::string ports = name.substr(dash + 1, colon - dash - 1);
    std::size_t start = 0;
    while (true) {
        const auto dot = ports.find('.', start);
        if (!allDigits(ports.substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
            return false;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    const std::string tail = name.substr(colon + 1);
    const auto dot = tail.find('.');
    // Exactly one dot must follow the colon: "1-2:1.3" passes and "1-2:1" does not.
    return dot != std::string::npos && allDigits(tail.substr(0, dot)) && allDigits(tail.substr(dot + 1));
}

std::optional<UsbDeviceInfo> usbDeviceAt(const std::string &dir)
{
    const auto vendor = readAttribute(dir + "/idVendor");
    const auto product = readAttribute(dir + "/idProduct");
    if (!vendor || !product)
        return std::nullopt;
    const auto vid = parseHexId(*vendor);
    const auto pid = parseHexId(*product);
    if (!vid || !pid)
        return std::nullopt;
    UsbDeviceInfo info;
    info.dir = dir;
    info.vendorId = *vid;
    info.productId = *pid;
    // Both ids are required, but serial and product are optional and read as empty when absent.
    info.serial = readAttribute(dir + "/serial").value_or(std::string());
    info.product = readAttribute(dir + "/product").value_or(std::string());
    return info;
}

std::optional<UsbDeviceInfo> usbDeviceOfInterface(const std::string &interfaceDir)
{
    if (interfaceDir.empty() || !isUsbInterfaceName(baseName(interfaceDir)))
        return std::nullopt;
    // An interface's parent directory is its USB device: ".../1-2/1-2:1.3" gives ".../1-2".
    return usbDeviceAt(parentOf(interfaceDir));
}

} // namespace vx::usb::sysfs
