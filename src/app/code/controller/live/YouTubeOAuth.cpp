/*
 * Logs a user into YouTube with Google's authorization-code flow, asking for offline access so a
 * refresh token comes back, then completes the login with the id and name from Google's userinfo
 * endpoint. A stream request lists the account's own live streams and takes the ingestion address
 * and stream name of the first one as the RTMP address and key. Replies to that list are logged
 * with status and body, but with each stream name masked and the text passed through redactText,
 * since the names are stream keys. Refresh posts the YouTube client id and secret to the Google
 * token endpoint.
 */
#include "YouTubeOAuth.h"

#include "CodeFlowLogin.h"

#include "app/code/model/CloudSettings.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRegularExpression>

namespace LivePlatform {
namespace {

const QString kTag = QStringLiteral("[YouTubeOAuth]");
// The youtube scope is what allows listing the account's live streams.
const QString kScope = QStringLiteral("openid profile https://www.googleapis.com/auth/youtube");

QString googleApi(const QString &pathAndQuery)
{
    // The argument may carry a query, as the liveStreams call does.
    return CloudSettings::value(CloudSetting::GoogleApiHost) + pathAndQuery;
}

QString tokenUrl()
{
    return CloudSettings::value(CloudSetting::GoogleTokenHost) + QStringLiteral("/token");
}

QMap<QString, QString> bearer(const QString &accessToken)
{
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken}};
}

// The live-streams reply as it may be logged: the stream names are the
// stream keys.
QString loggableBody(const QByteArray &body)
{
    // Matches the "streamName" key with any spacing and a quoted value that may hold escaped
    // quotes; group 1 keeps the key part.
    static const QRegularExpression streamName(QStringLiteral("(\"streamName\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""));
    QString text = QString::fromUtf8(body);
    // Every match is replaced, e.g. "streamName": "abc" becomes "streamName": "***".
    text.replace(streamName, QStringLiteral("\\1\"***\""));
    return vx::http::redactText(text);
}

} // namespace

YouTubeOAuth::YouTubeOAuth(QObject *parent)
    : OAuthBase(parent)
{
    setupOAuth();
    loadToken();
}

quint16 YouTubeOAuth::callbackPort() const
{
    return replyHandler->isListening() ? replyHandler->port() : 0;
}

void YouTubeOAuth::setupOAuth()
{
    const codeflow::Flow flow = codeflow::create(
        this, networkAccessManager(),
        codeflow::Config{kTag,
                         CloudSettings::value(CloudSetting::GoogleAccountsHost) + QStringLiteral("/o/oauth2/v2/auth"),
                         tokenUrl(),
                         CloudSettings::value(CloudSetting::YouTubeClientId),
                         CloudSettings::value(CloudSetting::YouTubeClientSecret),
                         kScope,
                         CloudSetting::YouTubeCallbackPort});
    oauthFlow = flow.flow;
    // Both pointers come from the one Flow; the parameter hook and connections below need
    // oauthFlow set.
    replyHandler = flow.handler;

    // Offline access with consent every time: only then does Google hand
    // out a refresh token.
    oauthFlow->setModifyParametersFunction([](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) {
        // Token and refresh requests pass through unchanged.
        if (stage != QAbstractOAuth::Stage::RequestingAuthorization)
            return;
        parameters->insert(QStringLiteral("access_type"), QStringLiteral("offline"));
        parameters->insert(QStringLiteral("prompt"), QStringLiteral("consent"));
    });

    qInfo().noquote() << kTag << "Callback URL:" << replyHandler->callback();

    connect(oauthFlow, &QAbstractOAuth::granted, this, &YouTubeOAuth::onGranted);
    connect(oauthFlow, &QAbstractOAuth2::error, this, &YouTubeOAuth::onError);
    connect(replyHandler, &QAbstractOAuthReplyHandler::callbackReceived, this,
            &YouTubeOAuth::onAuthorizationCallbackReceived);
}

void YouTubeOAuth::startLogin()
{
    if (beginLogin())
        oauthFlow->grant();
}

void YouTubeOAuth::onGranted()
{
    setToken(codeflow::grantedToken(*oauthFlow));
    // Authorizing until the user's name has arrived.
    fetchUserInfo();
}

void YouTubeOAuth::onError(const QString &error, const QString &errorDescription, const QUrl &)
{
    // The URI is ignored; only the error text reaches failLogin.
    failLogin(codeflow::flowErrorText(error, errorDescription));
}

void YouTubeOAuth::onAuthorizationCallbackReceived(const QVariantMap &)
{
    // The flow takes the callback itself.
}

void YouTubeOAuth::fetchUserInfo()
{
    QNetworkReply *reply = sendGet(googleApi(QStringLiteral("/oauth2/v2/userinfo")), bearer(token().accessToken));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUserInfoReply(reply); });
}

