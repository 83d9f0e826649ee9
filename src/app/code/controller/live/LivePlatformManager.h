/*
 * Declares the manager that sits between the live-streaming code and nine platform login objects.
 * It is reached as a process-wide instance, or built separately in tests. Public calls take a
 * platform name, and results leave through the sig signals, which are fed by private per-platform
 * slots. Two private name sets track refreshes in flight and logouts waiting on them.
 */
#pragma once

#include "FacebookOAuth.h"
#include "OAuthBase.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QTimer;

namespace LivePlatform {

// Only pointers to these are held, so declarations suffice; FacebookOAuth.h is included in full
// because a signal carries FacebookTarget.
class YouTubeOAuth;
class TwitchOAuth;
class KuaishouOAuth;
class DouyinOAuth;
class TikTokOAuth;
class InstagramOAuth;
class TwitterOAuth;
class TrovoOAuth;

// The one way the live-streaming side reaches the platform logins: finds a
// login by name (any letter case), starts and ends logins, asks for stream
// targets, refreshes tokens ahead of their expiry and relays the logins'
// results under the platforms' display names. GUI thread only.
class LivePlatformManager : public QObject
{
    Q_OBJECT
public:
    // The process's manager, made on first use.
    static LivePlatformManager *getInstance();

    // Tests make their own; the program uses getInstance.
    explicit LivePlatformManager(QObject *parent = nullptr);
    ~LivePlatformManager() override;

    // Returns nullptr for a name it does not know; the object stays owned by the manager.
    OAuthBase *platformOAuth(const QString &platform) const;
    bool isLoggedIn(const QString &platform) const;
    bool needsRelogin(const QString &platform) const;
    void loginPlatform(const QString &platform);
    void logoutPlatform(const QString &platform);
    // Does nothing for an unknown name or for one that is already refreshing.
    void refreshPlatformToken(const QString &platform);
    void requestStream(const QString &platform);
    StreamInfo streamInfo(const QString &platform) const;
    QString userName(const QString &platform) const;
    // Nine names, in the same order the refresh tick visits the logins.
    QStringList platformDisplayNames() const;

    // Tests: the refresh tick's interval (nullopt: a minute); takes effect
    // for managers made afterwards.
    static void setRefreshIntervalForTesting(std::optional<int> ms);

signals:
    // Carries the caller's spelling of the name.
    void sigPlatformLoginStarted(const QString &platform);
    // Carries the display name, as the other result signals do.
    void sigPlatformLoggedIn(const QString &platform, const QString &userName);
    void sigPlatformLoginFailed(const QString &platform, const QString &error);
    void sigPlatformLoggedOut(const QString &platform);
    void sigStreamReady(const QString &platform, const QString &rtmpUrl, const QString &streamKey);
    // Also raised when a refreshPlatformToken call fails.
    void sigStreamFailed(const QString &platform, const QString &error);
    void sigFacebookTargetsReady(const QList<LivePlatform::FacebookTarget> &targets);

private slots:
    void onTokenRefreshTimer();
    void onYouTubeLoginSucceeded();
    void onYouTubeLoginFailed(const QString &error);
    void onYouTubeStreamReady(const LivePlatform::StreamInfo &info);
    void onYouTubeStreamFailed(const QString &error);
    void onTwitchLoginSucceeded();
    void onTwitchLoginFailed(const QString &error);
    void onTwitchStreamReady(const LivePlatform::StreamInfo &info);
    void onTwitchStreamFailed(const QString &error);
    void onFacebookLoginSucceeded();
    void onFacebookLoginFailed(const QString &error);
    void onFacebookStreamReady(const LivePlatform::StreamInfo &info);
    void onFacebookStreamFailed(const QString &error);
    void onFacebookTargetsReady(const QList<LivePlatform::FacebookTarget> &targets);
    void onKuaishouLoginSucceeded();
    void onKuaishouLoginFailed(const QString &error);
    void onKuaishouStreamReady(const LivePlatform::StreamInfo &info);
    void onKuaishouStreamFailed(const QString &error);
    void onDouyinLoginSucceeded();
    void onDouyinLoginFailed(const QString &error);
    void onDouyinStreamReady(const LivePlatform::StreamInfo &info);
    void onDouyinStreamFailed(const QString &error);
    void onTikTokLoginSucceeded();
    void onTikTokLoginFailed(const QString &error);
    void onTikTokStreamReady(const LivePlatform::StreamInfo &info);
    void onTikTokStreamFailed(const QString &error);
    void onInstagramLoginSucceeded();
    void onInstagramLoginFailed(const QString &error);
    void onInstagramStreamReady(const LivePlatform::StreamInfo &info);
    void onInstagramStreamFailed(const QString &error);
    void onTwitterLoginSucceeded();
    void onTwitterLoginFailed(const QString &error);
    void onTwitterStreamReady(const LivePlatform::StreamInfo &info);
    void onTwitterStreamFailed(const QString &error);
    void onTrovoLoginSucceeded();
    void onTrovoLoginFailed(const QString &error);
    void onTrovoStreamReady(const LivePlatform::StreamInfo &info);
    void onTrovoStreamFailed(const QString &error);

private:
    QList<OAuthBase *> logins() const;
    void setupConnections();
    void setupTokenRefreshTimer();

    // Each is made in the constructor with the manager as parent and is never reassigned.
    YouTubeOAuth *m_youTube = nullptr;
    TwitchOAuth *m_twitch = nullptr;
    FacebookOAuth *m_facebook = nullptr;
    KuaishouOAuth *m_kuaishou = nullptr;
    DouyinOAuth *m_douyin = nullptr;
    TikTokOAuth *m_tikTok = nullptr;
    InstagramOAuth *m_instagram = nullptr;
    TwitterOAuth *m_twitter = nullptr;
    TrovoOAuth *m_trovo = nullptr;
    // Names, exactly as passed, that still await an answer to refreshPlatformToken.
    QSet<QString> pendingRefreshes;
    // Names logged out while they were in pendingRefreshes; the answer to that refresh clears the
    // entry.
    QSet<QString> pendingLogouts;
    // Fires every refresh interval from construction on.
    QTimer *tokenRefreshTimer = nullptr;
};

} // namespace LivePlatform
