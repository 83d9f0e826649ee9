#pragma once

// The metering and focus modes each model offers and starts in. The effect
// reset, the settings store, the state queries and the PTZ page read them.

#include "app/code/DeviceType.h"
#include "app/code/model/device/DeviceCtrlTypes.h"

#include <QMap>
#include <QSet>

struct ModeDefaults
{
    QSet<FocusMode> supportedModes;
    FocusMode defaultMode = FocusMode::Center;
};

class ModelDefaultConfig
{
public:
    // Built on first use, read-only afterwards; no lock.
    static const ModelDefaultConfig &getInstance();

    // The type has an entry with at least one mode.
    bool hasMeterModes(DeviceType type) const;
    bool hasFocusModes(DeviceType type) const;
    // The entry's default; Center (0) for a type without an entry.
    FocusMode defaultMeterMode(DeviceType type) const;
    FocusMode defaultFocusMode(DeviceType type) const;
    bool isMeterModeSupported(DeviceType type, FocusMode mode) const;
    bool isFocusModeSupported(DeviceType type, FocusMode mode) const;
    // Empty for a type without an entry.
    QSet<FocusMode> meterModes(DeviceType type) const;
    QSet<FocusMode> focusModes(DeviceType type) const;

private:
    ModelDefaultConfig();

    QMap<DeviceType, ModeDefaults> m_meter;
    QMap<DeviceType, ModeDefaults> m_focus;
};
