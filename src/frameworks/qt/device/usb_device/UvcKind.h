#pragma once

// The vocabulary all UVC code shares: which control, what a read
// returns, who asked, and one queued request of the message handler.

#include <QMetaType>

#include <cstdint>
#include <string>

// The controls in DirectShow order; 0 names none.
enum class UvcKind : std::uint16_t {
    None = 0,
    Brightness = 1,
    Contrast = 2,
    Hue = 3,
    Saturation = 4,
    Sharpness = 5,
    Gamma = 6,
    ColorEnable = 7,
    WhiteBalance = 8,
    BacklightCompensation = 9,
    Gain = 10,
    PowerLineFrequency = 11,
    Pan = 12,
    Tilt = 13,
    Roll = 14,
    Zoom = 15,
    Exposure = 16,
    Iris = 17,
    Focus = 18,
};

constexpr int kUvcKindCount = 18;

enum class UvcType : std::uint16_t {
    Get = 0,
    Set = 1,
};

// Carried unchanged from request to result, so the receiver knows whether a
// value answers a user's change.
enum class UvcParamSource : std::uint8_t {
    Internal = 0,
    UserModify = 1,
};

// One control's state. All zeros when the read failed or the camera lacks
// the control. `flags`: 1 automatic, 2 manual.
struct UVCParameter {
    std::int32_t result = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t val = 0;
    std::int32_t def = 0;
    std::int32_t step = 0;
    std::int32_t flags = 0;
    std::int32_t progress = 0;

    bool operator==(const UVCParameter &) const = default;
};

constexpr std::int32_t kUvcFlagAuto = 1;
constexpr std::int32_t kUvcFlagManual = 2;

// One queued request. Times are wall-clock milliseconds truncated to 32 bits;
// compare them only through unsigned 32-bit differences.
struct UvcMsg {
    std::uint16_t type = 0;
    std::uint16_t msg = 0;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    std::int32_t repeat = 0;
    std::int32_t val = 0;
    bool isAuto = false;
    std::uint8_t source = 0;

    std::string toString() const;
};

Q_DECLARE_METATYPE(UVCParameter)
Q_DECLARE_METATYPE(UvcKind)
Q_DECLARE_METATYPE(UvcParamSource)
