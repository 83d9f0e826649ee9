/*
 * Logs a user into Twitch with the authorization-code flow from codeflow::create, which listens on
 * a local callback port, then completes the login with the id and display name from Helix /users.
 * A stream request takes two replies: first the stream key for the stored user id, kept with
 * setStreamInfo, then the ingest list, whose first server's address joins the kept key before
 * completeStreamInfo. Helix calls carry the Bearer token and Client-Id; the ingest list is fetched
 * without them. Hosts, client id and secret come from CloudSettings on each call.
 */
#include "TwitchOAuth.h"

#include "CodeFlowLogin.h"

#include "app/code/model/CloudSettings.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QUrl>
#include <QUrlQuery>

namespace LivePlatform {
namespace {

const QString kTag = QStringLiteral("[TwitchOAuth]");
const QString kScope = QStringLiteral("channel:read:stream_key openid");

QString idUrl(const QString &path)
{
    return CloudSettings::value(CloudSetting::TwitchIdHost) + path;
}

QString helixUrl(const QString &path)
{
    return CloudSettings::value(CloudSetting::TwitchApiHost) + path;
}

QString clientId()
{
    return CloudSettings::value(CloudSetting::TwitchClientId);
}

QMap<QString, QString> helixHeaders(const QString &accessToken)
{
    // Both headers are rebuilt from the current token for every request, so a refreshed token is
    // used at once.
    return {
        {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken},
        {QStringLiteral("Client-Id"), clientId()},
    };
}

} // namespace

TwitchOAuth::TwitchOAuth(QObject *parent)
    : OAuthBase(parent)
{
    setupOAuth();
    loadToken();
}

quint16 TwitchOAuth::callbackPort() const
{
    // 0 stands for a listener that failed to bind.
    return replyHandler->isListening() ? replyHandler->port() : 0;
}

void TwitchOAuth::setupOAuth()
{
    const codeflow::Flow flow = codeflow::create(
        this, networkAccessManager(),
        codeflow::Config{kTag,
                         idUrl(QStringLiteral("/oauth2/authorize")),
                         idUrl(QStringLiteral("/oauth2/token")),
                         clientId(),
                         CloudSettings::value(CloudSetting::TwitchClientSecret),
                         kScope,
                         CloudSetting::TwitchCallbackPort});
    // Both pointers come from the one Flow; callbackPort and startLogin use them, so setupOAuth
    // runs first in the constructor.
    oauthFlow = flow.flow;
    replyHandler = flow.handler;
    // Twitch compares the redirect address with the registered one as text.
    codeflow::useLocalhostRedirect(flow);

    qInfo().noquote() << "Twitch OAuth callback URL:" << replyHandler->callback();

    connect(oauthFlow, &QAbstractOAuth::granted, this, &TwitchOAuth::onGranted);
    connect(oauthFlow, &QAbstractOAuth2::error, this, &TwitchOAuth::onError);
    connect(replyHandler, &QAbstractOAuthReplyHandler::callbackReceived, this,
            &TwitchOAuth::onAuthorizationCallbackReceived);
    codeflow::logProgress(flow, kTag);
}

void TwitchOAuth::startLogin()
{
    if (beginLogin())
        oauthFlow->grant();
}

void TwitchOAuth::onAuthorizationCallbackReceived(const QVariantMap &values)
{
    // The names only: the values hold the authorization code.
    qInfo().noquote() << kTag << "Callback received with values:" << values.keys();
}

void TwitchOAuth::onGranted()
{
    // Stored before the user lookup, which reads token().accessToken.
    setToken(codeflow::grantedToken(*oauthFlow, kTag));
    fetchUserInfo();
}

void TwitchOAuth::onError(const QString &error, const QString &errorDescription, const QUrl &uri)
{
    codeflow::logFlowError(kTag, error, errorDescription, uri);
    failLogin(codeflow::flowErrorText(error, errorDescription));
}

void TwitchOAuth::fetchUserInfo()
{
    QNetworkReply *reply = sendGet(helixUrl(QStringLiteral("/helix/users")), helixHeaders(token().accessToken));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUserInfoReply(reply); });
}

