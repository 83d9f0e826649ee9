/*
 * Builds the per-model capability table once and answers queries about it. The constructor fills a
 * hash from device type to an OR of DeviceCapability bits, and getInstance hands out that single
 * instance. The query methods only read the hash, so it never changes after construction, and a
 * type missing from it reads as mask 0.
 */
#include "DeviceCapabilityConfig.h"

#include <QDebug>

namespace {

// The masks several models share.
constexpr std::uint64_t kFixedWebcam = 0x3004081743;
constexpr std::uint64_t kOrbi = 0x40DD77B;
constexpr std::uint64_t kWireless = 0x7BF19FBD;

} // namespace

// Each type is listed once; QHash::insert replaces, so a repeated type would keep only its last
// mask. Every type given a named shared mask changes when that constant changes.
DeviceCapabilityConfig::DeviceCapabilityConfig()
{
    const auto set = [this](int type, std::uint64_t mask) { m_capabilities.insert(DeviceType(type), mask); };
    set(0x9B, 0x3004080443);
    set(0xA5, 0x3004080443);
    set(0xC0, kOrbi);
    set(0xC6, 0x30040C17C3);
    set(0xC7, 0x30040C17C3);
    set(0xC8, 0x30040C17C3);
    set(0xDB, 0x4000002);
    set(0xDD, kWireless);
    set(0xE1, 0x3004083743);
    set(0xE5, kFixedWebcam);
    set(0xE6, kFixedWebcam);
    set(0xE8, kFixedWebcam);
    set(0xE9, kFixedWebcam);
    set(0xEB, kFixedWebcam);
    set(0xEC, kFixedWebcam);
    set(0xED, kFixedWebcam);
    set(0xEF, 0x3004083743);
    set(0xF1, kFixedWebcam);
    set(0xF3, kFixedWebcam);
    set(0xFC, 0xBB6040A17C3);
    set(0xFD, 0x3004083743);
    set(0x101, 0x30040A1743);
    set(0x102, 0x40FD77B);
    set(0x105, 0x3084081743);
    set(0x110, kFixedWebcam);
    set(0x111, 0x3004083743);
    set(0x116, 0x7E002050CD77B);
    set(0x118, kOrbi);
    set(0x125, 0x3004083743);
    set(0x126, kWireless);
    set(0x128, 0x36040A1FC3);
    set(0x129, 0x143004083F43);
    set(0x12D, 0x143004083F43);
    set(0x134, kFixedWebcam);
    set(0x135, 0x143004081F43);
    set(0x136, kFixedWebcam);
    set(0x137, 0x30040A3743);
    set(0x13A, kFixedWebcam);
    set(0x13C, kFixedWebcam);
    set(0x1760, 0x4000003);
    set(0x7609, 0x4000003);
}

const DeviceCapabilityConfig &DeviceCapabilityConfig::getInstance()
{
    // A function-local static is initialised once, thread-safely under C++11, on the first call.
    static const DeviceCapabilityConfig instance;
    return instance;
}

std::uint64_t DeviceCapabilityConfig::capabilities(DeviceType type) const
{
    return m_capabilities.value(type, 0);
}

bool DeviceCapabilityConfig::hasCapability(DeviceType type, DeviceCapability capability) const
{
    const std::uint64_t caps = capabilities(type);
    // One shared bit is enough, so a capability value carrying several bits passes when any of
    // them is set.
    const bool result = (caps & capability) != 0;
    qInfo().noquote() << "[DeviceCapabilityConfig] hasCapability:"
                      << "type:" << int(type) << "| caps:" << QString::number(caps, 16)
                      << "| cap:" << QString::number(std::uint64_t(capability), 16) << "| result:" << result;
    return result;
}

bool DeviceCapabilityConfig::matchCapabilities(DeviceType type, std::uint64_t mask, CapabilityMatch mode) const
{
    // Checked before the lookup, so an empty mask matches even a type missing from the table.
    if (mask == 0)
        return true;
    const auto it = m_capabilities.constFind(type);
    if (it == m_capabilities.constEnd())
        return false;
    // Example: mask CAP_FOCUS | CAP_HDR on a type with only CAP_FOCUS gives true for Any and false
    // for All.
    if (mode == CapabilityMatch::Any)
        return (*it & mask) != 0;
    return (*it & mask) == mask;
}
