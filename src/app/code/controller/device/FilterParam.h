#pragma once

// The image parameters as the camera pages, the scenes file and the device
// view controller speak of them, and the camera's reading of each.

#include "frameworks/qt/device/usb_device/UvcKind.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <cstdint>

// Values 0 to 11 have key names; 12 to 17 are UVC controls no view shows;
// 18 is no parameter. The numbers are stored in the scenes file.
enum class FilterParamKey : std::int32_t {
    Brightness = 0,
    Contrast = 1,
    EV = 2,
    Gain = 3,
    Sharpness = 4,
    Saturation = 5,
    Hue = 6,
    WhiteBalance = 7,
    BacklightContrast = 8,
    PowerLineFrequency = 9,
    Zoom = 10,
    Focus = 11,
    Roll = 12,
    Gamma = 13,
    ColorEnable = 14,
    Pan = 15,
    Tilt = 16,
    Iris = 17,
    Invalid = 18,
};

// One image parameter for the views. `isAuto` caches whether the reading's
// flags word says automatic (1); the flags and the cache are set apart on
// purpose, so the views can show a pending switch before the camera answers.
class FilterParam
{
public:
    FilterParam() = default;
    // Label (the key's name) and the display flags follow from the key.
    explicit FilterParam(FilterParamKey key);
    // A camera's reading; automatic when its flags are 1.
    FilterParam(FilterParamKey key, const UVCParameter &uvcParameter);

    int getFlags() const { return uvcParameter.flags; }
    bool getIsAuto() const { return isAuto; }
    bool isAutoFlags() const { return uvcParameter.flags == kUvcFlagAuto; }
    bool getIsShowAuto() const { return isShowAuto; }
    int getVal() const { return uvcParameter.val; }
    int getMin() const { return uvcParameter.min; }
    int getMax() const { return uvcParameter.max; }
    UVCParameter getUvcParameter() const { return uvcParameter; }

    // Replaces the reading; `isAuto` stays.
    void setUvcParameter(const UVCParameter &parameter) { uvcParameter = parameter; }
    void setValue(int value) { uvcParameter.val = value; }
    void setIsAuto(bool value) { isAuto = value; }
    // The flags only; `isAuto` stays until `syncAutoFromFlags`.
    void setFlagsFromAuto(bool autoOn);
    void setAuto(bool autoOn);
    void syncAutoFromFlags() { isAuto = isAutoFlags(); }

    // Reads nothing at all unless "key" holds one of the twelve key names;
    // then takes each member that is present with its type. `isAuto` is not
    // stored: callers that need it run `syncAutoFromFlags`.
    void fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    FilterParamKey key = FilterParamKey::BacklightContrast;
    QString label;
    bool isImgAdjust = false;
    bool isShowAuto = false;
    bool isAuto = false;
    bool isShowLock = false;
    bool isDefaultAuto = false;
    UVCParameter uvcParameter;
};

// Every word of the reading: each member read only when it is a number, as a
// 64-bit whole number (a fraction reads as 0) cut to its low 32 bits.
void uvcParameterFromJson(const QJsonObject &object, UVCParameter &parameter);
QJsonObject uvcParameterToJson(const UVCParameter &parameter);

// Exact, case-sensitive; Invalid for anything else, "Unknown" included.
FilterParamKey filterParamKeyFromName(const QString &name);
// "Unknown" for keys without a name (12 and above).
QString filterParamKeyName(FilterParamKey key);
// The untranslated source text of the key's on-screen label; "Empty" for keys
// without a name.
const char *filterParamKeyDisplayText(const FilterParamKey &key);

// The power-line control's values: 1 for "50Hz", 2 for "60Hz", 0 otherwise.
int powerLineFrequencyFromName(const QString &name);
QString powerLineFrequencyName(const int &value);

Q_DECLARE_METATYPE(FilterParamKey)
Q_DECLARE_METATYPE(FilterParam)
