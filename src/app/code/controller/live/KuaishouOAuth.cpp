/*
 * Runs the Kuaishou login and streaming on top of PollLoginBase. Login opens the open platform's
 * authorize page with a fresh random state and polls the test portal's getCode with that state
 * until it answers with a plain-text code. The code, the app id and the secret are then exchanged
 * directly with the open platform, the user's name is fetched, and the login completes. Stream
 * info asks the platform for push addresses and falls back to a configured default address when
 * that fails. A refresh uses the refresh token and keeps the old one unless the reply brings a new
 * one.
 */
#include "KuaishouOAuth.h"

#include "app/code/model/CloudSettings.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace LivePlatform {
namespace {

// The login window is 60000 ms, one minute. The token lifetime of 172800 s is two days; it is used
// only when a reply has no expires_in.
constexpr int kLoginTimeoutMs = 60000;
constexpr qint64 kKuaishouTokenLifetimeSecs = 172800;

QString openPlatform(const char *path)
{
    return CloudSettings::value(CloudSetting::KuaishouOpenHost) + QLatin1String(path);
}

QString testPortal(const char *path)
{
    return CloudSettings::value(CloudSetting::AuthTestPortalHost) + QLatin1String(path);
}

QString appId()
{
    return CloudSettings::value(CloudSetting::KuaishouAppId);
}

QString text(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

// The open platform refused: error_code present and not 0.
bool refused(const QJsonObject &body)
{
    // A non-integer error_code reads as 0 and is not a refusal. For example, {"error_code":0}
    // passes and {"error_code":1} is refused.
    return body.contains(QStringLiteral("error_code")) && body.value(QStringLiteral("error_code")).toInteger(0) != 0;
}

} // namespace

KuaishouOAuth::KuaishouOAuth(QObject *parent)
    : PollLoginBase(kLoginTimeoutMs, parent)
{
    connect(pollTimer, &QTimer::timeout, this, &KuaishouOAuth::onPollTimer);
    connect(loginTimer, &QTimer::timeout, this, &KuaishouOAuth::onLoginTimeout);
    loadToken();
}

KuaishouOAuth::~KuaishouOAuth() = default;

void KuaishouOAuth::startLogin()
{
    if (!beginPollLogin())
        return;
    openBrowser();
    startPolling();
}

void KuaishouOAuth::openBrowser()
{
    // Each login makes a new 64-bit random value, written in hex (a value of 255 gives "ff").
    // onPollTimer sends this same value, so the poll only picks up the callback for this login.
    stateParam = QString::number(QRandomGenerator::system()->generate64(), 16);
    QUrl url(openPlatform("/oauth2/connect"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app_id"), appId());
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("user_info,user_base,user_video_live"));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("redirect_uri"), testPortal("/authuser/api/kuaishou/authorize/callback"));
    query.addQueryItem(QStringLiteral("state"), stateParam);
    url.setQuery(query);
    // The page opens directly, without the shared openAuthorizationPage helper.
    QDesktopServices::openUrl(url);
}

void KuaishouOAuth::onPollTimer()
{
    if (!countPoll())
        return;
    QNetworkReply *reply = sendGet(urlWithQuery(testPortal("/authuser/api/kuaishou/authorize/getCode"),
                                                {{QStringLiteral("state"), stateParam}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handlePollReply(reply); });
}

void KuaishouOAuth::handlePollReply(QNetworkReply *reply)
{
    // When acceptPollReply rejects the reply, this tick ends with no action.
    if (!acceptPollReply(reply))
        return;
    // The portal answers in plain text. An empty body or "not exists" means the user has not
    // finished yet, so polling goes on.
    const QString code = QString::fromUtf8(reply->readAll()).trimmed();
    if (code.isEmpty() || code == QLatin1String("not exists"))
        return;
    // Polling stops before the exchange so a later tick cannot exchange the same code a second
    // time.
    stopPolling();
    exchangeCodeForToken(code);
}

void KuaishouOAuth::exchangeCodeForToken(const QString &code)
{
    QNetworkReply *reply = sendGet(urlWithQuery(openPlatform("/oauth2/access_token"),
                                                {{QStringLiteral("app_id"), appId()},
                                                 {QStringLiteral("app_secret"), CloudSettings::value(CloudSetting::KuaishouAppSecret)},
                                                 {QStringLiteral("code"), code},
                                                 {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenReply(reply); });
}

void KuaishouOAuth::handleTokenReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &KuaishouOAuth::failLogin, QStringLiteral("Failed to exchange code for token: ")))
        return;
    const QJsonObject body = replyObject(reply);
    // Either key fails the exchange, even an error_code of 0, which is stricter than refused().
    // error_msg is preferred over error as the detail.
    if (body.contains(QStringLiteral("error_code")) || body.contains(QStringLiteral("error"))) {
        QString detail = text(body, "error_msg");
        if (detail.isEmpty())
            detail = text(body, "error");
        failLogin(QStringLiteral("Token exchange failed: ") + detail);
        return;
    }
    // The token is built fresh rather than copied, so nothing from an earlier login carries over.
    // For example, expires_in 3600 gives now plus 3600, and a missing expires_in gives now plus
    // 172800.
    PlatformToken token;
    token.accessToken = text(body, "access_token");
    token.refreshToken = text(body, "refresh_token");
    token.userId = text(body, "open_id");
    token.expiresAt = vx::wallclock::nowSecs()
                      + body.value(QStringLiteral("expires_in")).toInteger(kKuaishouTokenLifetimeSecs);
    setToken(token);
    fetchUserInfo();
}

void KuaishouOAuth::fetchUserInfo()
{
    QNetworkReply *reply = sendGet(urlWithQuery(openPlatform("/openapi/user_info"),
                                                {{QStringLiteral("app_id"), appId()},
                                                 {QStringLiteral("access_token"), token().accessToken}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUserInfoReply(reply); });
}

void KuaishouOAuth::handleUserInfoReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &KuaishouOAuth::failLogin, QStringLiteral("Failed to fetch user info: ")))
        return;
    const QJsonObject body = replyObject(reply);
    if (refused(body)) {
        failLogin(text(body, "error_msg"));
        return;
    }
    PlatformToken token = this->token();
    // The name sits inside the nested user_info object and stays empty when it is missing.
    token.userName = text(body.value(QStringLiteral("user_info")).toObject(), "name");
    completeLogin(token);
}

