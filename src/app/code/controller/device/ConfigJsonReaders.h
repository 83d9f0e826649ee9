#pragma once

// Member readers shared by the device page's configuration records: each
// takes a member only when it is present with the expected JSON type and
// otherwise leaves the field as it was.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>

inline void readBool(const QJsonObject &object, const char *member, bool &field)
{
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isBool())
        field = value.toBool();
}

inline void readDouble(const QJsonObject &object, const char *member, double &field)
{
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isDouble())
        field = value.toDouble();
}

inline void readString(const QJsonObject &object, const char *member, QString &field)
{
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isString())
        field = value.toString();
}

// A whole number within 32 bits; any other number gives 0.
inline void readInt32(const QJsonObject &object, const char *member, std::int32_t &field)
{
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isDouble())
        field = value.toInt(0);
}

// A whole number (a fraction gives 0) cut to the field's width.
template<typename Field>
void readNarrowed(const QJsonObject &object, const char *member, Field &field)
{
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isDouble())
        field = static_cast<Field>(static_cast<std::uint64_t>(value.toInteger(0)));
}

// The top-level object of a configuration file. After the file store's own
// report, a file that is missing, unreadable, not JSON or not an object is
// reported once more and read as an empty object, with `*ok` false.
QJsonObject readConfigJsonObject(const QString &path, bool *ok = nullptr);
