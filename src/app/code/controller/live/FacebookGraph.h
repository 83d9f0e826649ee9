#pragma once

#include "OAuthBase.h"

#include "app/code/model/CloudSettings.h"

#include <QJsonObject>

namespace LivePlatform {

// An address of Facebook's Graph API (the Facebook and Instagram logins);
// the values (ids, tokens) are percent-encoded.
inline QString facebookGraphUrl(const QString &path, const QList<std::pair<QString, QString>> &items = {})
{
    return OAuthBase::urlWithQuery(CloudSettings::value(CloudSetting::FacebookGraphHost) + QStringLiteral("/v18.0") + path,
                                   items);
}

// The message of a Graph reply's "error" object; empty when there is none.
inline QString facebookGraphError(const QJsonObject &body)
{
    return body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

} // namespace LivePlatform
