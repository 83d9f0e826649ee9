/*
 * Logs a user into Twitter with PKCE through a portal: openBrowser draws a fresh verifier and
 * sends its S256 challenge with the shared state, the poll timer asks the portal for the code
 * under that state, and code plus verifier are exchanged at the portal for a token before the user
 * is read from /2/users/me. A stream request first tries to create a broadcast at Twitter's API,
 * then asks the portal for the push address on every outcome, adding the broadcast id when one was
 * created. Refresh goes straight to Twitter's token endpoint with Basic client credentials. The
 * verifier and broadcast id live in members across these asynchronous steps, so each reply handler
 * depends on the step before it.
 */
#include "TwitterOAuth.h"

#include "app/code/model/CloudSettings.h"
#include "app/code/tool/utils/RedactedUrl.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace LivePlatform {
namespace {

// Two minutes, handed to PollLoginBase in the constructor.
constexpr int kLoginTimeoutMs = 120000;
// Two hours in seconds; given to takePortalToken and completeRefresh as the token lifetime.
constexpr qint64 kTwitterTokenLifetimeSecs = 7200;
// Inside PKCE's allowed verifier length of 43 to 128 characters.
constexpr int kVerifierLength = 64;
// The 66 unreserved characters PKCE allows in a verifier: letters, digits and - . _ ~.
const QLatin1String kVerifierAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");

QString api(const char *path)
{
    // The path is read as Latin-1, so only plain literals belong here.
    return CloudSettings::value(CloudSetting::TwitterApiHost) + QLatin1String(path);
}

QString redirectUri()
{
    // The same address goes into the authorize request and the token exchange; the two must match.
    return PollLoginBase::portalUrl(QStringLiteral("/authuser/api/twitter/authorize/callback/"));
}

QString text(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

QMap<QString, QString> bearer(const QString &accessToken)
{
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken}};
}

// The verifier guards the code at the portal, so it is drawn from the
// system's secure source.
QString newCodeVerifier()
{
    QString verifier;
    verifier.reserve(kVerifierLength);
    for (int i = 0; i < kVerifierLength; ++i)
        verifier += kVerifierAlphabet[int(QRandomGenerator::system()->bounded(quint32(kVerifierAlphabet.size())))];
    return verifier;
}

} // namespace

TwitterOAuth::TwitterOAuth(QObject *parent)
    : PollLoginBase(kLoginTimeoutMs, parent)
{
    connect(pollTimer, &QTimer::timeout, this, &TwitterOAuth::onPollTimer);
    connect(loginTimer, &QTimer::timeout, this, &TwitterOAuth::onLoginTimeout);
    loadToken();
}

TwitterOAuth::~TwitterOAuth() = default;

QString TwitterOAuth::codeChallenge(const QString &verifier)
{
    // SHA-256 of the UTF-8 verifier in base64url without padding: the 32-byte hash becomes 43
    // characters.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void TwitterOAuth::startLogin()
{
    // Opens nothing and starts no polling unless beginPollLogin accepts a new login.
    if (!beginPollLogin())
        return;
    openBrowser();
    startPolling();
}

void TwitterOAuth::openBrowser()
{
    // A new verifier for each login, kept for exchangeCodeForToken, which must send the one whose
    // challenge goes out here.
    codeVerifier = newCodeVerifier();
    QUrl url(CloudSettings::value(CloudSetting::TwitterWebHost) + QStringLiteral("/i/oauth2/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), CloudSettings::value(CloudSetting::TwitterClientId));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri());
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("tweet.read tweet.write users.read offline.access"));
    // stateParam ties this authorization to the poll requests, which ask the portal for the code
    // by the same value.
    query.addQueryItem(QStringLiteral("state"), stateParam);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("code_challenge"), codeChallenge(codeVerifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    url.setQuery(query);
    openAuthorizationPage(url, "[TwitterOAuth]");
}

void TwitterOAuth::onPollTimer()
{
    // countPoll decides whether this tick polls at all.
    if (!countPoll())
        return;
    QNetworkReply *reply =
        sendGet(portalUrl(QStringLiteral("/authuser/api/twitter/authorize/poll/")) + QStringLiteral("?state=") + stateParam);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handlePollReply(reply); });
}

void TwitterOAuth::handlePollReply(QNetworkReply *reply)
{
    // An empty code means this reply gives nothing to act on.
    const QString code = takePolledCode(reply);
    if (code.isEmpty())
        return;
    qInfo().noquote() << "[TwitterOAuth] Authorization code received";
    exchangeCodeForToken(code);
}

void TwitterOAuth::exchangeCodeForToken(const QString &code)
{
    // Exchanged at the portal, not at Twitter's API, with the verifier and the same redirect
    // address as the authorize request.
    QNetworkReply *reply = sendPostForm(portalUrl(QStringLiteral("/authuser/api/twitter/token/")),
                                        {{QStringLiteral("code"), code},
                                         {QStringLiteral("code_verifier"), codeVerifier},
                                         {QStringLiteral("redirect_uri"), redirectUri()}});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenReply(reply); });
}

