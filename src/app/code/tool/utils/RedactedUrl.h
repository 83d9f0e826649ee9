#pragma once

#include "frameworks/av/UrlRedaction.h"

#include <QString>

// A push URL ends in its stream key: Qt code logs one through this, typed
// with its scheme or without.
inline QString redactedUrl(const QString &address)
{
    return QString::fromStdString(redactStreamAddress(address.toStdString()));
}
