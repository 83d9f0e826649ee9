#pragma once

// The one-byte and 32-bit setting values that devices report and take, shared
// by the device record, the HID and LAN command layers and the device pages.
// Only the values this program tests by name are enumerated; every other
// value a device sends is stored and written back unchanged.

#include <QMetaType>

#include <cstdint>

// The device's working mode.
enum class DeviceMode : std::uint8_t {
    // The pages disable the PTZ controls in this mode.
    Privacy = 2,
};

// Focus and metering modes; both commands carry a region with the mode.
enum class FocusMode : std::uint8_t {
    // Focus or meter on the region sent with the mode.
    UserArea = 2,
};

// The position a PTZ device takes when it powers on.
enum class DefaultPosMode : std::uint8_t {
    // No stored power-on position.
    Cleared = 0,
    // The position at the moment of the request becomes the power-on one.
    Current = 1,
};

// The device's audio processing mode.
enum class MusicMode : std::uint8_t {
};

// Preset colours of the LED indicator and the fill light.
enum class LightColor : std::uint8_t {
    // Nothing reported yet, or a colour that matches no preset.
    Unknown = 255,
};

// Colour type of the fill light.
enum class LightColorType : std::uint8_t {
    Unknown = 255,
};

// A delay in seconds (privacy trigger, automatic power-off, recording
// segments); 0 stands for never.
enum class TimeType : std::int32_t {
};

Q_DECLARE_METATYPE(DeviceMode)
Q_DECLARE_METATYPE(FocusMode)
Q_DECLARE_METATYPE(DefaultPosMode)
Q_DECLARE_METATYPE(MusicMode)
Q_DECLARE_METATYPE(LightColor)
Q_DECLARE_METATYPE(LightColorType)
Q_DECLARE_METATYPE(TimeType)
