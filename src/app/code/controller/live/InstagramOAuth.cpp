/*
 * Runs the Instagram login and streaming on top of PollLoginBase. Login opens Facebook's OAuth
 * dialog in the browser, polls the auth portal with stateParam until a code appears, and exchanges
 * the code at the portal. It then reads the user's name from Graph /me. When the token reply
 * carries no Instagram account id, it takes the first Page from /me/accounts and looks up that
 * Page's instagram_business_account. Stream info creates a live video on that account, lists its
 * live videos and splits the first one's push address. instagramAccountId is the state shared
 * between login and streaming; while it is empty, stream requests fail.
 */
#include "InstagramOAuth.h"

#include "FacebookGraph.h"

#include "app/code/model/CloudSettings.h"
#include "app/code/tool/utils/RedactedUrl.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

namespace LivePlatform {
namespace {

// The login window is 120000 ms, two minutes. The token lifetime of 5184000 s is sixty days; it is
// used only when a reply gives no expires_in.
constexpr int kLoginTimeoutMs = 120000;
constexpr qint64 kInstagramTokenLifetimeSecs = 5184000;

QString redirectUri()
{
    // The dialog and the token exchange both send this same value, since the code exchange expects
    // the redirect the dialog was given.
    return PollLoginBase::portalUrl(QStringLiteral("/authuser/api/instagram/authorize/callback/"));
}

QString text(const QJsonObject &object, const char *name)
{
    // A missing or non-string field reads as an empty string, so callers test isEmpty() instead of
    // contains().
    return object.value(QLatin1String(name)).toString();
}

} // namespace

InstagramOAuth::InstagramOAuth(QObject *parent)
    : PollLoginBase(kLoginTimeoutMs, parent)
{
    connect(pollTimer, &QTimer::timeout, this, &InstagramOAuth::onPollTimer);
    connect(loginTimer, &QTimer::timeout, this, &InstagramOAuth::onLoginTimeout);
    loadToken();
}

InstagramOAuth::~InstagramOAuth() = default;

void InstagramOAuth::startLogin()
{
    // When beginPollLogin refuses, nothing is opened and no polling starts. The browser opens
    // before polling so the first poll can already find the callback.
    if (!beginPollLogin())
        return;
    openBrowser();
    startPolling();
}

void InstagramOAuth::openBrowser()
{
    QUrl url(CloudSettings::value(CloudSetting::FacebookDialogHost) + QStringLiteral("/v18.0/dialog/oauth"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), CloudSettings::value(CloudSetting::InstagramClientId));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri());
    query.addQueryItem(QStringLiteral("scope"),
                       QStringLiteral("instagram_basic,instagram_content_publish,instagram_manage_comments,"
                                      "pages_show_list,pages_read_engagement"));
    // stateParam is used as it stands here, unlike the Kuaishou login, which makes a fresh one in
    // openBrowser. The poll below sends the same value, which ties the polled code to this login.
    query.addQueryItem(QStringLiteral("state"), stateParam);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    url.setQuery(query);
    openAuthorizationPage(url, "[InstagramOAuth]");
}

void InstagramOAuth::onPollTimer()
{
    // When countPoll returns false, this tick sends no request.
    if (!countPoll())
        return;
    QNetworkReply *reply = sendGet(portalUrl(QStringLiteral("/authuser/api/instagram/authorize/poll/"))
                                   + QStringLiteral("?state=") + stateParam);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handlePollReply(reply); });
}

void InstagramOAuth::handlePollReply(QNetworkReply *reply)
{
    // An empty code means nothing has arrived yet, so polling carries on with the next tick.
    const QString code = takePolledCode(reply);
    if (code.isEmpty())
        return;
    qInfo().noquote() << "[InstagramOAuth] Authorization code received";
    exchangeCodeForToken(code);
}

void InstagramOAuth::exchangeCodeForToken(const QString &code)
{
    QNetworkReply *reply = sendPostForm(portalUrl(QStringLiteral("/authuser/api/instagram/token/")),
                                        {{QStringLiteral("code"), code}, {QStringLiteral("redirect_uri"), redirectUri()}});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenReply(reply); });
}

void InstagramOAuth::handleTokenReply(QNetworkReply *reply)
{
    QJsonObject data;
    // The portal's reply body is also copied into data so the extra fields below can be read. If
    // the reply has no expires_in, the token gets the sixty-day lifetime.
    std::optional<PlatformToken> token = takePortalToken(reply, kInstagramTokenLifetimeSecs, &data);
    if (!token)
        return;
    // The Graph refresh exchanges the access token itself.
    token->refreshToken = token->accessToken;
    token->userId = text(data, "user_id");
    // If the field is absent, instagramAccountId keeps its current value, and that value decides
    // after /me whether the Page lookup runs.
    if (data.contains(QStringLiteral("instagram_account_id")))
        instagramAccountId = text(data, "instagram_account_id");
    setToken(*token);
    qInfo().noquote() << "[InstagramOAuth] Token exchange successful, user_id:" << token->userId;
    // The token is stored before the /me request because fetchUserInfo reads token().accessToken.
    fetchUserInfo();
}

