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

// The steps by name. 12 is no step.
namespace HidStep {
inline constexpr HidType MusicMode = 0;
inline constexpr HidType HorizontalFlip = 1;
inline constexpr HidType VerticalFlip = 2;
inline constexpr HidType PowerOnPosMode = 3;
inline constexpr HidType PresetPos1Mode = 4;
inline constexpr HidType PresetPos2Mode = 5;
inline constexpr HidType PresetPos3Mode = 6;
inline constexpr HidType PrivacyTime = 7;
inline constexpr HidType Gesture1 = 8;
inline constexpr HidType Gesture2 = 9;
inline constexpr HidType Gesture3 = 10;
inline constexpr HidType FocusWay = 11;
inline constexpr HidType MeterMode = 13;
inline constexpr HidType MusicModeRead = 14;
inline constexpr HidType AutoReverse = 15;
inline constexpr HidType DeviceMode = 16;
inline constexpr HidType FocusLock = 17;
} // namespace HidStep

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
