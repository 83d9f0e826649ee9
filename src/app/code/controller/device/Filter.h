#pragma once

// Image-filter presets: named sets of image-parameter values applied to a
// camera in one step.

#include "FilterParam.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>

// The preset files name presets by the enumerator's name; their "id" numbers
// are another numbering and are not these values.
enum class FilterKey : std::int32_t {
    Default = 0,
    Custom = 1,
    Bright = 2,
    Nostalgia = 3,
    Blues = 4,
    Cold = 5,
    Vivid = 6,
    Invalid = 7,
};

// One parameter value of a preset; also an element of a device's custom
// values in the scenes file, where the key is stored as its number.
struct PresetFilterParam
{
    PresetFilterParam() = default;
    PresetFilterParam(const FilterParamKey &key, int value, bool isAuto);

    // Takes each member only when present with its type; a "key" given as
    // a name is ignored. "value" is cut toward zero and left alone when
    // it does not fit 32 bits.
    void fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    FilterParamKey key = FilterParamKey::BacklightContrast;
    std::int32_t value = 0;
    bool isAuto = false;
};

// One preset as a preset file gives it. Never stored: rebuilt from the files.
class Filter
{
public:
    Filter() = default;
    // Derives `icon` from the key.
    Filter(int index, const FilterKey &key, const QString &filterName,
           const QList<PresetFilterParam> &filterParams, bool isCustom, bool isDefault);

    // "qrc" joined directly to the key's resource path (no slash between);
    // empty for a key without a picture.
    QString filterIconPath() const;

    // Position among the filter objects of its file, from 0.
    int index = 1;
    FilterKey key = FilterKey::Default;
    QString filterName;
    QString icon;
    QList<PresetFilterParam> filterParams;
    bool isCustom = false;
    bool isDefault = false;
};

// Exact, case-sensitive; Invalid for anything else.
FilterKey filterKeyFromName(const QString &name);
// "Unknown" for Invalid and any other value.
QString filterKeyName(const FilterKey &key);
// The current translation of one of the seven preset names, taken anew on
// each call; "Unknown" for any other text.
QString filterDisplayName(const QString &filterName);

Q_DECLARE_METATYPE(FilterKey)
Q_DECLARE_METATYPE(PresetFilterParam)
Q_DECLARE_METATYPE(Filter)
