/*
 * Owns one login object per streaming platform and fronts them for the rest of the program.
 * Callers name a platform as a string, platformOAuth maps that name to its object, and each
 * request is forwarded there. Results come back through the per-platform slots wired in
 * setupConnections, which re-emit them tagged with a fixed display name. A repeating timer renews
 * tokens that are close to expiry. refreshPlatformToken allows one outstanding refresh per name,
 * tracked in pendingRefreshes, and pendingLogouts records a logout that arrived mid-refresh so
 * that the refresh's answer is followed by another logout instead of a stream request.
 */
#include "LivePlatformManager.h"

#include "DouyinOAuth.h"
#include "FacebookOAuth.h"
#include "InstagramOAuth.h"
#include "KuaishouOAuth.h"
#include "TikTokOAuth.h"
#include "TrovoOAuth.h"
#include "TwitchOAuth.h"
#include "TwitterOAuth.h"
#include "YouTubeOAuth.h"

#include "frameworks/qt/tool/WallClock.h"

#include <QTimer>

#include <memory>

namespace LivePlatform {
namespace {

// Default tick period of 60000 ms, one minute; g_refreshMs replaces it when set.
constexpr int kRefreshIntervalMs = 60000;
// A token this close to its end is renewed by the tick.
constexpr qint64 kRefreshAheadSecs = 300;

// Test override of the tick period, read only when a manager builds its timer, so it must be set
// before that manager is constructed.
std::optional<int> g_refreshMs;

} // namespace

// A function-local static: built on the first call, only once even if first calls race, and
// destroyed at program exit.
LivePlatformManager *LivePlatformManager::getInstance()
{
    static LivePlatformManager instance;
    return &instance;
}

// Each login object gets this as its QObject parent, so the manager owns and deletes all nine; the
// pointers are set only here.
LivePlatformManager::LivePlatformManager(QObject *parent)
    : QObject(parent)
    , m_youTube(new YouTubeOAuth(this))
    , m_twitch(new TwitchOAuth(this))
    , m_facebook(new FacebookOAuth(this))
    , m_kuaishou(new KuaishouOAuth(this))
    , m_douyin(new DouyinOAuth(this))
    , m_tikTok(new TikTokOAuth(this))
    , m_instagram(new InstagramOAuth(this))
    , m_twitter(new TwitterOAuth(this))
    , m_trovo(new TrovoOAuth(this))
{
    setupConnections();
    // The timer reads g_refreshMs now, and its first tick comes one interval after construction,
    // not at once.
    setupTokenRefreshTimer();
}

// The login objects and the timer are QObject children and are deleted by the base destructor.
LivePlatformManager::~LivePlatformManager() = default;

void LivePlatformManager::setRefreshIntervalForTesting(std::optional<int> ms)
{
    // Timers of managers already built keep their interval; nullopt goes back to the one-minute
    // default.
    g_refreshMs = ms;
}

// Nine entries, in the same order as platformDisplayNames; the refresh tick walks this list.
QList<OAuthBase *> LivePlatformManager::logins() const
{
    return {m_youTube, m_twitch, m_facebook, m_kuaishou, m_douyin, m_tikTok, m_instagram, m_twitter, m_trovo};
}

// Every connection uses this as its context, so all of them end when the manager is destroyed.
// Facebook alone gets a fifth connection, for its target list, through the FacebookOAuth-specific
// signal.
void LivePlatformManager::setupConnections()
{
    connect(m_youTube, &OAuthBase::loginSucceeded, this, &LivePlatformManager::onYouTubeLoginSucceeded);
    connect(m_youTube, &OAuthBase::loginFailed, this, &LivePlatformManager::onYouTubeLoginFailed);
    connect(m_youTube, &OAuthBase::streamInfoReady, this, &LivePlatformManager::onYouTubeStreamReady);
    connect(m_youTube, &OAuthBase::streamInfoFailed, this, &LivePlatformManager::onYouTubeStreamFailed);
    connect(m_twitch, &OAuthBase::loginSucceeded, this, &LivePlatformManager::onTwitchLoginSucceeded);
    connect(m_twitch, &OAuthBase::loginFailed, this, &LivePlatformManager::onTwitchLoginFailed);
    connect(m_twitch, &OAuthBase::streamInfoReady, this, &LivePlatformManager::onTwitchStreamReady);
    connect(m_twitch, &OAuthBase::streamInfoFailed, this, &LivePlatformManager::onTwitchStreamFailed);
    connect(m_facebook, &OAuthBase::loginSucceeded, this, &LivePlatformManager::onFacebookLoginSucceeded);
    connect(m_facebook, &OAuthBase::loginFailed, this, &LivePlatformManager::onFacebookLoginFailed);
    connect(m_facebook, &OAuthBase::streamInfoReady, this, &LivePlatformManager::onFacebookStreamReady);
    connect(m_facebook, &OAuthBase::streamInfoFailed, this, &LivePlatformManager::onFacebookStreamFailed);
    connect(m_facebook, &FacebookOAuth::targetsReady, this, &LivePlatformManager::onFacebookTargetsReady);
    connect(m_kuaishou, &OAuthBase::loginSucceeded, this, &LivePlatformManager::onKuaishouLoginSucceeded);
    connect(m_kuaishou, &OAuthBase::loginFailed, this, &LivePlatformManager::onKuaishouLoginFailed);
    connect(m_kuaishou, &OAuthBase::streamInfoReady, this, &LivePlatformManager::onKuaishouStreamReady);
    connect(m_kuaishou, &OAuthBase::streamInfoFailed, this, &LivePlatformManager::onKuaishouStreamFailed);
    connect(m_douyin, &OAuthBase::loginSucceeded, this, &LivePlatformManager::onDouyinLoginSucceeded);
    connect(m_douyin, &OAuthBase::loginFailed, this, &LivePlatformManager::onDouyinLoginFailed);
    connect(m_douyin, &OAuthBase::streamInfoReady, this, &LivePlatformManager::onDouyinStreamReady);
    connect(m_douyin, &OAuthBase::streamInfoFailed, this, &LivePlatformManager::onDouyinStreamFailed);
    connect(m_tikTok, &OAuthBase::loginSucceeded, this, &LivePlatformManager::onTikTokLoginSucceeded);
    connect(m_tikTok, &OAuthBase::loginFailed, this, &LivePlatformManager::onTikTokLoginFailed);
    connect(m_tikTok, &OAuthBase::streamInfoReady, this, &LivePlatformManager::onTikTokStreamReady);
    connect(m_tikTok, &OAuthBase::streamInfoFailed, this, &LivePlatformManager::onTikTokStreamFailed);
    connect(m_instagram, &OAuthBase::loginSucceeded, this, &LivePlatformManager::onInstagramLoginSucceeded);
    connect(m_instagram, &OAuthBase::loginFailed, this, &LivePlatformManager::onInstagramLoginFailed);
    connect(m_instagram, &OAuthBase::streamInfoReady, this, &LivePlatformManager::onInstagramStreamReady);
    connect(m_instagram, &OAuthBase::streamInfoFailed, this, &LivePlatformManager::onInstagramStreamFailed);
    connect(m_twitter, &OAuthBase::loginSucceeded, this, &LivePlatformManager::onTwitterLoginSucceeded);
    connect(m_twitter, &OAuthBase::loginFailed, this, &LivePlatformManager::onTwitterLoginFailed);
    connect(m_twitter, &OAuthBase::streamInfoReady, this, &LivePlatformManager::onTwitterStreamReady);
    connect(m_twitter, &OAuthBase::streamInfoFailed, this, &LivePlatformManager::onTwitterStreamFailed);
    connect(m_trovo, &OAuthBase::loginSucceeded, this, &LivePlatformManager::onTrovoLoginSucceeded);
    connect(m_trovo, &OAuthBase::loginFailed, this, &LivePlatformManager::onTrovoLoginFailed);
    connect(m_trovo, &OAuthBase::streamInfoReady, this, &LivePlatformManager::onTrovoStreamReady);
    connect(m_trovo, &OAuthBase::streamInfoFailed, this, &LivePlatformManager::onTrovoStreamFailed);
}

void LivePlatformManager::setupTokenRefreshTimer()
{
    // Parented to the manager, so it stops and is deleted along with it.
    tokenRefreshTimer = new QTimer(this);
    tokenRefreshTimer->setObjectName(QStringLiteral("tokenRefreshTimer"));
    // Example: with no override the interval is 60000 ms; after setRefreshIntervalForTesting(50),
    // a manager made afterwards ticks every 50 ms.
    tokenRefreshTimer->setInterval(g_refreshMs.value_or(kRefreshIntervalMs));
    connect(tokenRefreshTimer, &QTimer::timeout, this, &LivePlatformManager::onTokenRefreshTimer);
    tokenRefreshTimer->start();
}

OAuthBase *LivePlatformManager::platformOAuth(const QString &platform) const
{
    // Lowering makes the match case-blind: "YouTube", "youtube" and "YOUTUBE" all give m_youTube.
    const QString key = platform.toLower();
    if (key == QLatin1String("youtube"))
        return m_youTube;
    if (key == QLatin1String("twitch"))
        return m_twitch;
    if (key == QLatin1String("facebook"))
        return m_facebook;
    if (key == QLatin1String("kuaishou"))
        return m_kuaishou;
    if (key == QLatin1String("douyin"))
        return m_douyin;
    if (key == QLatin1String("tiktok"))
        return m_tikTok;
    if (key == QLatin1String("instagram"))
        return m_instagram;
    // Both "twitter" and "x" reach the same login object.
    if (key == QLatin1String("twitter") || key == QLatin1String("x"))
        return m_twitter;
    if (key == QLatin1String("trovo"))
        return m_trovo;
    // Any other name, the empty one included, gives nullptr. Every caller below checks for this
    // and then either does nothing or returns a default.
    return nullptr;
}

bool LivePlatformManager::isLoggedIn(const QString &platform) const
{
    const OAuthBase *login = platformOAuth(platform);
    // Only LoggedIn counts. An expired token makes this false and needsRelogin true, and an
    // unknown name makes both false.
    return login && login->state() == OAuthState::LoggedIn;
}

bool LivePlatformManager::needsRelogin(const QString &platform) const
{
    const OAuthBase *login = platformOAuth(platform);
    return login && login->state() == OAuthState::TokenExpired;
}

void LivePlatformManager::loginPlatform(const QString &platform)
{
    OAuthBase *login = platformOAuth(platform);
    if (!login)
        return;
    // Emitted before startLogin, so listeners see the start ahead of any result that startLogin
    // reports straight away. This signal carries the caller's string, not the display name that
    // the result slots use.
    emit sigPlatformLoginStarted(platform);
    login->startLogin();
}

void LivePlatformManager::logoutPlatform(const QString &platform)
{
    OAuthBase *login = platformOAuth(platform);
    if (!login)
        return;
    // A refresh answered after this logout would store a fresh token and set LoggedIn again. The
    // name is therefore remembered here, and the success handler logs out once more.
    if (pendingRefreshes.contains(platform))
        pendingLogouts.insert(platform);
    login->logout();
    // Emitted even if the platform was not logged in.
    emit sigPlatformLoggedOut(platform);
}

void LivePlatformManager::refreshPlatformToken(const QString &platform)
{
    OAuthBase *login = platformOAuth(platform);
    // Only one refresh per name runs at a time; a second call while one is pending is dropped
    // without a signal. The key is the string as passed, so differently cased spellings count as
    // different names.
    if (!login || pendingRefreshes.contains(platform))
        return;
    pendingRefreshes.insert(platform);

    // Whichever answer comes first ends this refresh: the other handler
    // goes too, so it cannot answer a later refresh the tick starts.
    auto connections = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    // The connection handles are stored only after both lambdas are built, so the lambdas reach
    // them through the shared pair. The pair lives as long as either lambda holds a copy of it.
    const auto disconnectBoth = [connections] {
        QObject::disconnect(connections->first);
        QObject::disconnect(connections->second);
    };
    connections->first = connect(login, &OAuthBase::tokenRefreshed, this, [this, platform, disconnectBoth] {
        disconnectBoth();
        pendingRefreshes.remove(platform);
        // Looked up again by name, which resolves to the same object that login points at.
        OAuthBase *current = platformOAuth(platform);
        // remove returns true only if a logout came in meanwhile; in that case the refreshed token
        // is dropped again instead of asking for a stream target.
        if (pendingLogouts.remove(platform))
            current->logout();
        else
            current->requestStreamInfo();
    });
    connections->second =
        connect(login, &OAuthBase::tokenRefreshFailed, this, [this, platform, disconnectBoth](const QString &error) {
            disconnectBoth();
            pendingRefreshes.remove(platform);
            // A queued logout is simply forgotten here, and the error reaches listeners as
            // sigStreamFailed under the caller's name.
            pendingLogouts.remove(platform);
            emit sigStreamFailed(platform, error);
        });
    // Called only after both connections exist, because the base refreshToken emits
    // tokenRefreshFailed synchronously. Calling it earlier would leave the name in
    // pendingRefreshes with no handler left to clear it.
    login->refreshToken();
}

void LivePlatformManager::requestStream(const QString &platform)
{
    // Unknown names are ignored, and no signal is emitted.
    if (OAuthBase *login = platformOAuth(platform))
        login->requestStreamInfo();
}

StreamInfo LivePlatformManager::streamInfo(const QString &platform) const
{
    const OAuthBase *login = platformOAuth(platform);
    // Returns the login's last stored target, which may have been read from the token file at
    // start; unknown names give an empty StreamInfo.
    return login ? login->streamInfo() : StreamInfo();
}

QString LivePlatformManager::userName(const QString &platform) const
{
    const OAuthBase *login = platformOAuth(platform);
    // Empty after a logout, because logout resets the token.
    return login ? login->token().userName : QString();
}

QStringList LivePlatformManager::platformDisplayNames() const
{
    // Each entry, once lowered, resolves through platformOAuth, and the order matches logins().
    return {QStringLiteral("YouTube"), QStringLiteral("Twitch"), QStringLiteral("Facebook"), QStringLiteral("Kuaishou"), QStringLiteral("Douyin"), QStringLiteral("TikTok"), QStringLiteral("Instagram"), QStringLiteral("Twitter"), QStringLiteral("Trovo")};
}

void LivePlatformManager::onTokenRefreshTimer()
{
    // Example with the 300-second margin: a token expiring at 10000 is renewed on a tick at 9701
    // but not on one at 9700. A token whose expiresAt has already passed also meets the test.
    const qint64 now = vx::wallclock::nowSecs();
    for (OAuthBase *login : logins()) {
        // Only LoggedIn logins are touched; TokenExpired and NotLoggedIn ones are left alone.
        // refreshToken is called directly here, so pendingRefreshes is not consulted and no stream
        // request follows.
        if (login->state() == OAuthState::LoggedIn && now > login->token().expiresAt - kRefreshAheadSecs)
            login->refreshToken();
    }
}

void LivePlatformManager::onYouTubeLoginSucceeded()
{
    // The result slots tag each signal with the platform's fixed display name, whatever spelling
    // the caller used. The user name is read from the token that completeLogin stored just before
    // emitting.
    emit sigPlatformLoggedIn(QStringLiteral("YouTube"), m_youTube->token().userName);
}

void LivePlatformManager::onYouTubeLoginFailed(const QString &error)
{
    emit sigPlatformLoginFailed(QStringLiteral("YouTube"), error);
}

void LivePlatformManager::onYouTubeStreamReady(const StreamInfo &info)
{
    // Only the push URL and the key are relayed; broadcastId stays in the login object.
    emit sigStreamReady(QStringLiteral("YouTube"), info.rtmpUrl, info.streamKey);
}

void LivePlatformManager::onYouTubeStreamFailed(const QString &error)
{
    emit sigStreamFailed(QStringLiteral("YouTube"), error);
}

void LivePlatformManager::onTwitchLoginSucceeded()
{
    emit sigPlatformLoggedIn(QStringLiteral("Twitch"), m_twitch->token().userName);
}

void LivePlatformManager::onTwitchLoginFailed(const QString &error)
{
    emit sigPlatformLoginFailed(QStringLiteral("Twitch"), error);
}

void LivePlatformManager::onTwitchStreamReady(const StreamInfo &info)
{
    emit sigStreamReady(QStringLiteral("Twitch"), info.rtmpUrl, info.streamKey);
}

void LivePlatformManager::onTwitchStreamFailed(const QString &error)
{
    emit sigStreamFailed(QStringLiteral("Twitch"), error);
}

void LivePlatformManager::onFacebookLoginSucceeded()
{
    emit sigPlatformLoggedIn(QStringLiteral("Facebook"), m_facebook->token().userName);
}

void LivePlatformManager::onFacebookLoginFailed(const QString &error)
{
    emit sigPlatformLoginFailed(QStringLiteral("Facebook"), error);
}

void LivePlatformManager::onFacebookStreamReady(const StreamInfo &info)
{
    emit sigStreamReady(QStringLiteral("Facebook"), info.rtmpUrl, info.streamKey);
}

void LivePlatformManager::onFacebookStreamFailed(const QString &error)
{
    emit sigStreamFailed(QStringLiteral("Facebook"), error);
}

void LivePlatformManager::onFacebookTargetsReady(const QList<FacebookTarget> &targets)
{
    // Facebook's target list is passed on unchanged and carries no platform name.
    emit sigFacebookTargetsReady(targets);
}

void LivePlatformManager::onKuaishouLoginSucceeded()
{
    emit sigPlatformLoggedIn(QStringLiteral("Kuaishou"), m_kuaishou->token().userName);
}

void LivePlatformManager::onKuaishouLoginFailed(const QString &error)
{
    emit sigPlatformLoginFailed(QStringLiteral("Kuaishou"), error);
}

void LivePlatformManager::onKuaishouStreamReady(const StreamInfo &info)
{
    emit sigStreamReady(QStringLiteral("Kuaishou"), info.rtmpUrl, info.streamKey);
}

void LivePlatformManager::onKuaishouStreamFailed(const QString &error)
{
    emit sigStreamFailed(QStringLiteral("Kuaishou"), error);
}

void LivePlatformManager::onDouyinLoginSucceeded()
{
    emit sigPlatformLoggedIn(QStringLiteral("Douyin"), m_douyin->token().userName);
}

void LivePlatformManager::onDouyinLoginFailed(const QString &error)
{
    emit sigPlatformLoginFailed(QStringLiteral("Douyin"), error);
}

void LivePlatformManager::onDouyinStreamReady(const StreamInfo &info)
{
    emit sigStreamReady(QStringLiteral("Douyin"), info.rtmpUrl, info.streamKey);
}

void LivePlatformManager::onDouyinStreamFailed(const QString &error)
{
    emit sigStreamFailed(QStringLiteral("Douyin"), error);
}

void LivePlatformManager::onTikTokLoginSucceeded()
{
    emit sigPlatformLoggedIn(QStringLiteral("TikTok"), m_tikTok->token().userName);
}

void LivePlatformManager::onTikTokLoginFailed(const QString &error)
{
    emit sigPlatformLoginFailed(QStringLiteral("TikTok"), error);
}

void LivePlatformManager::onTikTokStreamReady(const StreamInfo &info)
{
    emit sigStreamReady(QStringLiteral("TikTok"), info.rtmpUrl, info.streamKey);
}

void LivePlatformManager::onTikTokStreamFailed(const QString &error)
{
    emit sigStreamFailed(QStringLiteral("TikTok"), error);
}

void LivePlatformManager::onInstagramLoginSucceeded()
{
    emit sigPlatformLoggedIn(QStringLiteral("Instagram"), m_instagram->token().userName);
}

void LivePlatformManager::onInstagramLoginFailed(const QString &error)
{
    emit sigPlatformLoginFailed(QStringLiteral("Instagram"), error);
}

void LivePlatformManager::onInstagramStreamReady(const StreamInfo &info)
{
    emit sigStreamReady(QStringLiteral("Instagram"), info.rtmpUrl, info.streamKey);
}

void LivePlatformManager::onInstagramStreamFailed(const QString &error)
{
    emit sigStreamFailed(QStringLiteral("Instagram"), error);
}

void LivePlatformManager::onTwitterLoginSucceeded()
{
    emit sigPlatformLoggedIn(QStringLiteral("Twitter"), m_twitter->token().userName);
}

void LivePlatformManager::onTwitterLoginFailed(const QString &error)
{
    emit sigPlatformLoginFailed(QStringLiteral("Twitter"), error);
}

void LivePlatformManager::onTwitterStreamReady(const StreamInfo &info)
{
    emit sigStreamReady(QStringLiteral("Twitter"), info.rtmpUrl, info.streamKey);
}

void LivePlatformManager::onTwitterStreamFailed(const QString &error)
{
    emit sigStreamFailed(QStringLiteral("Twitter"), error);
}

void LivePlatformManager::onTrovoLoginSucceeded()
{
    emit sigPlatformLoggedIn(QStringLiteral("Trovo"), m_trovo->token().userName);
}

void LivePlatformManager::onTrovoLoginFailed(const QString &error)
{
    emit sigPlatformLoginFailed(QStringLiteral("Trovo"), error);
}

void LivePlatformManager::onTrovoStreamReady(const StreamInfo &info)
{
    emit sigStreamReady(QStringLiteral("Trovo"), info.rtmpUrl, info.streamKey);
}

void LivePlatformManager::onTrovoStreamFailed(const QString &error)
{
    emit sigStreamFailed(QStringLiteral("Trovo"), error);
}

} // namespace LivePlatform
