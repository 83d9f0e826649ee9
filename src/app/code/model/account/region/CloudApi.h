#pragma once

#include "app/code/model/CloudSettings.h"

#include <QString>

// Paths and names of the maker's cloud API that several clients share. The
// hosts, ids and keys are settings (CloudSettings).
namespace CloudApi {

inline const QString ApiPath = QStringLiteral("/api/v1");
inline const QString FileUploadPath = QStringLiteral("/api/v1/file_upload");
inline const QString GoogleCallbackPath = QStringLiteral("/api/v1/login/callback/google");
inline const QString AppleCallbackPath = QStringLiteral("/api/v1/login/callback/apple");
inline const QString IpCheckPath = QStringLiteral("/ip2location/api/v1/ip/check");

// region.json in the configuration folder, and its one member.
inline const QString RegionFileName = QStringLiteral("/region.json");
inline const QString RegionKey = QStringLiteral("region");

// The account token storage: its folder in the configuration folder and its
// two files.
inline const QString AccountFolder = QStringLiteral("/account");
inline const QString AuthTokenFile = QStringLiteral("/auth_token.dat");
inline const QString UserCacheFile = QStringLiteral("/user_cache.dat");

// The host every other answer falls back to.
inline QString fallbackApiHost()
{
    return CloudSettings::value(CloudSetting::GlobalApiHost);
}

inline QString ipCheckUrl()
{
    return CloudSettings::value(CloudSetting::IpCheckHost) + IpCheckPath;
}

} // namespace CloudApi
