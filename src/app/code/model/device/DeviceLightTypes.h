#pragma once

// The one-byte values of gestures, lights and keys that the device pages
// hand to the HID and LAN senders and that device replies carry back. Only
// the values this program tests by name are enumerated; every other value
// passes through unchanged.

#include <QMetaType>

#include <cstdint>

enum class GestureType : std::uint8_t {
    Palm = 2,
    Yes = 3,
};

// The program's numbering of the device lights. 256 names a light the
// device reported under a number the program does not know.
enum class LedIndicatorType : std::uint16_t {
    Status = 1,
    Battery = 3,
    Ambient = 4,
    FillLight = 255,
    Unknown = 256,
};

// The same lights as the HID protocol numbers them.
enum class HidLedIndicatorType : std::uint16_t {
    Status = 0,
    Battery = 1,
    Ambient = 3,
    FillLight = 255,
    Unknown = 256,
};

// Mode byte of the fill light.
enum class RepairLightMode : std::uint8_t {
    Color = 3,
    // Goes with the white preset colour.
    White = 4,
};

// Which light a fill-light command addresses.
enum class LightId : std::uint8_t {
    Main = 0,
};

// A device key and the function its short press runs.
enum class SingleClickKeyType : std::uint8_t {
};
enum class SingleClickFunType : std::uint8_t {
};

// 1 to 0, 2 to 2, 3 to 1, 4 to 3, 255 to 255; any other to Unknown.
constexpr HidLedIndicatorType toHidLedIndicator(LedIndicatorType type)
{
    switch (static_cast<unsigned>(type)) {
    case 1:
        return HidLedIndicatorType(0);
    case 2:
        return HidLedIndicatorType(2);
    case 3:
        return HidLedIndicatorType(1);
    case 4:
        return HidLedIndicatorType(3);
    case 255:
        return HidLedIndicatorType(255);
    default:
        return HidLedIndicatorType::Unknown;
    }
}

// The reverse of toHidLedIndicator.
constexpr LedIndicatorType fromHidLedIndicator(HidLedIndicatorType type)
{
    switch (static_cast<unsigned>(type)) {
    case 0:
        return LedIndicatorType(1);
    case 1:
        return LedIndicatorType(3);
    case 2:
        return LedIndicatorType(2);
    case 3:
        return LedIndicatorType(4);
    case 255:
        return LedIndicatorType(255);
    default:
        return LedIndicatorType::Unknown;
    }
}

Q_DECLARE_METATYPE(GestureType)
Q_DECLARE_METATYPE(LedIndicatorType)
Q_DECLARE_METATYPE(HidLedIndicatorType)
Q_DECLARE_METATYPE(RepairLightMode)
Q_DECLARE_METATYPE(LightId)
Q_DECLARE_METATYPE(SingleClickKeyType)
Q_DECLARE_METATYPE(SingleClickFunType)