void YouTubeOAuth::handleUserInfoReply(QNetworkReply *reply)
{
    // On failure the granted token stays stored.
    if (!replySucceeded(reply, &YouTubeOAuth::failLogin, QStringLiteral("Failed to fetch user info: ")))
        return;
    const QJsonObject user = replyObject(reply);
    PlatformToken updated = token();
    // Google's userinfo "id" and "name" become the user fields; the rest of the token is kept.
    updated.userId = user.value(QStringLiteral("id")).toString();
    updated.userName = user.value(QStringLiteral("name")).toString();
    completeLogin(updated);
}

void YouTubeOAuth::requestStreamInfo()
{
    if (readyForStreamInfo())
        fetchLiveStreams();
}

void YouTubeOAuth::fetchLiveStreams()
{
    // mine=true limits the list to the signed-in account's streams; the cdn part holds the
    // ingestion info read below.
    QNetworkReply *reply = sendGet(googleApi(QStringLiteral("/youtube/v3/liveStreams?part=cdn,snippet,status&mine=true")),
                                   bearer(token().accessToken));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleLiveStreamsReply(reply); });
}

void YouTubeOAuth::handleLiveStreamsReply(QNetworkReply *reply)
{
    // deleteLater first, so every return below still frees the reply, and readAll can still read
    // it.
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qInfo().noquote() << kTag << "Live streams response - HTTP status:" << status;
    qInfo().noquote() << kTag << "Response body:" << loggableBody(body);

    if (reply->error() != QNetworkReply::NoError) {
        QString detail = reply->errorString();
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (document.isObject() && document.object().contains(QStringLiteral("error"))) {
            const QJsonObject error = document.object().value(QStringLiteral("error")).toObject();
            // Example: an error with code 403, status "PERMISSION_DENIED" and a message gives
            // "HTTP 403: PERMISSION_DENIED - message"; without an error object the network error
            // string stays.
            detail = QStringLiteral("HTTP %1: %2 - %3")
                         .arg(error.value(QStringLiteral("code")).toInt())
                         .arg(error.value(QStringLiteral("status")).toString(),
                              error.value(QStringLiteral("message")).toString());
        }
        failStreamInfo(QStringLiteral("Failed to fetch live streams: ") + detail);
        return;
    }

    // A body that is not a JSON object yields an empty items array and the same failure as having
    // no streams.
    const QJsonArray items = QJsonDocument::fromJson(body).object().value(QStringLiteral("items")).toArray();
    if (items.isEmpty()) {
        failStreamInfo(QStringLiteral("No active live stream found. Please create a live stream on YouTube Studio first."));
        return;
    }
    // The first stream, whatever its status: the account's usual one.
    const QJsonObject ingestion = items.first()
                                      .toObject()
                                      .value(QStringLiteral("cdn"))
                                      .toObject()
                                      .value(QStringLiteral("ingestionInfo"))
                                      .toObject();
    StreamInfo info;
    info.rtmpUrl = ingestion.value(QStringLiteral("ingestionAddress")).toString();
    info.streamKey = ingestion.value(QStringLiteral("streamName")).toString();
    // Both parts are required; either one alone is not a usable target.
    if (info.rtmpUrl.isEmpty() || info.streamKey.isEmpty()) {
        failStreamInfo(QStringLiteral("Invalid stream information received from YouTube"));
        return;
    }
    completeStreamInfo(info);
}

void YouTubeOAuth::refreshToken()
{
    // Same client id and secret as the flow, posted to the same token URL.
    refreshWithForm(tokenUrl(), CloudSettings::value(CloudSetting::YouTubeClientId),
                    CloudSettings::value(CloudSetting::YouTubeClientSecret));
}

} // namespace LivePlatform
