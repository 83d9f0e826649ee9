#pragma once

#include <QString>

// Every address, id and key by which the program reaches the maker's cloud,
// the streaming platforms' logins and the public-IP lookup's two services.
// The maker's and the lookup's have defaults from the
// build settings (TAVRO_CLOUD_*), the platforms' ids and secrets from
// TAVRO_LIVE_* (see the README); the platforms' published hosts are built in.
// Tests point them elsewhere at run time. Nothing here logs: keys and
// secrets stay out of every log.
enum class CloudSetting {
    DomesticApiHost,  // origin of the domestic API server (https://host[:port])
    GlobalApiHost,    // origin of the global API server; also the fallback
    IpCheckHost,      // origin of the hub server with the IP-location check
    LanTestHost,      // origin of the test server on the local network (plain HTTP)
    WanTestHost,      // origin of the test server on the internet (plain HTTP)
    DomesticWebSite,  // origin of the domestic web site (agreement pages)
    GlobalWebSite,    // origin of the global web site (agreement pages)
    RegionSigningKey, // signs the IP-location check
    UploadSigningKey, // signs file uploads
    GoogleClientId,   // the Google sign-in's OAuth client id
    AppleServicesId,  // the Apple sign-in's services id

    // Streaming-platform logins. Hosts are origins; the request paths are
    // the logins' own. Callback ports are decimal text (0: any free port).
    GoogleAccountsHost,   // Google's authorisation page
    GoogleTokenHost,      // Google's token endpoint
    GoogleApiHost,        // Google's user information and the YouTube Data API
    YouTubeClientId,
    YouTubeClientSecret,
    YouTubeCallbackPort,
    TwitchIdHost,         // Twitch's authorisation page and token endpoint
    TwitchApiHost,        // Twitch's Helix API
    TwitchIngestHost,     // Twitch's ingest list
    TwitchFallbackIngest, // ingest address when the list gives none
    TwitchClientId,
    TwitchClientSecret,
    TwitchCallbackPort,
    TrovoWebHost,         // Trovo's login page
    TrovoApiHost,         // Trovo's open API
    TrovoDefaultIngest,   // ingest address when the stream-key reply has none
    TrovoClientId,
    TrovoClientSecret,
    TrovoCallbackPort,

    // The browser-and-poll logins: the maker's auth portal catches the
    // platform's code and is polled for it.
    AuthPortalHost,
    DouyinOpenHost,   // Douyin's authorisation page and open platform
    DouyinClientKey,
    TikTokWebHost,    // TikTok's authorisation page
    TikTokApiHost,    // TikTok's open API
    TikTokClientKey,
    TikTokClientSecret,
    TwitterWebHost,   // Twitter's authorisation page
    TwitterApiHost,   // Twitter's API
    TwitterClientId,
    TwitterClientSecret,
    FacebookDialogHost, // Facebook's OAuth dialog
    FacebookGraphHost,  // Facebook's Graph API
    InstagramClientId,
    InstagramClientSecret,
    FacebookAppId,
    MakerUsApiHost,     // the maker's US API host: Facebook's redirect outside release mode
    KuaishouOpenHost,   // Kuaishou's authorisation page and open platform
    KuaishouAppId,
    KuaishouAppSecret,
    AuthTestPortalHost, // the maker's test auth portal: Kuaishou's code catcher
    KuaishouDefaultPush, // push address when Kuaishou names none

    // The public-IP lookup: a service that answers "/ip" with the caller's
    // address, and one that answers "/<address>/json" with its place.
    IpEchoHost,
    IpGeolocationHost,
};

namespace CloudSettings {

// The value in force; any thread.
QString value(CloudSetting setting);
// What the build configured.
QString buildDefault(CloudSetting setting);
// Replaces the value for the rest of the run (tests); reset restores the
// build's.
void setValue(CloudSetting setting, const QString &value);
void reset(CloudSetting setting);
void resetAll();

} // namespace CloudSettings