void InstagramOAuth::fetchUserInfo()
{
    QNetworkReply *reply = sendGet(facebookGraphUrl(QStringLiteral("/me"), {{QStringLiteral("fields"), QStringLiteral("id,name")},
                                                                 {QStringLiteral("access_token"), token().accessToken}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUserInfoReply(reply); });
}

void InstagramOAuth::handleUserInfoReply(QNetworkReply *reply)
{
    const QString prefix = QStringLiteral("Failed to fetch user info: ");
    if (!replySucceeded(reply, &InstagramOAuth::failLogin, prefix))
        return;
    const QJsonObject body = replyObject(reply);
    // A Graph error object in the body also fails the login, with the Graph message after the
    // prefix.
    if (body.contains(QStringLiteral("error"))) {
        failLogin(prefix + facebookGraphError(body));
        return;
    }
    PlatformToken token = this->token();
    token.userName = text(body, "name");
    // The token is copied so it keeps what the exchange stored. The name falls back to a fixed
    // label, and the id from /me is used only when the portal gave none.
    if (token.userName.isEmpty())
        token.userName = QStringLiteral("Instagram User");
    if (token.userId.isEmpty())
        token.userId = text(body, "id");
    setToken(token);
    qInfo().noquote() << "[InstagramOAuth] User info fetched, name:" << token.userName;
    // With an account id already known, the login completes without asking for Pages.
    if (!instagramAccountId.isEmpty()) {
        finishLogin();
        return;
    }
    QNetworkReply *pages = sendGet(facebookGraphUrl(QStringLiteral("/me/accounts"), {{QStringLiteral("access_token"), token.accessToken}}));
    connect(pages, &QNetworkReply::finished, this, [this, pages] { handlePagesReply(pages); });
}

void InstagramOAuth::handlePagesReply(QNetworkReply *reply)
{
    // This reply does not go through replySucceeded, so it is released here.
    reply->deleteLater();
    // Without a Page the login still holds; only the stream needs one.
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "[InstagramOAuth] Failed to fetch pages";
        finishLogin();
        return;
    }
    const QJsonArray pages = replyObject(reply).value(QStringLiteral("data")).toArray();
    if (pages.isEmpty()) {
        qWarning().noquote() << "[InstagramOAuth] No Facebook pages found";
        finishLogin();
        return;
    }
    // Only the first Page is used. Its own token is captured into the next request's handler
    // because the business account lookup must be made with it.
    const QJsonObject page = pages.first().toObject();
    const QString pageToken = text(page, "access_token");
    QNetworkReply *account = sendGet(facebookGraphUrl(QLatin1Char('/') + text(page, "id"),
                                           {{QStringLiteral("fields"), QStringLiteral("instagram_business_account")},
                                            {QStringLiteral("access_token"), pageToken}}));
    connect(account, &QNetworkReply::finished, this,
            [this, account, pageToken] { handleBusinessAccountReply(account, pageToken); });
}

void InstagramOAuth::handleBusinessAccountReply(QNetworkReply *reply, const QString &pageToken)
{
    reply->deleteLater();
    // A network error is treated the same as a Page with no linked business account.
    const QJsonObject business = reply->error() == QNetworkReply::NoError
                                     ? replyObject(reply).value(QStringLiteral("instagram_business_account")).toObject()
                                     : QJsonObject();
    // When an account is found, the stored access token becomes the Page token, so later live
    // video calls and refreshes use it. refreshToken still holds the user token set at the
    // exchange.
    if (!business.isEmpty()) {
        instagramAccountId = text(business, "id");
        qInfo().noquote() << "[InstagramOAuth] Instagram account ID:" << instagramAccountId;
        PlatformToken token = this->token();
        token.accessToken = pageToken;
        setToken(token);
    }
    // The login completes even without an account. The missing id only shows up later, when
    // createLiveVideo fails.
    finishLogin();
}

void InstagramOAuth::finishLogin()
{
    completeLogin(token());
}

void InstagramOAuth::requestStreamInfo()
{
    // Nothing is sent unless readyForStreamInfo agrees.
    if (readyForStreamInfo())
        createLiveVideo();
}

void InstagramOAuth::createLiveVideo()
{
    if (instagramAccountId.isEmpty()) {
        failStreamInfo(
            QStringLiteral("Instagram Business Account not found. Please link your Instagram account to a Facebook Page."));
        return;
    }
    // The POST carries only the access token. Its answer is checked for errors only, and the
    // address then comes from listing the account's live videos.
    QNetworkReply *reply = sendPostForm(facebookGraphUrl(QLatin1Char('/') + instagramAccountId + QStringLiteral("/live_videos")),
                                        {{QStringLiteral("access_token"), token().accessToken}});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleCreateLiveVideoReply(reply); });
}

