#pragma once

#include "frameworks/av/UrlRedaction.h"

#include <QString>

// A push URL ends in its stream key: Qt code logs one through this.
inline QString redactedUrl(const QString &text)
{
    return QString::fromStdString(redactStreamUrls(text.toStdString()));
}
