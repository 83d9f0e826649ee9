/*
 * Keeps one table of the twelve named image parameters, indexed by key value, that supplies each
 * parameter's name, on-screen source text and view flags. A second table pairs JSON member names
 * with `UVCParameter` member pointers, so reading and writing a camera reading walk the same eight
 * words in one loop. `FilterParam` takes its label and flags from the first table when it is
 * built. Its JSON form names the key by text, while the camera's automatic state lives in the
 * reading's flags word and is copied into `isAuto` only on request. The power-line helpers convert
 * between the control's numbers and their display names.
 */
#include "FilterParam.h"

#include <QJsonValue>

#include <array>
#include <utility>

namespace {

struct KeyRow
{
    const char *name;
    // Differs from `name` for some keys, for example EV shows "Explosure" and PowerLineFrequency
    // shows "AntiFlicker".
    const char *displayText;
    bool isImgAdjust;
    bool isShowAuto;
    // Also gives isDefaultAuto: the views offer a lock exactly for the
    // parameters that start automatic.
    bool isShowLock;
};

// Indexed by key value, 0 to 11.
constexpr std::array<KeyRow, 12> kKeyRows{{
    {"Brightness", "Brightness", true, false, false},
    {"Contrast", "Contrast", true, false, false},
    {"EV", "Explosure", true, true, true},
    {"Gain", "ExplosureGain", true, false, false},
    {"Sharpness", "Sharpness", true, false, false},
    {"Saturation", "Saturation", true, false, false},
    {"Hue", "ColorTone", true, false, false},
    {"WhiteBalance", "WhiteBalance", true, true, true},
    {"BacklightContrast", "BacklightContrast", false, false, false},
    {"PowerLineFrequency", "AntiFlicker", false, false, false},
    {"Zoom", "Zoom", false, false, false},
    {"Focus", "Focus", false, true, false},
}};

constexpr const char *kUnknownName = "Unknown";
constexpr const char *kEmptyDisplayText = "Empty";

// Keys 12 to 18 (Roll through Invalid) get null here, so they fall back to "Unknown", "Empty" and
// all-false flags.
const KeyRow *rowOf(FilterParamKey key)
{
    const auto index = static_cast<std::int32_t>(key);
    if (index < 0 || index >= static_cast<std::int32_t>(kKeyRows.size()))
        return nullptr;
    return &kKeyRows[static_cast<std::size_t>(index)];
}

// Member pointers let `uvcParameterFromJson` and `uvcParameterToJson` share one list; adding a
// word here adds it to both directions.
constexpr std::array<std::pair<const char *, std::int32_t UVCParameter::*>, 8> kUvcWords{{
    {"result", &UVCParameter::result},
    {"min", &UVCParameter::min},
    {"max", &UVCParameter::max},
    {"val", &UVCParameter::val},
    {"def", &UVCParameter::def},
    {"step", &UVCParameter::step},
    {"flags", &UVCParameter::flags},
    {"progress", &UVCParameter::progress},
}};

std::int32_t flagsFor(bool autoOn)
{
    return autoOn ? kUvcFlagAuto : kUvcFlagManual;
}

} // namespace

FilterParam::FilterParam(FilterParamKey key)
    : key(key)
    , label(filterParamKeyName(key))
{
    // A key without a row keeps every flag false; its label is still set, to "Unknown".
    if (const KeyRow *row = rowOf(key)) {
        isImgAdjust = row->isImgAdjust;
        isShowAuto = row->isShowAuto;
        isShowLock = row->isShowLock;
        isDefaultAuto = row->isShowLock;
    }
}

FilterParam::FilterParam(FilterParamKey key, const UVCParameter &uvcParameter)
    : FilterParam(key)
{
    this->uvcParameter = uvcParameter;
    // Unlike `setUvcParameter`, this constructor derives `isAuto` from the flags, so a fresh
    // reading starts consistent.
    syncAutoFromFlags();
}

void FilterParam::setFlagsFromAuto(bool autoOn)
{
    uvcParameter.flags = flagsFor(autoOn);
}

void FilterParam::setAuto(bool autoOn)
{
    // Sets the cache and the flags together, unlike `setFlagsFromAuto`, which leaves the cache
    // behind.
    isAuto = autoOn;
    uvcParameter.flags = flagsFor(autoOn);
}

