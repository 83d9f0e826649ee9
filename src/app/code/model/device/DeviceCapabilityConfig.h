#pragma once

// Which features each supported model has. Every device page, optional
// device query and effect reset asks this one compiled-in table; a type
// that is not in it (0xFFFF for a missing device) has no capability.

#include "app/code/DeviceType.h"

#include <QHash>

#include <cstdint>

// One bit per capability; a mask is any OR of them.
enum DeviceCapability : std::uint64_t {
    CAP_DEVICE_MODE = 1ULL << 3,
    CAP_CLOUD_CONTROL = 1ULL << 4,
    CAP_PRESET_POS = 1ULL << 5,
    CAP_FOCUS = 1ULL << 6,
    CAP_METER = 1ULL << 7,
    CAP_UVC_PARAM = 1ULL << 8,
    CAP_UVC_ADVANCE_TITLE = 1ULL << 9,
    CAP_ANTI_FLICKER = 1ULL << 10,
    CAP_HDR = 1ULL << 11,
    CAP_EFFECTS_RESTORE = 1ULL << 12,
    CAP_DEVICE_LIGHT = 1ULL << 13,
    CAP_AUTO_PRIVACY = 1ULL << 14,
    CAP_GESTURE_CONTROL = 1ULL << 15,
    CAP_AUTO_ROTATE = 1ULL << 16,
    CAP_UNION_REMOTE = 1ULL << 17,
    CAP_AUDIO_MODE = 1ULL << 18,
    CAP_MICROPHONE_WIRED = 1ULL << 19,
    CAP_MICROPHONE_WIRELESS = 1ULL << 20,
    CAP_SD_RECORDING_QTY = 1ULL << 21,
    CAP_AUTO_POWER_OFF = 1ULL << 22,
    CAP_POWER_ON_WHEN_USB_CONNECT = 1ULL << 23,
    CAP_LED_INDICATOR_BRIGHTNESS = 1ULL << 24,
    CAP_SINGLE_CLICK_SET_OF_POWER = 1ULL << 25,
    CAP_WIRED_DEVICE_STATUS = 1ULL << 26,
    CAP_DEVICE_INFO = 1ULL << 27,
    CAP_WIFI_INFO = 1ULL << 28,
    CAP_SD_INFO = 1ULL << 29,
    CAP_DEVICE_REMOVE = 1ULL << 30,
    // Exposure, white-balance and focus locks and the power-line frequency
    // through the camera chip's extension unit.
    UVC_EXT_LOCK = 1ULL << 31,
    CAP_FOCUS_MODE = 1ULL << 33,
    CAP_ANTI_FLICKER_AUTO = 1ULL << 34,
    // Preset positions without motors.
    CAP_VIRTUAL_PRESET_POS = 1ULL << 37,
    CAP_RENAME = 1ULL << 38,
    CAP_ADVANCED = 1ULL << 39,
    CAP_HDMI_OUTPUT = 1ULL << 40,
    CAP_CAMERA_DIRECTION = 1ULL << 41,
    CAP_UVC_ZOOM_PARAM = 1ULL << 42,
    CAP_WB_FINE_TUNE = 1ULL << 43,
    CAP_HDR_FPS_LIMITED = 1ULL << 44,
    CAP_TRACK_EVERYTHING = 1ULL << 45,
    CAP_ROLL_AXIS = 1ULL << 46,
    CAP_STABILIZATION = 1ULL << 47,
    CAP_LOW_LIGHT = 1ULL << 48,
    CAP_GESTURE_YES = 1ULL << 50,
};

// How a mask of several bits is tested.
enum class CapabilityMatch : int {
    All = 0, // every bit of the mask
    Any = 1, // one bit of the mask suffices
};

class DeviceCapabilityConfig
{
public:
    // Built on first use, read-only afterwards: callers on any thread read
    // it without a lock.
    static const DeviceCapabilityConfig &getInstance();

    // The type's mask; 0 for a type not in the table.
    std::uint64_t capabilities(DeviceType type) const;
    // The type's mask and the capability share a bit. Logs every call.
    bool hasCapability(DeviceType type, DeviceCapability capability) const;
    // A mask of 0 always matches; otherwise Any needs one of its bits, and
    // every other mode all of them.
    bool matchCapabilities(DeviceType type, std::uint64_t mask, CapabilityMatch mode) const;

private:
    DeviceCapabilityConfig();

    QHash<DeviceType, std::uint64_t> m_capabilities;
};
