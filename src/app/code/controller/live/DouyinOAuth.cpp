/*
 * Logs a user in to Douyin through a portal that receives the browser's callback, then fetches the
 * user's nickname, the live push address and refreshed tokens. startLogin opens the authorisation
 * page with a state value and polls the portal with that same value. A polled code is exchanged at
 * the portal for a token, which is stored before the user-info request that completes the login.
 * Each request goes out through a PollLoginBase helper, and a matching handle method connected to
 * the reply's finished signal takes the result. Each failure is routed to the fail method of its
 * stage: login, stream info or refresh.
 */
#include "DouyinOAuth.h"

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

constexpr int kLoginTimeoutMs = 120000;
// Given to takePortalToken for the code exchange and to completeRefresh for refreshes, as the
// token lifetime for those calls.
constexpr qint64 kDouyinTokenLifetimeSecs = 1296000;

QString openPlatform(const char *path)
{
    return CloudSettings::value(CloudSetting::DouyinOpenHost) + QLatin1String(path);
}

// The same address is sent to the authorisation page and to the code exchange, since OAuth
// requires the two to match.
QString redirectUri()
{
    return PollLoginBase::portalUrl(QStringLiteral("/authuser/api/douyin/authorize/callback/"));
}

// Success is judged only by the body's "message" being exactly "success"; any other value, or
// none, counts as failure.
bool succeeded(const QJsonObject &body)
{
    return body.value(QStringLiteral("message")).toString() == QLatin1String("success");
}

QString text(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

QJsonObject dataOf(const QJsonObject &body)
{
    return body.value(QStringLiteral("data")).toObject();
}

} // namespace

DouyinOAuth::DouyinOAuth(QObject *parent)
    : PollLoginBase(kLoginTimeoutMs, parent)
{
    // Both timers come from PollLoginBase; these connections send their ticks to this class's
    // handlers.
    connect(pollTimer, &QTimer::timeout, this, &DouyinOAuth::onPollTimer);
    connect(loginTimer, &QTimer::timeout, this, &DouyinOAuth::onLoginTimeout);
    loadToken();
}

DouyinOAuth::~DouyinOAuth() = default;

void DouyinOAuth::startLogin()
{
    // A false result from beginPollLogin ends the call here, without opening the browser or
    // starting to poll.
    if (!beginPollLogin())
        return;
    openBrowser();
    startPolling();
}

void DouyinOAuth::openBrowser()
{
    QUrl url(openPlatform("/platform/oauth/connect/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_key"), CloudSettings::value(CloudSetting::DouyinClientKey));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri());
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("user_info,livestream"));
    // stateParam ties this page to the later poll requests, which send the same value.
    query.addQueryItem(QStringLiteral("state"), stateParam);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    url.setQuery(query);
    openAuthorizationPage(url, "[DouyinOAuth]");
}

void DouyinOAuth::onPollTimer()
{
    // countPoll decides whether this tick sends a request; when it returns false, nothing is sent.
    if (!countPoll())
        return;
    QNetworkReply *reply = sendGet(portalUrl(QStringLiteral("/authuser/api/douyin/authorize/poll/")) + QStringLiteral("?state=") + stateParam);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handlePollReply(reply); });
}

void DouyinOAuth::handlePollReply(QNetworkReply *reply)
{
    // An empty code means this reply brings nothing to exchange, and no further request is made
    // from it.
    const QString code = takePolledCode(reply);
    if (code.isEmpty())
        return;
    qInfo().noquote() << "[DouyinOAuth] Authorization code received";
    exchangeCodeForToken(code);
}

void DouyinOAuth::exchangeCodeForToken(const QString &code)
{
    QNetworkReply *reply = sendPostForm(portalUrl(QStringLiteral("/authuser/api/douyin/token/")),
                                        {{QStringLiteral("code"), code}, {QStringLiteral("redirect_uri"), redirectUri()}});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenReply(reply); });
}

void DouyinOAuth::handleTokenReply(QNetworkReply *reply)
{
    // An empty optional ends the login step here, and no user-info request follows.
    const std::optional<PlatformToken> token = takePortalToken(reply, kDouyinTokenLifetimeSecs);
    if (!token)
        return;
    // The token must be set before fetchUserInfo, which reads the access token and open id back
    // through token().
    setToken(*token);
    qInfo().noquote() << "[DouyinOAuth] Token exchange successful, open_id:" << token->userId;
    fetchUserInfo();
}