void KuaishouOAuth::requestStreamInfo()
{
    if (readyForStreamInfo())
        fetchStreamInfo();
}

void KuaishouOAuth::fetchStreamInfo()
{
    QNetworkReply *reply = sendGet(urlWithQuery(openPlatform("/openapi/kwaiUser/live/pushUrls"),
                                                {{QStringLiteral("app_id"), appId()},
                                                 {QStringLiteral("access_token"), token().accessToken}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleStreamInfoReply(reply); });
}

void KuaishouOAuth::handleStreamInfoReply(QNetworkReply *reply)
{
    // This reply does not go through replySucceeded, so it is released here. A network error, a
    // refusal or an empty answer all fall through to the default address below.
    reply->deleteLater();
    QString pushUrl;
    if (reply->error() == QNetworkReply::NoError) {
        const QJsonObject body = replyObject(reply);
        if (!refused(body)) {
            // push_url is preferred. Otherwise the first entry of push_urls is used, and an empty
            // or missing array gives an empty string.
            pushUrl = text(body, "push_url");
            if (pushUrl.isEmpty())
                pushUrl = body.value(QStringLiteral("push_urls")).toArray().at(0).toString();
        }
    }
    StreamInfo info;
    // This path never fails. completeStreamInfo is reached in every case, so the default address
    // and the user id stand in whenever the platform gives no address.
    if (pushUrl.isEmpty()) {
        // The account streams to the platform's own address under its id.
        info.rtmpUrl = CloudSettings::value(CloudSetting::KuaishouDefaultPush);
        info.streamKey = token().userId;
    } else {
        info = splitKuaishouPushUrl(pushUrl);
    }
    completeStreamInfo(info);
}

StreamInfo KuaishouOAuth::splitKuaishouPushUrl(const QString &pushUrl)
{
    StreamInfo info;
    const QUrl url(pushUrl);
    // The decoded path is split at its last slash.
    const QString path = url.path(QUrl::FullyDecoded);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // An empty path or a bare "/" has no key segment and is handed to splitStreamlessPushUrl.
    if (path.size() <= 1)
        return splitStreamlessPushUrl(pushUrl);
    // A path of one segment ("/KEY", "/only?x=1") is the stream itself: it
    // goes to the protected key like any other, and the host alone stays
    // in the clear.
    if (slash < 0) {
        info.rtmpUrl = pushUrl;
        return info;
    }
    info.rtmpUrl = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyDecoded);
    // The ingest listens where the address says, not on the default port.
    if (url.port() >= 0)
        info.rtmpUrl += QLatin1Char(':') + QString::number(url.port());
    info.rtmpUrl += path.left(slash);
    info.streamKey = path.mid(slash + 1);
    // The query stays with the key, not the ingest address.
    if (!url.query().isEmpty())
        info.streamKey += QLatin1Char('?') + url.query(QUrl::PrettyDecoded);
    return info;
}

void KuaishouOAuth::refreshToken()
{
    // A refresh needs the refresh token. Without one it fails at once and sends no request.
    if (token().refreshToken.isEmpty()) {
        emit tokenRefreshFailed(QStringLiteral("No refresh token available"));
        return;
    }
    QNetworkReply *reply = sendGet(urlWithQuery(openPlatform("/oauth2/refresh_token"),
                                                {{QStringLiteral("app_id"), appId()},
                                                 {QStringLiteral("app_secret"), CloudSettings::value(CloudSetting::KuaishouAppSecret)},
                                                 {QStringLiteral("refresh_token"), token().refreshToken},
                                                 {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenRefreshReply(reply); });
}

void KuaishouOAuth::handleTokenRefreshReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &KuaishouOAuth::failRefresh, QStringLiteral("Token refresh failed: ")))
        return;
    const QJsonObject body = replyObject(reply);
    if (refused(body)) {
        failRefresh(text(body, "error_msg"));
        return;
    }
    PlatformToken renewed = token();
    renewed.accessToken = text(body, "access_token");
    // The old refresh token is kept unless the reply brings a new one. Expiry falls back to two
    // days when expires_in is missing.
    if (body.contains(QStringLiteral("refresh_token")))
        renewed.refreshToken = text(body, "refresh_token");
    renewed.expiresAt = vx::wallclock::nowSecs()
                        + body.value(QStringLiteral("expires_in")).toInteger(kKuaishouTokenLifetimeSecs);
    setToken(renewed);
    setState(OAuthState::LoggedIn);
    emit tokenRefreshed();
}

void KuaishouOAuth::onLoginTimeout()
{
    // The one-minute login window ran out before any code arrived.
    failPollTimeout();
}

} // namespace LivePlatform