void TwitterOAuth::handleTokenReply(QNetworkReply *reply)
{
    std::optional<PlatformToken> token = takePortalToken(reply, kTwitterTokenLifetimeSecs);
    if (!token)
        return;
    // Any id in the portal reply is dropped; only the /2/users/me reply sets it.
    token->userId.clear();
    setToken(*token);
    qInfo().noquote() << "[TwitterOAuth] Token exchange successful";
    fetchUserInfo();
}

void TwitterOAuth::fetchUserInfo()
{
    // user.fields asks for the name and username that the fallbacks below read.
    QNetworkReply *reply = sendGet(api("/2/users/me") + QStringLiteral("?user.fields=id,name,username,profile_image_url"),
                                   bearer(token().accessToken));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUserInfoReply(reply); });
}

void TwitterOAuth::handleUserInfoReply(QNetworkReply *reply)
{
    const QString prefix = QStringLiteral("Failed to fetch user info: ");
    if (!replySucceeded(reply, &TwitterOAuth::failLogin, prefix))
        return;
    const QJsonObject body = replyObject(reply);
    // A reply that passed replySucceeded can still carry an "errors" array; its first message
    // becomes the failure text, or "Unknown error" when it is empty.
    if (body.value(QStringLiteral("errors")).isArray()) {
        const QJsonArray errors = body.value(QStringLiteral("errors")).toArray();
        failLogin(prefix + (errors.isEmpty() ? QStringLiteral("Unknown error") : text(errors.first().toObject(), "message")));
        return;
    }
    const QJsonObject data = body.value(QStringLiteral("data")).toObject();
    PlatformToken token = this->token();
    token.userId = text(data, "id");
    token.userName = text(data, "name");
    // Falls back to "@" plus the username, e.g. "@abc", and to "X User" when both are empty.
    if (token.userName.isEmpty())
        token.userName = text(data, "username").isEmpty() ? QStringLiteral("X User") : QStringLiteral("@") + text(data, "username");
    qInfo().noquote() << "[TwitterOAuth] User info fetched, name:" << token.userName;
    completeLogin(token);
}

void TwitterOAuth::requestStreamInfo()
{
    if (readyForStreamInfo())
        createBroadcast();
}

void TwitterOAuth::createBroadcast()
{
    QMap<QString, QString> headers = bearer(token().accessToken);
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    // A video broadcast: is_audio_only is false.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("is_audio_only"), false}}).toJson(QJsonDocument::Indented);
    QNetworkReply *reply = sendPostJson(api("/2/spaces"), body, headers);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleCreateBroadcastReply(reply); });
}

