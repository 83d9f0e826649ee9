/*
 * Logs a user into Trovo with the OAuth authorization-code flow that codeflow::create builds, then
 * completes the login with the user's id and nickname from the open-platform API, and fetches the
 * stream key and ingest address when asked. The constructor builds the flow before loadToken, so
 * the signal connections exist before any stored token is used. Every open-platform call carries
 * the access token under the "OAuth" scheme plus the client id header. Hosts, client id and secret
 * are read from CloudSettings at each call. Token refresh posts a form to the refresh endpoint and
 * turns a reply without an access token into a failure.
 */
#include "TrovoOAuth.h"

#include "CodeFlowLogin.h"

#include "app/code/model/CloudSettings.h"

#include <QDebug>
#include <QJsonObject>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>

namespace LivePlatform {
namespace {

const QString kTag = QStringLiteral("[TrovoOAuth]");
const QString kScope = QStringLiteral("channel_details_self channel_update_self");

QString openApi(const QString &path)
{
    // Plain concatenation: the path must begin with the separator, as every call in this file
    // does.
    return CloudSettings::value(CloudSetting::TrovoApiHost) + path;
}

QString clientId()
{
    return CloudSettings::value(CloudSetting::TrovoClientId);
}

QMap<QString, QString> openApiHeaders(const QString &accessToken)
{
    // Trovo's scheme word is "OAuth", not "Bearer"; both headers are rebuilt from the current
    // token on each request, so a refreshed token is picked up.
    return {
        {QStringLiteral("Authorization"), QStringLiteral("OAuth ") + accessToken},
        {QStringLiteral("Client-ID"), clientId()},
    };
}

} // namespace

TrovoOAuth::TrovoOAuth(QObject *parent)
    : OAuthBase(parent)
{
    setupOAuth();
    loadToken();
}

quint16 TrovoOAuth::callbackPort() const
{
    // Reports 0 when the listener failed to bind, so a caller can tell a usable port from none.
    return replyHandler->isListening() ? replyHandler->port() : 0;
}

void TrovoOAuth::setupOAuth()
{
    const codeflow::Flow flow = codeflow::create(
        this, networkAccessManager(),
        codeflow::Config{kTag,
                         CloudSettings::value(CloudSetting::TrovoWebHost) + QStringLiteral("/page/login.html"),
                         openApi(QStringLiteral("/openplatform/exchangetoken")),
                         clientId(),
                         CloudSettings::value(CloudSetting::TrovoClientSecret),
                         kScope,
                         CloudSetting::TrovoCallbackPort});
    // Both pointers come from the one Flow, and callbackPort and startLogin use them, so
    // setupOAuth runs in the constructor before anything else.
    oauthFlow = flow.flow;
    replyHandler = flow.handler;
    codeflow::useLocalhostRedirect(flow);

    qInfo().noquote() << "Trovo OAuth callback URL:" << replyHandler->callback();

    connect(oauthFlow, &QAbstractOAuth::granted, this, &TrovoOAuth::onGranted);
    connect(oauthFlow, &QAbstractOAuth2::error, this, &TrovoOAuth::onError);
    connect(replyHandler, &QAbstractOAuthReplyHandler::callbackReceived, this,
            &TrovoOAuth::onAuthorizationCallbackReceived);
    codeflow::logProgress(flow, kTag);
}

void TrovoOAuth::startLogin()
{
    // grant opens the authorization page only when beginLogin lets a new login start.
    if (beginLogin())
        oauthFlow->grant();
}

void TrovoOAuth::onAuthorizationCallbackReceived(const QVariantMap &values)
{
    // The names only: the values hold the authorization code.
    qInfo().noquote() << kTag << "Callback received with values:" << values.keys();
}

void TrovoOAuth::onGranted()
{
    // The token is stored before the user lookup because fetchUserInfo reads token().accessToken.
    setToken(codeflow::grantedToken(*oauthFlow, kTag));
    fetchUserInfo();
}

void TrovoOAuth::onError(const QString &error, const QString &errorDescription, const QUrl &uri)
{
    codeflow::logFlowError(kTag, error, errorDescription, uri);
    failLogin(codeflow::flowErrorText(error, errorDescription));
}

void TrovoOAuth::fetchUserInfo()
{
    QNetworkReply *reply = sendGet(openApi(QStringLiteral("/openplatform/getuserinfo")),
                                   openApiHeaders(token().accessToken));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUserInfoReply(reply); });
}

void TrovoOAuth::handleUserInfoReply(QNetworkReply *reply)
{
    // replySucceeded gets failLogin and the message prefix to report with; the rest runs only for
    // a successful reply.
    if (!replySucceeded(reply, &TrovoOAuth::failLogin, QStringLiteral("Failed to fetch user info: ")))
        return;
    const QJsonObject user = replyObject(reply);
    // Works on a copy of the stored token, so the access and refresh tokens are kept and only the
    // user fields change.
    PlatformToken updated = token();
    updated.userId = user.value(QStringLiteral("userId")).toString();
    updated.userName = user.value(QStringLiteral("nickName")).toString();
    completeLogin(updated);
}

void TrovoOAuth::requestStreamInfo()
{
    if (readyForStreamInfo())
        fetchStreamKey();
}

void TrovoOAuth::fetchStreamKey()
{
    QNetworkReply *reply = sendGet(openApi(QStringLiteral("/openplatform/getstreamkey")),
                                   openApiHeaders(token().accessToken));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleStreamKeyReply(reply); });
}

void TrovoOAuth::handleStreamKeyReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &TrovoOAuth::failStreamInfo, QStringLiteral("Failed to fetch stream key: ")))
        return;
    const QJsonObject body = replyObject(reply);
    StreamInfo info;
    info.streamKey = body.value(QStringLiteral("key")).toString();
    // A reply without a key is no stream target, whatever else it holds.
    if (info.streamKey.isEmpty()) {
        failStreamInfo(QStringLiteral("Failed to fetch stream key: no stream key in the reply"));
        return;
    }
    info.rtmpUrl = body.value(QStringLiteral("url")).toString();
    // An empty or missing "url" falls back to the configured default ingest, so a key alone still
    // completes the request.
    if (info.rtmpUrl.isEmpty())
        info.rtmpUrl = CloudSettings::value(CloudSetting::TrovoDefaultIngest);
    completeStreamInfo(info);
}

void TrovoOAuth::refreshToken()
{
    // Without a new access token the old one is no better for being stored
    // again with a fresh expiry.
    refreshWithForm(openApi(QStringLiteral("/openplatform/refreshtoken")), clientId(),
                    CloudSettings::value(CloudSetting::TrovoClientSecret), [](const QJsonObject &reply) {
                        // The check yields a message when the reply has no access_token and an
                        // empty string otherwise.
                        return reply.value(QStringLiteral("access_token")).toString().isEmpty()
                                   ? QStringLiteral("Token refresh failed: no access token in the reply")
                                   : QString();
                    });
}

} // namespace LivePlatform
