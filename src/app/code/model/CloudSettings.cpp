/*
 * Resolves each CloudSetting to a string: a run-time override when one is set, otherwise the value
 * the build supplies. Overrides live in one hash keyed by the enum's int value and guarded by a
 * read-write lock. value reads the hash, and setValue, reset and resetAll write it. buildDefault
 * touches no shared state, so it takes no lock. Once an override is removed, the next call to
 * value falls back to the build default.
 */
#include "CloudSettings.h"

#include "CloudDefaults.h"

#include <QHash>
#include <QReadWriteLock>

namespace CloudSettings {
namespace {

// Guards g_overrides only; readers share it and writers hold it alone.
QReadWriteLock g_lock;
// Keyed by int(setting). An entry that holds an empty string still overrides, because value checks
// whether the key is present, not what it holds.
QHash<int, QString> g_overrides;

} // namespace

// Maps each enumerator to compile-time text: a build macro for the maker's hosts and keys and the
// platforms' ids and secrets, and fixed literals for the platforms' published hosts, ingest
// addresses and callback ports. Each call builds a fresh QString, and nothing is cached.
QString buildDefault(CloudSetting setting)
{
    switch (setting) {
    case CloudSetting::DomesticApiHost:
        return QStringLiteral(TAVRO_CLOUD_DOMESTIC_API_HOST);
    case CloudSetting::GlobalApiHost:
        return QStringLiteral(TAVRO_CLOUD_GLOBAL_API_HOST);
    case CloudSetting::IpCheckHost:
        return QStringLiteral(TAVRO_CLOUD_IP_CHECK_HOST);
    case CloudSetting::LanTestHost:
        return QStringLiteral(TAVRO_CLOUD_LAN_TEST_HOST);
    case CloudSetting::WanTestHost:
        return QStringLiteral(TAVRO_CLOUD_WAN_TEST_HOST);
    case CloudSetting::DomesticWebSite:
        return QStringLiteral(TAVRO_CLOUD_DOMESTIC_WEB_SITE);
    case CloudSetting::GlobalWebSite:
        return QStringLiteral(TAVRO_CLOUD_GLOBAL_WEB_SITE);
    case CloudSetting::RegionSigningKey:
        return QStringLiteral(TAVRO_CLOUD_REGION_SIGNING_KEY);
    case CloudSetting::UploadSigningKey:
        return QStringLiteral(TAVRO_CLOUD_UPLOAD_SIGNING_KEY);
    case CloudSetting::GoogleClientId:
        return QStringLiteral(TAVRO_CLOUD_GOOGLE_CLIENT_ID);
    case CloudSetting::AppleServicesId:
        return QStringLiteral(TAVRO_CLOUD_APPLE_SERVICES_ID);
    case CloudSetting::GoogleAccountsHost:
        return QStringLiteral("https://accounts.google.com");
    case CloudSetting::GoogleTokenHost:
        return QStringLiteral("https://oauth2.googleapis.com");
    case CloudSetting::GoogleApiHost:
        return QStringLiteral("https://www.googleapis.com");
    case CloudSetting::YouTubeClientId:
        return QStringLiteral(TAVRO_LIVE_YOUTUBE_CLIENT_ID);
    case CloudSetting::YouTubeClientSecret:
        return QStringLiteral(TAVRO_LIVE_YOUTUBE_CLIENT_SECRET);
    // Returned as decimal text, as the header asks of callback ports, so callers parse it
    // themselves.
    case CloudSetting::YouTubeCallbackPort:
        return QStringLiteral("6001");
    case CloudSetting::TwitchIdHost:
        return QStringLiteral("https://id.twitch.tv");
    case CloudSetting::TwitchApiHost:
        return QStringLiteral("https://api.twitch.tv");
    case CloudSetting::TwitchIngestHost:
        return QStringLiteral("https://ingest.twitch.tv");
    case CloudSetting::TwitchFallbackIngest:
        return QStringLiteral("rtmp://live.twitch.tv/app");
    case CloudSetting::TwitchClientId:
        return QStringLiteral(TAVRO_LIVE_TWITCH_CLIENT_ID);
    case CloudSetting::TwitchClientSecret:
        return QStringLiteral(TAVRO_LIVE_TWITCH_CLIENT_SECRET);
    case CloudSetting::TwitchCallbackPort:
        return QStringLiteral("6101");
    case CloudSetting::TrovoWebHost:
        return QStringLiteral("https://open.trovo.live");
    case CloudSetting::TrovoApiHost:
        return QStringLiteral("https://open-api.trovo.live");
    case CloudSetting::TrovoDefaultIngest:
        return QStringLiteral("rtmp://livepush.trovo.live/live");
    case CloudSetting::TrovoClientId:
        return QStringLiteral(TAVRO_LIVE_TROVO_CLIENT_ID);
    case CloudSetting::TrovoClientSecret:
        return QStringLiteral(TAVRO_LIVE_TROVO_CLIENT_SECRET);
    case CloudSetting::TrovoCallbackPort:
        return QStringLiteral("6107");
    case CloudSetting::AuthPortalHost:
        return QStringLiteral(TAVRO_CLOUD_AUTH_PORTAL_HOST);
    case CloudSetting::DouyinOpenHost:
        return QStringLiteral("https://open.douyin.com");
    case CloudSetting::DouyinClientKey:
        return QStringLiteral(TAVRO_LIVE_DOUYIN_CLIENT_KEY);
    case CloudSetting::TikTokWebHost:
        return QStringLiteral("https://www.tiktok.com");
    case CloudSetting::TikTokApiHost:
        return QStringLiteral("https://open.tiktokapis.com");
    case CloudSetting::TikTokClientKey:
        return QStringLiteral(TAVRO_LIVE_TIKTOK_CLIENT_KEY);
    case CloudSetting::TikTokClientSecret:
        return QStringLiteral(TAVRO_LIVE_TIKTOK_CLIENT_SECRET);
    case CloudSetting::TwitterWebHost:
        return QStringLiteral("https://twitter.com");
    case CloudSetting::TwitterApiHost:
        return QStringLiteral("https://api.twitter.com");
    case CloudSetting::TwitterClientId:
        return QStringLiteral(TAVRO_LIVE_TWITTER_CLIENT_ID);
    case CloudSetting::TwitterClientSecret:
        return QStringLiteral(TAVRO_LIVE_TWITTER_CLIENT_SECRET);
    case CloudSetting::FacebookDialogHost:
        return QStringLiteral("https://www.facebook.com");
    case CloudSetting::FacebookGraphHost:
        return QStringLiteral("https://graph.facebook.com");
    case CloudSetting::InstagramClientId:
        return QStringLiteral(TAVRO_LIVE_INSTAGRAM_CLIENT_ID);
    case CloudSetting::InstagramClientSecret:
        return QStringLiteral(TAVRO_LIVE_INSTAGRAM_CLIENT_SECRET);
    case CloudSetting::FacebookAppId:
        return QStringLiteral(TAVRO_LIVE_FACEBOOK_APP_ID);
    case CloudSetting::MakerUsApiHost:
        return QStringLiteral(TAVRO_CLOUD_US_API_HOST);
    case CloudSetting::KuaishouOpenHost:
        return QStringLiteral("https://open.kuaishou.com");
    case CloudSetting::KuaishouAppId:
        return QStringLiteral(TAVRO_LIVE_KUAISHOU_APP_ID);
    case CloudSetting::KuaishouAppSecret:
        return QStringLiteral(TAVRO_LIVE_KUAISHOU_APP_SECRET);
    case CloudSetting::AuthTestPortalHost:
        return QStringLiteral(TAVRO_CLOUD_AUTH_TEST_PORTAL_HOST);
    case CloudSetting::KuaishouDefaultPush:
        return QStringLiteral("rtmp://push.kuaishou.com/gifshow");
    case CloudSetting::IpEchoHost:
        return QStringLiteral(TAVRO_CLOUD_IP_ECHO_HOST);
    case CloudSetting::IpGeolocationHost:
        return QStringLiteral(TAVRO_CLOUD_IP_GEOLOCATION_HOST);
    }
    // Reached only for a value outside the enumerators, such as one cast from an out-of-range int;
    // the caller then gets an empty string.
    return QString();
}

QString value(CloudSetting setting)
{
    {
        // The inner scope releases the read lock before buildDefault runs, so the fallback path
        // holds no lock.
        QReadLocker locker(&g_lock);
        const auto it = g_overrides.constFind(int(setting));
        // A found override is copied out while the read lock is still held.
        if (it != g_overrides.constEnd())
            return *it;
    }
    return buildDefault(setting);
}

void setValue(CloudSetting setting, const QString &value)
{
    QWriteLocker locker(&g_lock);
    // insert replaces any existing override for the same setting, so the last writer wins.
    g_overrides.insert(int(setting), value);
}

void reset(CloudSetting setting)
{
    QWriteLocker locker(&g_lock);
    // Removing a setting that has no override does nothing.
    g_overrides.remove(int(setting));
}

void resetAll()
{
    QWriteLocker locker(&g_lock);
    // Drops every override at once, so each setting reads its build default again.
    g_overrides.clear();
}

} // namespace CloudSettings