void FilterParam::fromJson(const QJsonObject &object)
{
    const QJsonValue keyValue = object.value(QLatin1String("key"));
    if (!keyValue.isString())
        return;
    const FilterParamKey named = filterParamKeyFromName(keyValue.toString());
    if (named == FilterParamKey::Invalid)
        return;
    // A key change does not reset `label`; when "label" is absent it keeps the text that belonged
    // to the previous key.
    key = named;

    const QJsonValue labelValue = object.value(QLatin1String("label"));
    if (labelValue.isString())
        label = labelValue.toString();
    // Pointers to the four booleans let one loop apply the same present-and-boolean rule to each.
    const std::pair<const char *, bool *> flags[] = {
        {"isImgAdjust", &isImgAdjust},
        {"isShowAuto", &isShowAuto},
        {"isShowLock", &isShowLock},
        {"isDefaultAuto", &isDefaultAuto},
    };
    for (const auto &[name, field] : flags) {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isBool())
            *field = value.toBool();
    }
    const QJsonValue reading = object.value(QLatin1String("UvcParameter"));
    // Read into the existing reading, so its members that are absent from the JSON keep their
    // current values.
    if (reading.isObject())
        uvcParameterFromJson(reading.toObject(), uvcParameter);
}

// Writes every member except `isAuto`, with the key as its name, so `fromJson` accepts what this
// writes for keys 0 to 11.
QJsonObject FilterParam::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("key"), filterParamKeyName(key));
    object.insert(QLatin1String("label"), label);
    object.insert(QLatin1String("isImgAdjust"), isImgAdjust);
    object.insert(QLatin1String("isShowAuto"), isShowAuto);
    object.insert(QLatin1String("isShowLock"), isShowLock);
    object.insert(QLatin1String("isDefaultAuto"), isDefaultAuto);
    object.insert(QLatin1String("UvcParameter"), uvcParameterToJson(uvcParameter));
    return object;
}

void uvcParameterFromJson(const QJsonObject &object, UVCParameter &parameter)
{
    // Example: 4294967295 keeps its low 32 bits 0xFFFFFFFF and becomes -1; 4294967296 becomes 0.
    for (const auto &[name, word] : kUvcWords) {
        const QJsonValue value = object.value(QLatin1String(name));
        if (!value.isDouble())
            continue;
        // Modular narrowing: the low 32 bits of the 64-bit number.
        parameter.*word = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(value.toInteger(0))));
    }
}

QJsonObject uvcParameterToJson(const UVCParameter &parameter)
{
    QJsonObject object;
    // Widened to 64 bits on the way out; every 32-bit value reads back unchanged through the
    // narrowing above.
    for (const auto &[name, word] : kUvcWords)
        object.insert(QLatin1String(name), static_cast<qint64>(parameter.*word));
    return object;
}

FilterParamKey filterParamKeyFromName(const QString &name)
{
    // Same position-as-key scheme as the key table, so the returned key is always 0 to 11 or
    // Invalid.
    for (std::size_t i = 0; i < kKeyRows.size(); ++i) {
        if (name == QLatin1String(kKeyRows[i].name))
            return static_cast<FilterParamKey>(i);
    }
    return FilterParamKey::Invalid;
}

QString filterParamKeyName(FilterParamKey key)
{
    const KeyRow *row = rowOf(key);
    return QString::fromLatin1(row ? row->name : kUnknownName);
}

const char *filterParamKeyDisplayText(const FilterParamKey &key)
{
    const KeyRow *row = rowOf(key);
    return row ? row->displayText : kEmptyDisplayText;
}

// Exact text only: "50 Hz" or "50hz" give 0.
int powerLineFrequencyFromName(const QString &name)
{
    if (name == QLatin1String("50Hz"))
        return 1;
    if (name == QLatin1String("60Hz"))
        return 2;
    return 0;
}

QString powerLineFrequencyName(const int &value)
{
    // 0 and every unlisted value give "Unknown", so 0 does not survive a trip through the two
    // functions.
    switch (value) {
    case 1:
        return QStringLiteral("50Hz");
    case 2:
        return QStringLiteral("60Hz");
    default:
        return QString::fromLatin1(kUnknownName);
    }
}
