#pragma once

// Questions about a vendor and product id asked of the set of supported
// devices. The set holds one row per id pair; a pair without a row answers
// 0 or false, so a kind of 0 means "not supported".

#include "app/code/SupportDeviceConfig.h"

#include <QSet>

#include <cstdint>

using UsbSupportSet = QSet<UsbSupportDevice>;

bool supportContains(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid);
// 1 normal, 2 upgrade mode, 3 remote receiver, 4 excluded; 0 without a row.
std::uint16_t supportKind(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid);
bool supportIsUpgrade(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid);
std::uint16_t supportUsagePage(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid);
// 1 or 2; 0 for a row without HID as for no row (supportContains tells them apart).
std::uint16_t supportHidVersion(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid);
bool supportHasHid(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid);
bool supportIsSonix(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid);

// The two filters of the USB enumeration: which raw devices are supported at
// all, and which of them are listed as cameras of their own (normal and
// excluded devices, not those in upgrade mode or remote receivers).
bool enumFilterSupported(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid);
bool enumFilterUvcKind(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid);
