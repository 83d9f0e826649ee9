/*
 * Two static readers, each of which looks up the key once and converts the value according to its
 * JSON kind.
 */
#include "JsonUtils.h"

#include <QJsonValue>

JsonUtils *JsonUtils::getInstance()
{
    static JsonUtils instance;
    return &instance;
}

int JsonUtils::getInt(const QJsonObject &object, const QString &key, int defaultValue)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return defaultValue;
    const QJsonValue value = *it;
    // toInt(0) gives 0 for a number that is not whole or does not fit in an int, such as 3.5 or
    // 3e10; the default is not used for these.
    if (value.isDouble())
        return value.toInt(0);
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().toInt(&ok, 10);
        return ok ? number : defaultValue;
    }
    return defaultValue;
}

QString JsonUtils::getString(const QJsonObject &object, const QString &key,
                             const QString &defaultValue)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return defaultValue;
    const QJsonValue value = *it;
    if (value.isString())
        return value.toString();
    // For example, 3.0 gives "3" and 1234567 gives "1.23457e+06".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 6);
    return defaultValue;
}
