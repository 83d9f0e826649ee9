#pragma once

// Small value types the device page's controller shares with the remote
// control, the hotkeys and the device views.

#include <QMetaType>

#include <cstdint>

// A volume or an audio offset as the microphone sliders carry it.
using VXSliderValueType = double;

// One step of a device's pending HID restore chain (0 music mode, 1 and 2
// the flips, 3 to 6 the position modes, 7 privacy time, 8 to 10 gestures,
// 11 focus way, 13 meter mode, 14 music mode read back, 15 automatic flip
// off, 16 device mode, 17 focus lock).
using HidType = std::int32_t;

// Which way a hotkey or remote key steps an image parameter or the digital
// zoom.
enum class HotKeyUpdateUVCParamType : std::int32_t {
    StepUp = 0,
    StepDown = 1,
};

// A view action that excludes the others while it is on. Only the two
// rotations reach the controller; other values leave the rotation alone.
enum class ViewMutexType : std::int32_t {
    RotateAnticlockwise = 4,
    RotateClockwise = 5,
};

Q_DECLARE_METATYPE(HotKeyUpdateUVCParamType)
Q_DECLARE_METATYPE(ViewMutexType)
