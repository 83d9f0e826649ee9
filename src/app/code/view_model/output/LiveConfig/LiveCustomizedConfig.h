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
    // What live.json holds for an address kept whole, and for a key, that
    // this user's key did not open (a key file made anew, another machine):
    // written back as it stands until the user types that field again, so
    // the right key file brings the target back. Empty when it opened.
    QString sealedUrl;
    QString sealedKey;
};

} // namespace LiveCustomizedConfig
