#pragma once

#include <QString>

namespace LiveCustomizedConfig {

// The stored settings of one custom RTMP target.
struct Config
{
    int id = -1;
    QString name;
    QString url;
    QString key;
    QString iconName = QStringLiteral("customized");
};

} // namespace LiveCustomizedConfig
