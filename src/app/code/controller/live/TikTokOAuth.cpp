/*
 * Implements the TikTok login on top of PollLoginBase. startLogin opens the authorize page and
 * starts polling. Each tick asks the auth portal for a code under stateParam, and a code received
 * is posted back to the portal for a token. That token, which has no user name yet, is stored,
 * then TikTok's user-info endpoint supplies the name before completeLogin. The stream target and
 * the token refresh go straight to TikTok's open API with a bearer token or with the client
 * credentials. Every reply handler first passes through replySucceeded or takePolledCode, and then
 * through tikTokError.
 */
#include "TikTokOAuth.h"

#include "app/code/model/CloudSettings.h"
#include "app/code/tool/utils/RedactedUrl.h"

#include <QDebug>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace LivePlatform {
namespace {

// 120 s: this matches the 120 one-second polls that PollLoginBase allows, so both limits run out
// at about the same time.
constexpr int kLoginTimeoutMs = 120000;
// One day, used when a token reply gives no "expires_in".
constexpr qint64 kTikTokTokenLifetimeSecs = 86400;

QString openApi(const char *path)
{
    return CloudSettings::value(CloudSetting::TikTokApiHost) + QLatin1String(path);
}

QString redirectUri()
{
    // Sent both on the authorize page and in the code exchange, since OAuth needs the same
    // redirect URI in both.
    return PollLoginBase::portalUrl(QStringLiteral("/authuser/api/tiktok/authorize/callback/"));
}

QString text(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

// TikTok's replies carry "error" also on success, then with the code "ok".
std::optional<QString> tikTokError(const QJsonObject &body)
{
    if (!body.contains(QStringLiteral("error")))
        return std::nullopt;
    const QJsonObject error = body.value(QStringLiteral("error")).toObject();
    if (text(error, "code") == QLatin1String("ok"))
        return std::nullopt;
    // The message may be empty; the stream-info handler replaces an empty one with a permission
    // hint, while the other handlers append it to their prefix.
    return text(error, "message");
}

QJsonObject dataOf(const QJsonObject &body)
{
    return body.value(QStringLiteral("data")).toObject();
}

QMap<QString, QString> bearer(const QString &accessToken)
{
    // Every open-API call is authorised with the stored access token in this header.
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken}};
}

} // namespace

TikTokOAuth::TikTokOAuth(QObject *parent)
    : PollLoginBase(kLoginTimeoutMs, parent)
{
    connect(pollTimer, &QTimer::timeout, this, &TikTokOAuth::onPollTimer);
    connect(loginTimer, &QTimer::timeout, this, &TikTokOAuth::onLoginTimeout);
    // Restores a token stored by an earlier run, so a stored login can be used without logging in
    // again.
    loadToken();
}

TikTokOAuth::~TikTokOAuth() = default;

void TikTokOAuth::startLogin()
{
    // A second call while a login is running does nothing: no new browser page and no timer
    // restart.
    if (!beginPollLogin())
        return;
    openBrowser();
    startPolling();
}

void TikTokOAuth::openBrowser()
{
    QUrl url(CloudSettings::value(CloudSetting::TikTokWebHost) + QStringLiteral("/v2/auth/authorize/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_key"), CloudSettings::value(CloudSetting::TikTokClientKey));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri());
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("user.info.basic,live.room.info,live.room.manage"));
    // The same stateParam is sent with every poll, and it ties the portal's answer to this login.
    query.addQueryItem(QStringLiteral("state"), stateParam);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    url.setQuery(query);
    openAuthorizationPage(url, "[TikTokOAuth]");
}

void TikTokOAuth::onPollTimer()
{
    // Counting comes before sending, so the tick past the limit fails the login without a request.
    if (!countPoll())
        return;
    QNetworkReply *reply =
        sendGet(portalUrl(QStringLiteral("/authuser/api/tiktok/authorize/poll/")) + QStringLiteral("?state=") + stateParam);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handlePollReply(reply); });
}

void TikTokOAuth::handlePollReply(QNetworkReply *reply)
{
    // Empty covers a pending authorisation, a failed or stale reply, and a login that failed
    // through "error"; in none of these is there anything left to do.
    const QString code = takePolledCode(reply);
    if (code.isEmpty())
        return;
    qInfo().noquote() << "[TikTokOAuth] Authorization code received";
    exchangeCodeForToken(code);
}

void TikTokOAuth::exchangeCodeForToken(const QString &code)
{
    // The code is exchanged through the portal, and no client credentials are sent from here,
    // unlike the refresh.
    QNetworkReply *reply = sendPostForm(portalUrl(QStringLiteral("/authuser/api/tiktok/token/")),
                                        {{QStringLiteral("code"), code}, {QStringLiteral("redirect_uri"), redirectUri()}});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenReply(reply); });
}

