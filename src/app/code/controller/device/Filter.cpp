/*
 * Maps the seven preset keys to their names and picture resources through one table whose position
 * is the key's value, and moves preset parameter values to and from JSON. Every lookup by key goes
 * through `rowOf`, so any value outside 0 to 6 gets an empty or "Unknown" answer. Every lookup by
 * name scans the same table, which is why a name and its key stay paired by position. `Filter`
 * reads the table once, in its constructor, to fill `icon`.
 */
#include "Filter.h"

#include "app/code/language/LanguageManagerV2.h"

#include <QJsonValue>

#include <array>
#include <cmath>
#include <limits>

namespace {

struct FilterRow
{
    // The exact, case-sensitive text that name lookups compare against; `filterDisplayName` also
    // passes it to the translator as the lookup key.
    const char *name;
    // A resource path; Custom has no picture of its own and shows a grey
    // placeholder symbol.
    const char *icon;
};

// Indexed by key value, 0 to 6.
constexpr std::array<FilterRow, 7> kFilterRows{{
    {"Default", ":res2/data/image/picture/filter/Default.png"},
    {"Custom", ":res2/data/image/icon/none/gray.svg"},
    {"Bright", ":res2/data/image/picture/filter/Bright.png"},
    {"Nostalgia", ":res2/data/image/picture/filter/Nostalgia.png"},
    {"Blues", ":res2/data/image/picture/filter/Blues.png"},
    {"Cold", ":res2/data/image/picture/filter/Cold.png"},
    {"Vivid", ":res2/data/image/picture/filter/Vivid.png"},
}};

// Bounds-checks the key's underlying number against the table size. Invalid (7) equals the size,
// so it gets null, and so does any cast-in value outside 0 to 6.
const FilterRow *rowOf(FilterKey key)
{
    const auto index = static_cast<std::int32_t>(key);
    if (index < 0 || index >= static_cast<std::int32_t>(kFilterRows.size()))
        return nullptr;
    return &kFilterRows[static_cast<std::size_t>(index)];
}

// Truncation toward zero is only defined for numbers whose whole part fits.
bool fitsInt32AfterTruncation(double number)
{
    // Strict comparison against one past each limit: -2147483648.9 truncates to the minimum and is
    // accepted, 2147483647.9 truncates to the maximum, but 2147483648.0 is rejected.
    constexpr double below = double(std::numeric_limits<std::int32_t>::min()) - 1.0;
    constexpr double above = double(std::numeric_limits<std::int32_t>::max()) + 1.0;
    return number > below && number < above;
}

} // namespace

PresetFilterParam::PresetFilterParam(const FilterParamKey &key, int value, bool isAuto)
    : key(key)
    , value(value)
    , isAuto(isAuto)
{
}

void PresetFilterParam::fromJson(const QJsonObject &object)
{
    const QJsonValue autoValue = object.value(QLatin1String("isAuto"));
    // A member that is missing or of the wrong type leaves the current value, so this call layers
    // the JSON over whatever the object already holds.
    if (autoValue.isBool())
        isAuto = autoValue.toBool();
    const QJsonValue keyValue = object.value(QLatin1String("key"));
    if (keyValue.isDouble())
        key = static_cast<FilterParamKey>(keyValue.toInt(0));
    const QJsonValue numberValue = object.value(QLatin1String("value"));
    if (numberValue.isDouble()) {
        const double number = numberValue.toDouble();
        if (fitsInt32AfterTruncation(number))
            value = static_cast<std::int32_t>(std::trunc(number));
    }
}

// Always writes all three members, with the key as its number, which is the form `fromJson` reads
// back.
QJsonObject PresetFilterParam::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("isAuto"), isAuto);
    object.insert(QLatin1String("key"), static_cast<int>(key));
    object.insert(QLatin1String("value"), value);
    return object;
}

Filter::Filter(int index, const FilterKey &key, const QString &filterName,
               const QList<PresetFilterParam> &filterParams, bool isCustom, bool isDefault)
    : index(index)
    , key(key)
    , filterName(filterName)
    , filterParams(filterParams)
    , isCustom(isCustom)
    , isDefault(isDefault)
{
    // Set only here, so assigning `key` later leaves `icon` unchanged.
    icon = filterIconPath();
}

QString Filter::filterIconPath() const
{
    const FilterRow *row = rowOf(key);
    if (!row)
        return QString();
    // For example, Default gives "qrc:res2/data/image/picture/filter/Default.png".
    return QLatin1String("qrc") + QLatin1String(row->icon);
}

FilterKey filterKeyFromName(const QString &name)
{
    // The loop index is the key because the table is ordered by key value.
    for (std::size_t i = 0; i < kFilterRows.size(); ++i) {
        if (name == QLatin1String(kFilterRows[i].name))
            return static_cast<FilterKey>(i);
    }
    return FilterKey::Invalid;
}

QString filterKeyName(const FilterKey &key)
{
    const FilterRow *row = rowOf(key);
    return QString::fromLatin1(row ? row->name : "Unknown");
}

QString filterDisplayName(const QString &filterName)
{
    for (const FilterRow &row : kFilterRows) {
        if (filterName == QLatin1String(row.name))
            return LanguageManagerV2::getInstance()->translate(row.name);
    }
    return QStringLiteral("Unknown");
}
