#pragma once

// The one-byte and 32-bit setting values that devices report and take, shared
// by the device record, the HID and LAN command layers and the device pages.
// Only the values this program tests by name are enumerated; every other
// value a device sends is stored and written back unchanged.

#include <QHashFunctions>
#include <QMetaType>

#include <cstdint>

// The device's working mode.
enum class DeviceMode : std::uint8_t {
    // The pages disable the PTZ controls in this mode.
    Privacy = 2,
};

// Focus and metering modes; both commands carry a region with the mode.
// Average and Spot are metering modes only.
enum class FocusMode : std::uint8_t {
    Center = 0,
    Face = 1,
    // Focus or meter on the region sent with the mode.
    UserArea = 2,
    Average = 3,
    Spot = 4,
};

inline size_t qHash(FocusMode mode, size_t seed = 0) noexcept
{
    return ::qHash(std::uint8_t(mode), seed);
}

// The position a PTZ device takes when it powers on.
enum class DefaultPosMode : std::uint8_t {
    // No stored power-on position.
    Cleared = 0,
    // The position at the moment of the request becomes the power-on one.
    Current = 1,
};

// The device's audio processing mode.
enum class MusicMode : std::uint8_t {
    None = 0,
    Denoise = 1,
    Live = 2,
    Original = 3,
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

// Recording and streaming resolutions, of the camera's card recording and of
// the program's own: 0 "4K" 3840x2160, 1 "2K" 2560x1440, 2 "1080P" 1920x1080,
// 3 "720P" 1280x720, 4 "480P" 864x486, 5 "360P" 640x360.
enum class VideoResolution : std::uint8_t {
    Res4K = 0,
    Res2K = 1,
    Res1080P = 2,
    Res720P = 3,
    Res480P = 4,
    Res360P = 5,
};

// The frame rate itself: 30 is 30 frames per second.
enum class VideoFps : std::uint8_t {
    Fps30 = 30,
    Fps60 = 60,
};

// A delay in seconds (privacy trigger, automatic power-off, recording
// segments); 0 stands for never.
enum class TimeType : std::int32_t {
};

// A direction of the gimbal's relative move.
enum class CloudPlatformDirect : std::int32_t {
    Top = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    Center = 4,
};

// State of a request to the device whose result comes back later (the
// memory card's format).
enum class RequestSta : std::uint8_t {
    None = 0,
    Requesting = 1,
    Succeeded = 2,
    Failed = 3,
};

// Why recording onto the memory card is refused or worth a warning.
enum class SdRecordErrType : std::uint8_t {
    SpeedLow = 1,
    CapacityLow = 2,
    NoCapacity = 3,
    NotMounted = 4,
    EndedByDevice = 5,
    NoCard = 6,
    Conflict = 7,
    PrivacyMode = 8,
    Initialising = 9,
};

Q_DECLARE_METATYPE(DeviceMode)
Q_DECLARE_METATYPE(FocusMode)
Q_DECLARE_METATYPE(DefaultPosMode)
Q_DECLARE_METATYPE(MusicMode)
Q_DECLARE_METATYPE(LightColor)
Q_DECLARE_METATYPE(LightColorType)
Q_DECLARE_METATYPE(VideoResolution)
Q_DECLARE_METATYPE(VideoFps)
Q_DECLARE_METATYPE(TimeType)
Q_DECLARE_METATYPE(CloudPlatformDirect)
Q_DECLARE_METATYPE(RequestSta)
Q_DECLARE_METATYPE(SdRecordErrType)
