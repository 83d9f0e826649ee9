/*
 * Fixed per-model tables of metering and focus modes, filled once in the constructor of a shared
 * const instance and then only read. Each table entry holds a supported set plus a default. A
 * model absent from a table reads as a value-constructed entry with an empty set, so its support
 * checks and has-queries return false.
 */
#include "ModelDefaultConfig.h"

#include <initializer_list>

namespace {

// Gives every listed type the same entry; a type listed again in a later call replaces its earlier
// entry, since QMap::insert overwrites.
void fill(QMap<DeviceType, ModeDefaults> &map, std::initializer_list<int> types, FocusMode defaultMode,
          std::initializer_list<FocusMode> supported)
{
    for (const int type : types)
        map.insert(DeviceType(type), ModeDefaults{QSet<FocusMode>(supported), defaultMode});
}

// A present entry with an empty set counts the same as no entry.
bool hasModes(const QMap<DeviceType, ModeDefaults> &map, DeviceType type)
{
    const auto it = map.constFind(type);
    return it != map.constEnd() && !it->supportedModes.isEmpty();
}

} // namespace

ModelDefaultConfig::ModelDefaultConfig()
{
    using enum FocusMode;
    fill(m_meter, {0xDD}, Average, {Average, Center, Spot});
    fill(m_meter, {0x126}, Average, {Average, Center, Spot});
    fill(m_meter, {0xC6, 0xC7, 0xC8}, Center, {Center, Face});
    fill(m_meter, {0xFC}, Center, {Center, Face, UserArea});
    fill(m_meter, {0x128}, Center, {Center, UserArea});

    fill(m_focus, {0xFC}, Center, {Center, Face, UserArea});
    fill(m_focus, {0x128}, Center, {Center, UserArea});
    // 0x116 appears only in the focus table, so hasMeterModes(0x116) is false and meterModes
    // returns an empty set.
    fill(m_focus, {0x116}, Face, {Center, Face, UserArea});
}

const ModelDefaultConfig &ModelDefaultConfig::getInstance()
{
    static const ModelDefaultConfig instance;
    return instance;
}

bool ModelDefaultConfig::hasMeterModes(DeviceType type) const
{
    return hasModes(m_meter, type);
}

bool ModelDefaultConfig::hasFocusModes(DeviceType type) const
{
    return hasModes(m_focus, type);
}

// For a type with no entry this returns the default mode of a value-constructed ModeDefaults, not
// a value from the table.
FocusMode ModelDefaultConfig::defaultMeterMode(DeviceType type) const
{
    return m_meter.value(type).defaultMode;
}

FocusMode ModelDefaultConfig::defaultFocusMode(DeviceType type) const
{
    return m_focus.value(type).defaultMode;
}

bool ModelDefaultConfig::isMeterModeSupported(DeviceType type, FocusMode mode) const
{
    return m_meter.value(type).supportedModes.contains(mode);
}

bool ModelDefaultConfig::isFocusModeSupported(DeviceType type, FocusMode mode) const
{
    return m_focus.value(type).supportedModes.contains(mode);
}

QSet<FocusMode> ModelDefaultConfig::meterModes(DeviceType type) const
{
    return m_meter.value(type).supportedModes;
}

QSet<FocusMode> ModelDefaultConfig::focusModes(DeviceType type) const
{
    return m_focus.value(type).supportedModes;
}
