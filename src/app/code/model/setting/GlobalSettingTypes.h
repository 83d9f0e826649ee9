#pragma once

// The value types of the user's global settings, shared by every part of the
// program that reads or changes them. The settings store whatever value they
// are given; the enumerators name the values the settings pages offer.

#include "app/code/model/device/DeviceCtrlTypes.h" // VideoResolution, VideoFps, TimeType

#include <QMetaType>

#include <cstdint>

// The canvas shape.
enum class AspectRatioType : std::uint8_t {
    Landscape = 0, // 16:9
    Portrait = 1,  // 9:16, the canvas's width and height swapped
};

// Bit-rate level.
enum class VideoBitrate : std::uint8_t {
    Auto = 0,
    High = 1,
    Middle = 2,
    Low = 3,
};

// The user-interface language; 0 lets the language manager follow the
// system or the choice made at installation.
enum class LanguageType : std::int32_t {
    None = 0,
    English = 1,
    SimplifiedChinese = 2,
    TraditionalChinese = 3,
    Japanese = 4,
    German = 5,
    French = 6,
    Spanish = 7,
    Italian = 8,
    Portuguese = 9,
    Thai = 10,
    Vietnamese = 11,
    Indonesian = 12,
    Malay = 13,
    Filipino = 14,
};

enum class ThemeMode : std::uint8_t {
    Light = 0,
    Dark = 1,
};

Q_DECLARE_METATYPE(AspectRatioType)
Q_DECLARE_METATYPE(VideoBitrate)
Q_DECLARE_METATYPE(LanguageType)
Q_DECLARE_METATYPE(ThemeMode)