void TwitchOAuth::handleUserInfoReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &TwitchOAuth::failLogin, QStringLiteral("Failed to fetch user info: ")))
        return;
    // Helix wraps the user in a "data" array; an empty array fails the login rather than
    // completing it with blank fields.
    const QJsonArray users = replyObject(reply).value(QStringLiteral("data")).toArray();
    if (users.isEmpty()) {
        failLogin(QStringLiteral("No user data returned from Twitch"));
        return;
    }
    // Only the first entry is used; the request names no user, so it describes the token's owner.
    const QJsonObject user = users.first().toObject();
    PlatformToken updated = token();
    updated.userId = user.value(QStringLiteral("id")).toString();
    updated.userName = user.value(QStringLiteral("display_name")).toString();
    completeLogin(updated);
}

void TwitchOAuth::requestStreamInfo()
{
    if (readyForStreamInfo())
        fetchStreamKey();
}

void TwitchOAuth::fetchStreamKey()
{
    QUrl url(helixUrl(QStringLiteral("/helix/streams/key")));
    QUrlQuery query;
    // The broadcaster id is the userId stored by handleUserInfoReply; it passes through
    // literalQueryText before going into the query.
    query.addQueryItem(QStringLiteral("broadcaster_id"), vx::http::literalQueryText(token().userId));
    url.setQuery(query);
    // FullyEncoded percent-encodes the query, so the id arrives as one literal value.
    QNetworkReply *reply = sendGet(url.toString(QUrl::FullyEncoded), helixHeaders(token().accessToken));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleStreamKeyReply(reply); });
}

void TwitchOAuth::handleStreamKeyReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &TwitchOAuth::failStreamInfo, QStringLiteral("Failed to fetch stream key: ")))
        return;
    const QJsonArray keys = replyObject(reply).value(QStringLiteral("data")).toArray();
    if (keys.isEmpty()) {
        failStreamInfo(QStringLiteral("No stream key data returned from Twitch. You may need to be a Twitch "
                                      "Affiliate or Partner to get a stream key."));
        return;
    }
    StreamInfo info;
    info.streamKey = keys.first().toObject().value(QStringLiteral("stream_key")).toString();
    // Stored now because handleIngestsReply rebuilds its result from streamInfo(); without this
    // the key would be lost between the two replies.
    setStreamInfo(info);
    fetchIngestServers();
}

void TwitchOAuth::fetchIngestServers()
{
    // No auth headers: the ingest list is requested with the address alone.
    QNetworkReply *reply = sendGet(CloudSettings::value(CloudSetting::TwitchIngestHost) + QStringLiteral("/ingests"));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleIngestsReply(reply); });
}

void TwitchOAuth::handleIngestsReply(QNetworkReply *reply)
{
    // Scheduled for deletion up front, so every path below releases the reply.
    reply->deleteLater();
    StreamInfo info = streamInfo();
    QString address;
    if (reply->error() == QNetworkReply::NoError) {
        const QJsonArray ingests = replyObject(reply).value(QStringLiteral("ingests")).toArray();
        if (!ingests.isEmpty()) {
            address = ingests.first().toObject().value(QStringLiteral("url_template")).toString();
            // Cuts the key placeholder from the template, e.g. ".../app/{stream_key}" becomes
            // ".../app"; a template without it is kept whole.
            address.remove(QStringLiteral("/{stream_key}"));
        }
    }
    // No server named, for whatever reason: the global ingest address, never
    // an empty one.
    info.rtmpUrl = address.isEmpty() ? CloudSettings::value(CloudSetting::TwitchFallbackIngest) : address;
    completeStreamInfo(info);
}

void TwitchOAuth::refreshToken()
{
    // Posts to the same token endpoint as the code exchange, with no extra reply check, unlike the
    // Trovo refresh.
    refreshWithForm(idUrl(QStringLiteral("/oauth2/token")), clientId(),
                    CloudSettings::value(CloudSetting::TwitchClientSecret));
}

} // namespace LivePlatform
