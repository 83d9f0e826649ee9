/*
 * Answers questions about one vendor and product id pair by finding that pair's row in the set.
 * Every query does its own lookup through rowOf and falls back to 0 or false when the pair has no
 * row. The two enumeration filters are built from supportContains and supportKind, so they follow
 * the same rules.
 */
#include "frameworks/qt/device/usb_device/UsbSupportLookup.h"

namespace {
// The row of the pair, or null.
const UsbSupportDevice *rowOf(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    // Only the two ids of the probe are set, so a stored row is found only if the set's hashing
    // and equality ignore the fields left at their defaults here.
    UsbSupportDevice probe;
    probe.vendorId = vid;
    probe.productId = pid;
    const auto found = set.constFind(probe);
    // The pointer points into the set itself and stays valid only while the set is not changed.
    return found == set.constEnd() ? nullptr : &*found;
}
} // namespace

bool supportContains(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    return rowOf(set, vid, pid) != nullptr;
}

std::uint16_t supportKind(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    const auto *row = rowOf(set, vid, pid);
    return row ? static_cast<std::uint16_t>(row->kind) : 0;
}

bool supportIsUpgrade(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    // A pair without a row gives kind 0, so it never counts as an upgrade.
    return supportKind(set, vid, pid) == static_cast<std::uint16_t>(UsbSupportKind::Upgrade);
}

std::uint16_t supportUsagePage(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    const auto *row = rowOf(set, vid, pid);
    return row ? row->usagePage : 0;
}

std::uint16_t supportHidVersion(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    const auto *row = rowOf(set, vid, pid);
    return row ? row->hidProtocolVersion : 0;
}

bool supportHasHid(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    const auto *row = rowOf(set, vid, pid);
    return row && row->hasHid;
}

bool supportIsSonix(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    const auto *row = rowOf(set, vid, pid);
    return row && row->supportSonix;
}

bool enumFilterSupported(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    return supportContains(set, vid, pid);
}

bool enumFilterUvcKind(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    // A pair without a row gives 0 and fails both comparisons, so unsupported devices are filtered
    // out here as well.
    const auto kind = supportKind(set, vid, pid);
    return kind == static_cast<std::uint16_t>(UsbSupportKind::Normal) ||
           kind == static_cast<std::uint16_t>(UsbSupportKind::Excluded);
}
