#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// Lenient readers of values that peers store either as numbers or as text.
class JsonUtils : public QObject
{
    Q_OBJECT
public:
    static JsonUtils *getInstance();

    // A whole number that fits 32 bits, or decimal text. Any other number
    // gives 0; a missing key, unparsable text or another kind the default.
    static int getInt(const QJsonObject &object, const QString &key, int defaultValue);
    // Text as it is, or a number in six significant digits; the default for
    // a missing key or another kind.
    static QString getString(const QJsonObject &object, const QString &key,
                             const QString &defaultValue);

private:
    JsonUtils() = default;
};
