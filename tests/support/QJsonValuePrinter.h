#pragma once

// gtest's printer for QJsonValue: failure messages show the value as JSON,
// not its bytes.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <ostream>

inline void PrintTo(const QJsonValue &value, std::ostream *os)
{
    // A document holds no bare value: the value goes in a one-element array.
    *os << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}
