/*
 * Logs a user in to Facebook through a backend that receives the browser's callback, then collects
 * the places the user can stream to and creates a live video on the chosen one. A polled code is
 * exchanged for a token, and the user's id and name then complete the login. Two Graph requests,
 * for Pages and for Groups, then run together. pendingTargetRequests counts them, and the last one
 * to finish publishes the target list and selects its first entry. requestStreamInfo then creates
 * a live video on the selected target with that target's token. A new login or a logout sets the
 * counter to zero, so target replies arriving before the next list is requested are dropped.
 */
#include "FacebookOAuth.h"

#include "FacebookGraph.h"

#include "app/code/model/CloudSettings.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/tool/utils/RedactedUrl.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <utility>

namespace LivePlatform {
namespace {

constexpr int kLoginTimeoutMs = 120000;
// Used as the lifetime when the token reply has no integral expires_in, and given to
// completeRefresh for refreshes.
constexpr qint64 kFacebookTokenLifetimeSecs = 5184000;

const char kCallbackPath[] = "/api/v1/facebook/oauth/callback";
const char kPollPath[] = "/api/v1/facebook/oauth/poll";
const char kTokenPath[] = "/api/v1/facebook/oauth/token";

QString text(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

} // namespace

FacebookOAuth::FacebookOAuth(QObject *parent)
    : PollLoginBase(kLoginTimeoutMs, parent)
{
    // Registered so that a target and a target list can be carried by queued signal connections,
    // such as targetsReady.
    qRegisterMetaType<LivePlatform::FacebookTarget>();
    qRegisterMetaType<QList<LivePlatform::FacebookTarget>>();
    connect(pollTimer, &QTimer::timeout, this, &FacebookOAuth::onPollTimer);
    connect(loginTimer, &QTimer::timeout, this, &FacebookOAuth::onLoginTimeout);
    loadToken();
}

FacebookOAuth::~FacebookOAuth() = default;

void FacebookOAuth::startLogin()
{
    if (!beginPollLogin())
        return;
    // The previous selection stays until the new list is complete.
    targets.clear();
    // A zero counter makes handleTargetsReply drop any Pages or Groups reply still on its way from
    // the previous login.
    pendingTargetRequests = 0;
    openBrowser();
    startPolling();
}

void FacebookOAuth::openBrowser()
{
    // In release mode, the callback goes to the region's API address; otherwise it goes to the
    // MakerUsApiHost setting. The poll and token requests always go to the region's apiHost.
    const QString redirectBase = RegionManager::releaseMode() ? RegionManager::getInstance()->apiUrl()
                                                              : CloudSettings::value(CloudSetting::MakerUsApiHost);
    QUrl url(CloudSettings::value(CloudSetting::FacebookDialogHost) + QStringLiteral("/v18.0/dialog/oauth"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), CloudSettings::value(CloudSetting::FacebookAppId));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectBase + QLatin1String(kCallbackPath));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("publish_video,openid,public_profile,pages_show_list"));
    query.addQueryItem(QStringLiteral("state"), stateParam);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    url.setQuery(query);
    openAuthorizationPage(url, "[FacebookOAuth]");
}

void FacebookOAuth::onPollTimer()
{
    if (!countPoll())
        return;
    // Sends the same stateParam as the authorisation page, so the backend can return the code that
    // matches this login.
    QNetworkReply *reply = sendGet(OAuthBase::urlWithQuery(RegionManager::getInstance()->apiHost() + QLatin1String(kPollPath),
                                                           {{QStringLiteral("state"), stateParam}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handlePollReply(reply); });
}

void FacebookOAuth::handlePollReply(QNetworkReply *reply)
{
    const QString code = takePolledCode(reply);
    if (code.isEmpty())
        return;
    qInfo().noquote() << "[FacebookOAuth] Authorization code received";
    exchangeCodeForToken(code);
}

void FacebookOAuth::exchangeCodeForToken(const QString &code)
{
    // The code is sent as a compact JSON body, for example {"code":"abc"}.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("code"), code}}).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = sendPostJson(RegionManager::getInstance()->apiHost() + QLatin1String(kTokenPath), body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenReply(reply); });
}

void FacebookOAuth::handleTokenReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &FacebookOAuth::failLogin, QStringLiteral("Failed to exchange code for token: ")))
        return;
    const QJsonObject body = replyObject(reply);
    // An error_code other than 0 counts as a failure even when the transport succeeded. A missing
    // or non-integral error_code counts as 0.
    if (body.value(QStringLiteral("error_code")).toInteger(0) != 0) {
        failLogin(text(body, "error_msg"));
        return;
    }
    PlatformToken token;
    token.accessToken = text(body, "access_token");
    // expires_in is in seconds from now, so 3600 gives an expiry one hour after nowSecs(). A
    // missing or non-integral value uses the default lifetime.
    token.expiresAt = vx::wallclock::nowSecs()
                      + body.value(QStringLiteral("expires_in")).toInteger(kFacebookTokenLifetimeSecs);
    // The token is stored before its user fields are known, because fetchUserInfo reads the access
    // token back through token().
    setToken(token);
    qInfo().noquote() << "[FacebookOAuth] Token exchange successful";
    fetchUserInfo();
}

