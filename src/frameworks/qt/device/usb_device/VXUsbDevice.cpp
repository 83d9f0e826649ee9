/*
 * Implements the device records' text form, equality, ordering and hashing. Each record's equality
 * and ordering use the same fields, and its hash uses those fields or fewer, so records that
 * compare equal always hash equal. Index, paths and the other descriptive fields take no part in
 * identity. Hashes are 64-bit FNV-1a of each field, combined by XOR and cut to size_t, and
 * std::hash and qHash give the same value.
 */
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <tuple>
#include <utility>

namespace vx::usb {
std::uint64_t fnv1a(const void *data, std::size_t size, std::uint64_t seed)
{
    // Each byte is XORed in and then multiplied by the 64-bit FNV prime, with unsigned overflow
    // wrapping modulo 2^64. With size 0 the seed comes back unchanged.
    auto hash = seed;
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}
} // namespace vx::usb

namespace {
// Numbers are hashed as their bytes, low byte first, whatever the host order.
template <typename T> std::uint64_t hashNumber(T value)
{
    // A uint16_t 0x1234 becomes the bytes 0x34, 0x12, so a given number hashes the same on any
    // host.
    unsigned char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff);
    return vx::usb::fnv1a(bytes, sizeof(T));
}

std::uint64_t hashText(const std::string &text)
{
    return vx::usb::fnv1a(text.data(), text.size());
}
} // namespace

VXUsbDevice::VXUsbDevice(std::uint16_t vendorId, std::uint16_t productId, std::string serialNumber,
                         std::string manufacturer, std::string product)
    : vendorId(vendorId), productId(productId), serialNumber(std::move(serialNumber)),
      manufacturer(std::move(manufacturer)), product(std::move(product))
{
}

std::string VXUsbDevice::toString() const
{
    // Prints the index and the paths, which equality ignores, so two records that are equal as
    // keys may print differently.
    return "VXUsbDevice(index: " + std::to_string(index) + ", vendorId: " + std::to_string(vendorId) +
           ", productId: " + std::to_string(productId) + ", serialNumber: " + serialNumber +
           ", manufacturer: " + manufacturer + ", product: " + product + ", hidPath: " + hidPath +
           ", uvcPath: " + uvcPath + ", micPath: " + micPath +
           ", realProductId: " + std::to_string(realProductId) + ")";
}

bool VXUsbDevice::operator==(const VXUsbDevice &other) const
{
    // manuallyRemoved, the paths and the upgrade handles are not compared, so a record found again
    // equals an earlier one marked as removed.
    return vendorId == other.vendorId && productId == other.productId &&
           realProductId == other.realProductId && serialNumber == other.serialNumber;
}

bool VXUsbDevice::operator<(const VXUsbDevice &other) const
{
    // std::string compares its bytes as unsigned char, shorter prefix first.
    return std::tie(vendorId, productId, realProductId, serialNumber) <
           std::tie(other.vendorId, other.productId, other.realProductId, other.serialNumber);
}

VXMicDevice::VXMicDevice(std::string name, std::string path, VXMicActivation activate)
    : activate(std::move(activate)), name(std::move(name)), path(std::move(path))
{
}

std::string VXMicDevice::toString() const
{
    return "VXMicDevice(index: " + std::to_string(index) + ", name: " + name + ", path: " + path +
           ", vendorId: " + std::to_string(vendorId) + ", productId: " + std::to_string(productId) +
           ", serialNumber: " + serialNumber + ")";
}

bool VXMicDevice::operator==(const VXMicDevice &other) const
{
    // Only name and path decide identity; id, the USB ids and the serial number may differ between
    // equal records.
    return name == other.name && path == other.path;
}

bool VXMicDevice::operator<(const VXMicDevice &other) const
{
    return std::tie(name, path) < std::tie(other.name, other.path);
}

VXRemoteDevice::VXRemoteDevice(std::uint16_t vendorId, std::uint16_t productId, std::string hidPath,
                               std::uint16_t usagePage)
    : vendorId(vendorId), productId(productId), usagePage(usagePage), hidPath(std::move(hidPath))
{
}

bool VXRemoteDevice::operator==(const VXRemoteDevice &other) const
{
    // usagePage and index take no part, so two finds of the same receiver at the same path are one
    // record.
    return vendorId == other.vendorId && productId == other.productId && hidPath == other.hidPath;
}

bool VXRemoteDevice::operator<(const VXRemoteDevice &other) const
{
    return std::tie(vendorId, productId, hidPath) < std::tie(other.vendorId, other.productId, other.hidPath);
}

std::size_t std::hash<VXUsbDevice>::operator()(const VXUsbDevice &d) const noexcept
{
    // realProductId takes part in equality only: records differing in it
    // share a bucket.
    return static_cast<std::size_t>(hashNumber(d.vendorId) ^ hashNumber(d.productId) ^
                                    hashText(d.serialNumber));
}

std::size_t std::hash<VXMicDevice>::operator()(const VXMicDevice &d) const noexcept
{
    return static_cast<std::size_t>(hashText(d.name) ^ hashText(d.path));
}

std::size_t std::hash<VXRemoteDevice>::operator()(const VXRemoteDevice &d) const noexcept
{
    // The ids are widened to 32 bits, so four bytes of each are hashed. This gives values that
    // differ from a VXUsbDevice hash with the same ids.
    return static_cast<std::size_t>(hashNumber(static_cast<std::uint32_t>(d.vendorId)) ^
                                    hashNumber(static_cast<std::uint32_t>(d.productId)) ^
                                    hashText(d.hidPath));
}

std::size_t qHash(const VXUsbDevice &d, std::size_t) noexcept
{
    return std::hash<VXUsbDevice>{}(d);
}

std::size_t qHash(const VXMicDevice &d, std::size_t) noexcept
{
    return std::hash<VXMicDevice>{}(d);
}

std::size_t qHash(const VXRemoteDevice &d, std::size_t) noexcept
{
    return std::hash<VXRemoteDevice>{}(d);
}