void InstagramOAuth::handleCreateLiveVideoReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &InstagramOAuth::failStreamInfo, QStringLiteral("Failed to create live video: ")))
        return;
    const QJsonObject body = replyObject(reply);
    if (body.contains(QStringLiteral("error"))) {
        const QString error = facebookGraphError(body);
        // When the Graph error has no text, a permission hint is shown instead.
        failStreamInfo(error.isEmpty()
                           ? QStringLiteral("Failed to create live video. Please ensure you have live streaming permission.")
                           : error);
        return;
    }
    fetchLiveVideos();
}

void InstagramOAuth::fetchLiveVideos()
{
    // This repeats the account check because this method can be reached on its own.
    if (instagramAccountId.isEmpty()) {
        failStreamInfo(QStringLiteral("Instagram Business Account not found"));
        return;
    }
    QNetworkReply *reply =
        sendGet(facebookGraphUrl(QLatin1Char('/') + instagramAccountId + QStringLiteral("/live_videos"),
                      {{QStringLiteral("fields"), QStringLiteral("stream_url,secure_stream_url,status")},
                       {QStringLiteral("access_token"), token().accessToken}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleStreamInfoReply(reply); });
}

void InstagramOAuth::handleStreamInfoReply(QNetworkReply *reply)
{
    if (!replySucceeded(reply, &InstagramOAuth::failStreamInfo, QStringLiteral("Failed to fetch stream info: ")))
        return;
    const QJsonObject body = replyObject(reply);
    if (body.contains(QStringLiteral("error"))) {
        const QString error = facebookGraphError(body);
        failStreamInfo(error.isEmpty()
                           ? QStringLiteral("Failed to get stream info. Please ensure you have live streaming permission.")
                           : error);
        return;
    }
    const QJsonArray videos = body.value(QStringLiteral("data")).toArray();
    if (videos.isEmpty()) {
        failStreamInfo(QStringLiteral("No live video found. Please create a live video first."));
        return;
    }
    // Only the first listed video is used. The secure address is preferred, and the plain
    // stream_url is the fallback.
    const QJsonObject video = videos.first().toObject();
    QString pushUrl = text(video, "secure_stream_url");
    if (pushUrl.isEmpty())
        pushUrl = text(video, "stream_url");
    if (pushUrl.isEmpty()) {
        failStreamInfo(QStringLiteral("No push URL returned from Instagram"));
        return;
    }
    // splitPushUrl divides the address into ingest address and key, and the video id becomes the
    // broadcast id. The log shows only the redacted ingest address.
    StreamInfo info = splitPushUrl(pushUrl);
    info.broadcastId = text(video, "id");
    qInfo().noquote() << "[InstagramOAuth] Stream info ready, rtmpUrl:" << redactedUrl(info.rtmpUrl);
    completeStreamInfo(info);
}

void InstagramOAuth::refreshToken()
{
    // The Graph refresh trades the current access token itself, so an empty access token fails at
    // once and sends no request.
    if (token().accessToken.isEmpty()) {
        emit tokenRefreshFailed(QStringLiteral("No access token available"));
        return;
    }
    QNetworkReply *reply = sendGet(facebookGraphUrl(QStringLiteral("/oauth/access_token"),
                                         {{QStringLiteral("grant_type"), QStringLiteral("fb_exchange_token")},
                                          {QStringLiteral("client_id"), CloudSettings::value(CloudSetting::InstagramClientId)},
                                          {QStringLiteral("client_secret"),
                                           CloudSettings::value(CloudSetting::InstagramClientSecret)},
                                          {QStringLiteral("fb_exchange_token"), token().accessToken}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleTokenRefreshReply(reply); });
}

void InstagramOAuth::handleTokenRefreshReply(QNetworkReply *reply)
{
    const QString prefix = QStringLiteral("Token refresh failed: ");
    if (!replySucceeded(reply, &InstagramOAuth::failRefresh, prefix))
        return;
    const QJsonObject body = replyObject(reply);
    if (body.contains(QStringLiteral("error"))) {
        failRefresh(prefix + facebookGraphError(body));
        return;
    }
    PlatformToken token = this->token();
    // The new access token replaces both fields. For example, with no expires_in in the reply,
    // expiresAt becomes now plus 5184000.
    token.accessToken = text(body, "access_token");
    token.refreshToken = token.accessToken;
    token.expiresAt = vx::wallclock::nowSecs() + body.value(QStringLiteral("expires_in")).toInteger(kInstagramTokenLifetimeSecs);
    setToken(token);
    // A successful refresh puts the state back to LoggedIn before tokenRefreshed is emitted.
    setState(OAuthState::LoggedIn);
    qInfo().noquote() << "[InstagramOAuth] Token refreshed successfully";
    emit tokenRefreshed();
}

void InstagramOAuth::onLoginTimeout()
{
    // The login timer ran out before any code arrived.
    failPollTimeout();
}

} // namespace LivePlatform