void TikTokOAuth::handleTokenReply(QNetworkReply *reply)
{
    const std::optional<PlatformToken> token = takePortalToken(reply, kTikTokTokenLifetimeSecs);
    if (!token)
        return;
    // Stored before the user-info request because fetchUserInfo reads the access token through
    // token().
    setToken(*token);
    qInfo().noquote() << "[TikTokOAuth] Token exchange successful, open_id:" << token->userId;
    fetchUserInfo();
}

void TikTokOAuth::fetchUserInfo()
{
    QNetworkReply *reply = sendGet(openApi("/v2/user/info/") + QStringLiteral("?fields=open_id,display_name,avatar_url"),
                                   bearer(token().accessToken));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUserInfoReply(reply); });
}

void TikTokOAuth::handleUserInfoReply(QNetworkReply *reply)
{
    const QString prefix = QStringLiteral("Failed to fetch user info: ");
    // The subclass's failLogin converts to the base's Failure pointer, so a failed reply ends the
    // login.
    if (!replySucceeded(reply, &TikTokOAuth::failLogin, prefix))
        return;
    const QJsonObject body = replyObject(reply);
    if (const auto error = tikTokError(body)) {
        failLogin(prefix + *error);
        return;
    }
    PlatformToken token = this->token();
    // The name sits under data.user.display_name; when it is missing or empty, a generic name is
    // used so the login still completes.
    token.userName = text(dataOf(body).value(QStringLiteral("user")).toObject(), "display_name");
    if (token.userName.isEmpty())
        token.userName = QStringLiteral("TikTok User");
    qInfo().noquote() << "[TikTokOAuth] User info fetched, display_name:" << token.userName;
    completeLogin(token);
}

void TikTokOAuth::requestStreamInfo()
{
    // readyForStreamInfo emits streamInfoFailed itself when not logged in, so this method needs no
    // else branch.
    if (readyForStreamInfo())
        fetchStreamInfo();
}

void TikTokOAuth::fetchStreamInfo()
{
    QNetworkReply *reply = sendGet(openApi("/v2/live/info/"), bearer(token().accessToken));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleStreamInfoReply(reply); });
}

void TikTokOAuth::handleStreamInfoReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &TikTokOAuth::failStreamInfo, QStringLiteral("Failed to fetch stream info: ")))
        return;
    const QJsonObject body = replyObject(reply);
    if (const auto error = tikTokError(body)) {
        failStreamInfo(error->isEmpty()
                           ? QStringLiteral("Failed to get stream info. Please ensure you have live streaming permission.")
                           : *error);
        return;
    }
    const QString pushUrl = text(dataOf(body), "rtmp_push_url");
    if (pushUrl.isEmpty()) {
        failStreamInfo(QStringLiteral("No push URL returned from TikTok"));
        return;
    }
    // No default port is passed, so the address carries a port only when the push URL names one.
    // Only the redacted address is logged and never the key.
    const StreamInfo info = splitPushUrl(pushUrl);
    qInfo().noquote() << "[TikTokOAuth] Stream info ready, rtmpUrl:" << redactedUrl(info.rtmpUrl);
    completeStreamInfo(info);
}

void TikTokOAuth::refreshToken()
{
    if (token().refreshToken.isEmpty()) {
        // This is emitted directly rather than through failRefresh, so the state and lastError
        // stay as they were and no request is sent.
        emit tokenRefreshFailed(QStringLiteral("No refresh token available"));
        return;
    }
    // Unlike the code exchange, the refresh goes straight to TikTok with the client key and
    // secret.
    QNetworkReply *reply =
        sendPostForm(openApi("/v2/oauth/token/"),
                     {{QStringLiteral("client_key"), CloudSettings::value(CloudSetting::TikTokClientKey)},
                      {QStringLiteral("client_secret"), CloudSettings::value(CloudSetting::TikTokClientSecret)},
                      {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                      {QStringLiteral("refresh_token"), token().refreshToken}});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenRefreshReply(reply); });
}

void TikTokOAuth::handleTokenRefreshReply(QNetworkReply *reply)
{
    const QString prefix = QStringLiteral("Token refresh failed: ");
    if (!replySucceeded(reply, &TikTokOAuth::failRefresh, prefix))
        return;
    const QJsonObject body = replyObject(reply);
    if (const auto error = tikTokError(body)) {
        failRefresh(prefix + *error);
        return;
    }
    // completeRefresh keeps the stored refresh token when TikTok returns none.
    completeRefresh(dataOf(body), kTikTokTokenLifetimeSecs, "[TikTokOAuth]");
}

void TikTokOAuth::onLoginTimeout()
{
    // Fires once after 120 s and ends the login with the same "Login timed out" as the poll limit.
    failPollTimeout();
}

} // namespace LivePlatform