void DouyinOAuth::fetchUserInfo()
{
    QNetworkReply *reply = sendPostForm(openPlatform("/oauth/userinfo/"),
                                        {{QStringLiteral("access_token"), token().accessToken},
                                         {QStringLiteral("open_id"), token().userId}});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUserInfoReply(reply); });
}

void DouyinOAuth::handleUserInfoReply(QNetworkReply *reply)
{
    const QString prefix = QStringLiteral("Failed to fetch user info: ");
    // replySucceeded is given failLogin and the prefix, to report a transport failure with that
    // prefix on its message.
    if (!replySucceeded(reply, &DouyinOAuth::failLogin, prefix))
        return;
    const QJsonObject body = replyObject(reply);
    if (!succeeded(body)) {
        failLogin(prefix + text(body, "description"));
        return;
    }
    PlatformToken token = this->token();
    // The nickname comes from the data object. When it is missing, the fixed fallback name is
    // used, so completeLogin never receives an empty userName.
    token.userName = text(dataOf(body), "nickname");
    if (token.userName.isEmpty())
        token.userName = QStringLiteral("抖音用户");
    qInfo().noquote() << "[DouyinOAuth] User info fetched, nickname:" << token.userName;
    completeLogin(token);
}

void DouyinOAuth::requestStreamInfo()
{
    // Nothing is sent unless readyForStreamInfo returns true.
    if (readyForStreamInfo())
        fetchStreamInfo();
}

void DouyinOAuth::fetchStreamInfo()
{
    QNetworkReply *reply = sendPostForm(openPlatform("/livestream/pusher/"),
                                        {{QStringLiteral("access_token"), token().accessToken},
                                         {QStringLiteral("open_id"), token().userId}});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleStreamInfoReply(reply); });
}

void DouyinOAuth::handleStreamInfoReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &DouyinOAuth::failStreamInfo, QStringLiteral("Failed to fetch stream info: ")))
        return;
    const QJsonObject body = replyObject(reply);
    if (!succeeded(body)) {
        const QString error = text(body, "description");
        // A failure without a description gets a hint about live streaming permission in its
        // place.
        failStreamInfo(error.isEmpty()
                           ? QStringLiteral("Failed to get stream info. Please ensure you have live streaming permission.")
                           : error);
        return;
    }
    const QString pushUrl = text(dataOf(body), "rtmp_push_url");
    if (pushUrl.isEmpty()) {
        failStreamInfo(QStringLiteral("No push URL returned from Douyin"));
        return;
    }
    // splitPushUrl divides the push address into the parts StreamInfo holds; only the redacted
    // address is logged.
    const StreamInfo info = splitPushUrl(pushUrl);
    qInfo().noquote() << "[DouyinOAuth] Stream info ready, rtmpUrl:" << redactedUrl(info.rtmpUrl);
    completeStreamInfo(info);
}

void DouyinOAuth::refreshToken()
{
    // Without a refresh token, no request is sent and the failure is signalled at once.
    if (token().refreshToken.isEmpty()) {
        emit tokenRefreshFailed(QStringLiteral("No refresh token available"));
        return;
    }
    QNetworkReply *reply = sendPostForm(openPlatform("/oauth/refresh_token/"),
                                        {{QStringLiteral("client_key"), CloudSettings::value(CloudSetting::DouyinClientKey)},
                                         {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                         {QStringLiteral("refresh_token"), token().refreshToken}});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenRefreshReply(reply); });
}

void DouyinOAuth::handleTokenRefreshReply(QNetworkReply *reply)
{
    const QString prefix = QStringLiteral("Token refresh failed: ");
    if (!replySucceeded(reply, &DouyinOAuth::failRefresh, prefix))
        return;
    const QJsonObject body = replyObject(reply);
    if (!succeeded(body)) {
        failRefresh(prefix + text(body, "description"));
        return;
    }
    // The token fields are read from the body's data object, not from the body itself.
    completeRefresh(dataOf(body), kDouyinTokenLifetimeSecs, "[DouyinOAuth]");
}

void DouyinOAuth::onLoginTimeout()
{
    failPollTimeout();
}

} // namespace LivePlatform