void TwitterOAuth::handleCreateBroadcastReply(QNetworkReply *reply)
{
    reply->deleteLater();
    // The portal may still know a stream without a broadcast of ours.
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "[TwitterOAuth] Failed to create broadcast directly, trying server endpoint";
    } else {
        const QJsonObject body = replyObject(reply);
        if (body.contains(QStringLiteral("errors"))) {
            qWarning().noquote() << "[TwitterOAuth] Create broadcast error, trying server endpoint";
        } else {
            // Kept for requestStreamFromServer and copied into the final StreamInfo.
            currentBroadcastId = text(body.value(QStringLiteral("data")).toObject(), "id");
            qInfo().noquote() << "[TwitterOAuth] Broadcast created, id:" << currentBroadcastId;
        }
    }
    // Runs on every path; only the broadcast_id field depends on how the create step went.
    requestStreamFromServer();
}

void TwitterOAuth::requestStreamFromServer()
{
    // The portal gets the user's access token and the id set at login.
    QMap<QString, QString> fields{{QStringLiteral("access_token"), token().accessToken},
                                  {QStringLiteral("user_id"), token().userId}};
    if (!currentBroadcastId.isEmpty())
        fields.insert(QStringLiteral("broadcast_id"), currentBroadcastId);
    QNetworkReply *reply = sendPostForm(portalUrl(QStringLiteral("/authuser/api/twitter/stream/")), fields);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleStreamInfoReply(reply); });
}

void TwitterOAuth::handleStreamInfoReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &TwitterOAuth::failStreamInfo, QStringLiteral("Failed to fetch stream info: ")))
        return;
    const QJsonObject body = replyObject(reply);
    // Anything but "success" in "message" fails, with the portal's "description" as the text when
    // it gives one.
    if (text(body, "message") != QLatin1String("success")) {
        const QString error = text(body, "description");
        failStreamInfo(error.isEmpty() ? QStringLiteral("Failed to get stream info. X Live streaming may require special permissions.")
                                       : error);
        return;
    }
    const QString pushUrl = text(body.value(QStringLiteral("data")).toObject(), "rtmp_push_url");
    if (pushUrl.isEmpty()) {
        failStreamInfo(QStringLiteral("No push URL returned from X. Live streaming may require special permissions."));
        return;
    }
    // splitPushUrl builds the address and key from the one push URL.
    StreamInfo info = splitPushUrl(pushUrl);
    info.broadcastId = currentBroadcastId;
    // Only the redacted address is logged.
    qInfo().noquote() << "[TwitterOAuth] Stream info ready, rtmpUrl:" << redactedUrl(info.rtmpUrl);
    completeStreamInfo(info);
}

void TwitterOAuth::refreshToken()
{
    // Without a refresh token no request is sent and the failure signal fires at once.
    if (token().refreshToken.isEmpty()) {
        emit tokenRefreshFailed(QStringLiteral("No refresh token available"));
        return;
    }
    const QString clientId = CloudSettings::value(CloudSetting::TwitterClientId);
    // Basic credentials are client id and secret joined by a colon, then base64.
    const QByteArray credentials = (clientId + QLatin1Char(':') + CloudSettings::value(CloudSetting::TwitterClientSecret)).toUtf8();
    QNetworkReply *reply = sendPostForm(api("/2/oauth2/token"),
                                        {{QStringLiteral("client_id"), clientId},
                                         {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                         {QStringLiteral("refresh_token"), token().refreshToken}},
                                        {{QStringLiteral("Authorization"),
                                          QStringLiteral("Basic ") + QString::fromLatin1(credentials.toBase64())}});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenRefreshReply(reply); });
}

void TwitterOAuth::handleTokenRefreshReply(QNetworkReply *reply)
{
    const QString prefix = QStringLiteral("Token refresh failed: ");
    if (!replySucceeded(reply, &TwitterOAuth::failRefresh, prefix))
        return;
    const QJsonObject body = replyObject(reply);
    // A reply that passed the transport check can still hold an OAuth "error"; its description
    // becomes the failure text.
    if (body.contains(QStringLiteral("error"))) {
        failRefresh(prefix + text(body, "error_description"));
        return;
    }
    completeRefresh(body, kTwitterTokenLifetimeSecs, "[TwitterOAuth]");
}

void TwitterOAuth::onLoginTimeout()
{
    // The poll login ends through the base's timeout failure.
    failPollTimeout();
}

} // namespace LivePlatform