void FacebookOAuth::fetchUserInfo()
{
    QNetworkReply *reply = sendGet(facebookGraphUrl(QStringLiteral("/me"), {{QStringLiteral("fields"), QStringLiteral("id,name")},
                                                                 {QStringLiteral("access_token"), token().accessToken}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUserInfoReply(reply); });
}

void FacebookOAuth::handleUserInfoReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &FacebookOAuth::failLogin, QStringLiteral("Failed to fetch user info: ")))
        return;
    const QJsonObject body = replyObject(reply);
    PlatformToken token = this->token();
    token.userId = text(body, "id");
    token.userName = text(body, "name");
    setToken(token);
    // The personal target is appended first and streams with the user's own token. The first entry
    // later becomes selectedTarget, which makes the personal target the default choice.
    targets.append({FacebookTarget::Personal, token.userId, token.userName + QStringLiteral(" (Personal)"),
                    token.accessToken});
    qInfo().noquote() << "[FacebookOAuth] User info fetched, name:" << token.userName;
    // The login counts as done here, before the Pages and Groups arrive; those replies only add to
    // the target list.
    setState(OAuthState::LoggedIn);
    emit loginSucceeded();
    // Set to the number of requests started below, two. Each handler counts down once, whatever
    // its outcome.
    pendingTargetRequests = 2;
    fetchPages();
    fetchGroups();
}

void FacebookOAuth::fetchPages()
{
    QNetworkReply *reply =
        sendGet(facebookGraphUrl(QStringLiteral("/me/accounts"), {{QStringLiteral("fields"), QStringLiteral("id,name,access_token")},
                                                       {QStringLiteral("access_token"), token().accessToken}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handlePagesReply(reply); });
}

void FacebookOAuth::handlePagesReply(QNetworkReply *reply)
{
    // A Page streams with its own token.
    handleTargetsReply(reply, FacebookTarget::Page, QStringLiteral(" (Page)"), [](const QJsonObject &page) {
        return text(page, "access_token");
    });
}

void FacebookOAuth::fetchGroups()
{
    QNetworkReply *reply = sendGet(facebookGraphUrl(QStringLiteral("/me/groups"), {{QStringLiteral("fields"), QStringLiteral("id,name")},
                                                                       {QStringLiteral("access_token"), token().accessToken}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleGroupsReply(reply); });
}

void FacebookOAuth::handleGroupsReply(QNetworkReply *reply)
{
    // Groups carry no token of their own, so each one gets the user's token. The lambda holds this
    // local by reference, and handleTargetsReply calls it before returning.
    const QString userToken = token().accessToken;
    handleTargetsReply(reply, FacebookTarget::Group, QStringLiteral(" (Group)"),
                       [&userToken](const QJsonObject &) { return userToken; });
}

void FacebookOAuth::handleTargetsReply(QNetworkReply *reply, int type, const QString &suffix,
                                       const std::function<QString(const QJsonObject &)> &tokenOf)
{
    // deleteLater comes before the early return, so a dropped reply is still freed.
    reply->deleteLater();
    // A reply for a login that was logged out or started anew since.
    if (pendingTargetRequests <= 0)
        return;
    // A failed request adds no entries but still counts down, so one failing list does not hold
    // back targetsReady.
    if (reply->error() == QNetworkReply::NoError) {
        const QJsonArray entries = replyObject(reply).value(QStringLiteral("data")).toArray();
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            // Entries keep the order the Graph returned. A missing id or name becomes empty text,
            // and the suffix, such as " (Page)", is still appended.
            targets.append({type, text(entry, "id"), text(entry, "name") + suffix, tokenOf(entry)});
        }
    }
    finishTargetRequest();
}

void FacebookOAuth::finishTargetRequest()
{
    // Only the call that brings the count to 0 continues. Starting from 2, the first reply leaves
    // 1 and returns; the second reaches 0 and publishes the list.
    if (--pendingTargetRequests > 0)
        return;
    emit targetsReady(targets);
    // With an empty list, the previous selection stays.
    if (!targets.isEmpty())
        selectedTarget = targets.first();
}

void FacebookOAuth::selectTarget(const FacebookTarget &target)
{
    // Any target is accepted, including one that is not in targets. requestStreamInfo only checks
    // that its id is not empty.
    selectedTarget = target;
}

void FacebookOAuth::requestStreamInfo()
{
    if (selectedTarget.id.isEmpty()) {
        emit streamInfoFailed(QStringLiteral("No target selected for live streaming"));
        return;
    }
    createLiveVideo(QStringLiteral("TAVRO Studio Live Stream"), QString());
}

void FacebookOAuth::createLiveVideo(const QString &title, const QString &description)
{
    // The status is sent as UNPUBLISHED. The selected target's own token, not the user's,
    // authorises the request.
    QMap<QString, QString> fields{{QStringLiteral("title"), title},
                                  {QStringLiteral("status"), QStringLiteral("UNPUBLISHED")},
                                  {QStringLiteral("access_token"), selectedTarget.accessToken}};
    if (!description.isEmpty())
        fields.insert(QStringLiteral("description"), description);
    // The id is percent-encoded so that it stays a single path segment, as in "/123/live_videos".
    QNetworkReply *reply = sendPostForm(facebookGraphUrl(QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(selectedTarget.id))
                                              + QStringLiteral("/live_videos")),
                                        fields);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleCreateLiveVideoReply(reply); });
}

