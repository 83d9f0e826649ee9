#pragma once

#include "OAuthBase.h"

#include "app/code/model/CloudSettings.h"

namespace LivePlatform {

// An address of Facebook's Graph API (the Facebook and Instagram logins);
// the values (ids, tokens) are percent-encoded.
inline QString facebookGraphUrl(const QString &path, const QList<std::pair<QString, QString>> &items = {})
{
    return OAuthBase::urlWithQuery(CloudSettings::value(CloudSetting::FacebookGraphHost) + QStringLiteral("/v18.0") + path,
                                   items);
}

} // namespace LivePlatform
