#pragma once

// Plain value records of what the program found on the USB side: supported
// devices, audio capture sources and remote-control receivers. They are
// copied freely between threads and used as keys of the device manager's
// caches, so identity and hash depend only on the fields that name a device.

#include <QMetaType>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Handles of a camera in upgrade mode, defined by the upgrade library. The
// record does not count them; its upgHandles keeps them alive.
struct FicMoniker;
struct FicFilter;

// Keeps an upgrade-mode camera's moniker and filter; they are released once,
// when the last record holding them goes.
using VXUpgHandleOwner = std::shared_ptr<const void>;

namespace vx::usb {
// 64-bit FNV-1a over raw bytes; `seed` continues an earlier hash.
std::uint64_t fnv1a(const void *data, std::size_t size,
                    std::uint64_t seed = 0xcbf29ce484222325ULL);
} // namespace vx::usb

struct VXUsbDevice {
    VXUsbDevice() = default;
    VXUsbDevice(std::uint16_t vendorId, std::uint16_t productId, std::string serialNumber,
                std::string manufacturer = {}, std::string product = {});

    std::uint32_t index = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serialNumber;
    std::string manufacturer;
    std::string product;
    std::uint16_t realProductId = 0;
    std::string hidPath;
    std::string uvcPath;
    std::string micPath;
    FicMoniker *upgMoniker = nullptr;
    FicFilter *upgFilter = nullptr;
    std::uint32_t upgNodeId = 0;
    VXUpgHandleOwner upgHandles;
    bool manuallyRemoved = false;

    std::string toString() const;
    bool operator==(const VXUsbDevice &other) const;
    // Orders by the fields of equality: the ids as unsigned numbers, then
    // the serial number byte by byte.
    bool operator<(const VXUsbDevice &other) const;
};

// The audio source's activation object. On this platform it is any shared
// object the enumeration wants to keep alive with the record; copies share it.
using VXMicActivation = std::shared_ptr<void>;

struct VXMicDevice {
    VXMicDevice() = default;
    VXMicDevice(std::string name, std::string path, VXMicActivation activate);

    std::uint32_t index = 0;
    VXMicActivation activate;
    std::string id;
    std::string name;
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serialNumber;

    std::string toString() const;
    bool operator==(const VXMicDevice &other) const;
    bool operator<(const VXMicDevice &other) const;
};

struct VXRemoteDevice {
    VXRemoteDevice() = default;
    VXRemoteDevice(std::uint16_t vendorId, std::uint16_t productId, std::string hidPath,
                   std::uint16_t usagePage);

    std::uint32_t index = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::string hidPath;
    bool manuallyRemoved = false;

    bool operator==(const VXRemoteDevice &other) const;
    bool operator<(const VXRemoteDevice &other) const;
};

template <> struct std::hash<VXUsbDevice> {
    std::size_t operator()(const VXUsbDevice &d) const noexcept;
};
template <> struct std::hash<VXMicDevice> {
    std::size_t operator()(const VXMicDevice &d) const noexcept;
};
template <> struct std::hash<VXRemoteDevice> {
    std::size_t operator()(const VXRemoteDevice &d) const noexcept;
};

// In Qt's hash containers a record hashes as above; the seed is not mixed in.
std::size_t qHash(const VXUsbDevice &d, std::size_t seed = 0) noexcept;
std::size_t qHash(const VXMicDevice &d, std::size_t seed = 0) noexcept;
std::size_t qHash(const VXRemoteDevice &d, std::size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(VXUsbDevice)
Q_DECLARE_METATYPE(VXMicDevice)
Q_DECLARE_METATYPE(VXRemoteDevice)