// Both signals carry the same text, so listeners of either one learn of the failure.
void FacebookOAuth::failLiveVideo(const QString &error)
{
    setLastError(error);
    emit liveVideoFailed(lastError());
    emit streamInfoFailed(lastError());
}

void FacebookOAuth::handleCreateLiveVideoReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        failLiveVideo(QStringLiteral("Failed to create live video: ") + reply->errorString());
        return;
    }
    const QJsonObject body = replyObject(reply);
    // Any "error" member fails the call, with its message as the text; that message may be empty.
    if (body.contains(QStringLiteral("error"))) {
        failLiveVideo(facebookGraphError(body));
        return;
    }
    // The secure address is used when present; stream_url is the fallback.
    QString streamUrl = text(body, "secure_stream_url");
    if (streamUrl.isEmpty())
        streamUrl = text(body, "stream_url");
    if (streamUrl.isEmpty()) {
        failLiveVideo(QStringLiteral("No stream URL returned from Facebook"));
        return;
    }
    // With or without a query, the last path segment is the stream key:
    // it goes to the protected store, never into the address. The port of
    // rtmps is written out.
    StreamInfo info = splitPushUrl(streamUrl, QUrl(streamUrl).scheme() == QLatin1String("rtmps") ? 443 : -1);
    // The live video's id is kept as the broadcast id.
    info.broadcastId = text(body, "id");
    setStreamInfo(info);
    qInfo().noquote() << "[FacebookOAuth] Live video created, rtmpUrl:" << redactedUrl(info.rtmpUrl);
    emit liveVideoCreated(streamUrl);
    emit streamInfoReady(info);
}

void FacebookOAuth::refreshToken()
{
    // Exchanges the current access token for a new one through fb_exchange_token; completeRefresh
    // then takes the token fields from the reply.
    QNetworkReply *reply =
        sendGet(facebookGraphUrl(QStringLiteral("/oauth/access_token"),
                      {{QStringLiteral("grant_type"), QStringLiteral("fb_exchange_token")},
                       {QStringLiteral("client_id"), CloudSettings::value(CloudSetting::FacebookAppId)},
                       {QStringLiteral("fb_exchange_token"), token().accessToken}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenRefreshReply(reply); });
}

void FacebookOAuth::handleTokenRefreshReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &FacebookOAuth::failRefresh, QStringLiteral("Token refresh failed: ")))
        return;
    const QJsonObject body = replyObject(reply);
    if (body.contains(QStringLiteral("error"))) {
        failRefresh(facebookGraphError(body));
        return;
    }
    completeRefresh(body, kFacebookTokenLifetimeSecs, "[FacebookOAuth]");
}

void FacebookOAuth::onLoginTimeout()
{
    failPollTimeout();
}

void FacebookOAuth::onLoggedOut()
{
    // The base logout runs first; then the targets, the selection and the counter are reset, so
    // late Pages or Groups replies are dropped.
    PollLoginBase::onLoggedOut();
    // The Pages' tokens must not outlive the login that brought them.
    targets.clear();
    selectedTarget = FacebookTarget();
    pendingTargetRequests = 0;
}

} // namespace LivePlatform
