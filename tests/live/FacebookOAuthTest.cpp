/*
 * Tests the Facebook login. startLogin opens the Graph API dialog with a redirect on the maker's
 * API host, polls that host under the login's own state and posts the code as a JSON body. It then
 * fetches the profile and builds the stream targets from the profile, the Pages and the groups.
 * The fixture points the region manager's test hosts and the Graph API at the local server with
 * successful replies, and TearDown clears the forced release mode. Later tests select a target,
 * create a live video on it for the stream address and key, and refresh the token by exchange.
 */
#include "LiveTestSupport.h"

#include "app/code/controller/live/FacebookOAuth.h"
#include "app/code/model/account/region/RegionManager.h"

#include "support/FakeClock.h"

#include <QRegularExpression>
#include <QUrlQuery>

using namespace tavro::test;
using LivePlatform::FacebookOAuth;
using LivePlatform::FacebookTarget;
using LivePlatform::OAuthState;
using LivePlatform::PollLoginBase;

namespace facebook_oauth_test {
namespace {

// The Graph API paths carry the v18.0 version; the poll and token paths are on the maker's API
// host, which in these tests is the server.
const QString kPoll = QStringLiteral("/api/v1/facebook/oauth/poll");
const QString kToken = QStringLiteral("/api/v1/facebook/oauth/token");
const QString kMe = QStringLiteral("/v18.0/me");
const QString kPages = QStringLiteral("/v18.0/me/accounts");
const QString kGroups = QStringLiteral("/v18.0/me/groups");
const QString kRefresh = QStringLiteral("/v18.0/oauth/access_token");

const QByteArray kPending = R"({"status":"pending"})";

// The maker's API host, Facebook's dialog and the Graph API on the local
// server; the region manager in test mode, so its API host is the server.
class FacebookLogin : public PollLoginTest
{
protected:
    // The app id appears in the dialog URL and the refresh query. Both test hosts point at the
    // server, so the region manager's API host outside release mode is the server; MakerUsApiHost
    // is the redirect host outside release mode.
    void SetUp() override
    {
        PollLoginTest::SetUp();
        CloudSettings::setValue(CloudSetting::FacebookAppId, QStringLiteral("123456789012345"));
        CloudSettings::setValue(CloudSetting::LanTestHost, server.url(QString()));
        CloudSettings::setValue(CloudSetting::WanTestHost, server.url(QString()));
        CloudSettings::setValue(CloudSetting::MakerUsApiHost, QStringLiteral("https://api-us.test.example"));
        RegionManager::setReleaseModeForTesting(false);
        // Runs after the release mode and hosts are set, so it picks them up.
        RegionManager::getInstance()->initialize();
        server.on(kPoll, HttpResponse::json(kPending));
        server.on("POST", kToken, HttpResponse::json(R"({"access_token":"fb-at","expires_in":7200})"));
        server.on(kMe, HttpResponse::json(R"({"id":"u1","name":"Ann"})"));
        // One Page with its own token and one group without one, so the targets show which token
        // each uses.
        server.on(kPages, HttpResponse::json(R"({"data":[{"id":"p1","name":"Shop","access_token":"page-at"}]})"));
        server.on(kGroups, HttpResponse::json(R"({"data":[{"id":"g1","name":"Club"}]})"));
    }

    void TearDown() override
    {
        // nullopt clears the forced mode for later tests.
        RegionManager::setReleaseModeForTesting(std::nullopt);
        PollLoginTest::TearDown();
    }

    QString stateOfPage() const { return QUrlQuery(browser.lastUrl()).queryItemValue("state"); }

    // Logs in through the poll and waits for the target list.
    void logIn(FacebookOAuth &login, QSignalSpy &targets)
    {
        // The poll answers with the code at once, so the wait covers the exchange, the profile and
        // both target requests.
        server.on(kPoll, HttpResponse::json(R"({"code":"c1"})"));
        login.startLogin();
        // Waiting for one more emission than already recorded lets logIn run again on the same
        // spy.
        ASSERT_TRUE(waitForSignal(targets, targets.count() + 1));
    }

    static QStringList names(const QList<FacebookTarget> &targets)
    {
        QStringList out;
        for (const FacebookTarget &t : targets)
            out << QString::number(t.type) + ":" + t.id + ":" + t.name + ":" + t.accessToken;
        return out;
    }
};

TEST_F(FacebookLogin, CodeTokenUserThenTargetsInOrder)
{
    FakeClock clock;
    LogCapture log;
    FacebookOAuth login;
    LoginSpies spies(login);
    QSignalSpy targets(&login, &FacebookOAuth::targetsReady);
    login.startLogin();

    const QUrlQuery query(browser.lastUrl());
    EXPECT_EQ(browser.lastUrl().path(), "/v18.0/dialog/oauth");
    QStringList keys;
    for (const auto &item : query.queryItems())
        keys << item.first;
    // The query keys are checked in their exact order.
    EXPECT_EQ(keys, QStringList({"client_id", "redirect_uri", "scope", "state", "response_type"}));
    EXPECT_EQ(query.queryItemValue("client_id"), "123456789012345");
    // Outside release mode the fixed host takes the redirect.
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded),
              "https://api-us.test.example/api/v1/facebook/oauth/callback");
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), "publish_video,openid,public_profile,pages_show_list");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(stateOfPage())
                    .hasMatch());

    // Two polls under pending are recorded before the code is offered.
    ASSERT_TRUE(server.waitForRequests(2));
    // The login succeeds before any target is known.
    QList<int> order;
    // Records how many target lists had arrived when loginSucceeded fired; 0 shows success comes
    // before the targets.
    QObject::connect(&login, &FacebookOAuth::loginSucceeded, [&] { order << int(targets.count()); });
    server.on(kPoll, HttpResponse::json(R"({"code":"c1"})"));
    ASSERT_TRUE(waitForSignal(targets));
    EXPECT_EQ(order, QList<int>{0});
    EXPECT_EQ(lastRequestTo(server, kPoll).queryValue("state"), stateOfPage());
    // The code goes to the token path as a JSON body, not as a form.
    EXPECT_EQ(lastRequestTo(server, kToken).body, R"({"code":"c1"})");
    // The profile request passes the user token in the query.
    EXPECT_EQ(lastRequestTo(server, kMe).queryValue("access_token"), "fb-at");

    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    EXPECT_EQ(login.token().userId, "u1");
    EXPECT_EQ(login.token().userName, "Ann");
    EXPECT_EQ(login.token().expiresAt, clock.wallNow() / 1000 + 7200);
    EXPECT_EQ(names(targets.first().at(0).value<QList<FacebookTarget>>()),
              QStringList({"0:u1:Ann (Personal):fb-at", "1:p1:Shop (Page):page-at", "2:g1:Club (Group):fb-at"}));
    // With no earlier selection, the profile becomes the current target.
    EXPECT_EQ(login.currentTarget().id, "u1");
    // The stream target is not asked for by the login.
    EXPECT_EQ(spies.streamReady.count() + spies.streamFailed.count(), 0);
    // The page's address is logged without its state, which would let a
    // reader of the log take over the poll.
    EXPECT_EQ(log.count(QtInfoMsg, "[FacebookOAuth] Opening browser for authorization: "
                                       + server.url(QStringLiteral("/v18.0/dialog/oauth"))),
              1);
    // The closing quote limits the check to the code as a JSON value, not any c1 inside other
    // text.
    expectNoSecretInLog(log, {"fb-at", "page-at", "c1\"", stateOfPage()});
}

TEST_F(FacebookLogin, RedirectFollowsTheRegionInReleaseMode)
{
    // In release mode the redirect follows the region manager's API URL instead of the fixed host.
    RegionManager::setReleaseModeForTesting(true);
    FacebookOAuth login;
    login.startLogin();
    EXPECT_EQ(QUrlQuery(browser.lastUrl()).queryItemValue("redirect_uri", QUrl::FullyDecoded),
              RegionManager::getInstance()->apiUrl() + "/api/v1/facebook/oauth/callback");
    // Stops the polling this login started.
    login.logout();
}

// The OAuth state is its own, so the base's one-minute time-out does not
// change what the polls send: a code after it still logs in.
TEST_F(FacebookLogin, ACodeAfterTheAuthorisationTimeOutStillLogsIn)
{
    // A 30 ms authorization timeout fails the login while polling goes on.
    LivePlatform::OAuthBase::setAuthTimeoutForTesting(30);
    FacebookOAuth login;
    LoginSpies spies(login);
    QSignalSpy targets(&login, &FacebookOAuth::targetsReady);
    login.startLogin();
    const QString state = stateOfPage();
    ASSERT_TRUE(waitForSignal(spies.failed));
    EXPECT_EQ(spies.failed.first().at(0).toString(), "Authorization timed out. Please try again.");
    server.on(kPoll, HttpResponse::json(R"({"code":"late"})"));
    ASSERT_TRUE(waitForSignal(targets));
    // Every poll, before and after the timeout, carried the page's state.
    for (const HttpRequest &request : server.requests()) {
        if (request.path == kPoll) {
            EXPECT_EQ(request.queryValue("state"), state);
        }
    }
    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
}

TEST_F(FacebookLogin, TokenReplyErrorCodes)
{
    // An error_code of 0 or none counts as success, even with no access token; a non-zero
    // error_code fails with error_msg.
    struct Case
    {
        QByteArray reply;
        bool ok;
        QString error;
        QString token;
    } cases[] = {
        {R"({"error_code":0,"access_token":"a"})", true, {}, "a"},
        {R"({"access_token":"b"})", true, {}, "b"},
        {R"({})", true, {}, ""},
        {R"({"error_code":190,"error_msg":"bad code"})", false, "bad code", {}},
    };
    for (const Case &c : cases) {
        server.on("POST", kToken, HttpResponse::json(c.reply));
        FacebookOAuth login;
        LoginSpies spies(login);
        QSignalSpy targets(&login, &FacebookOAuth::targetsReady);
        server.on(kPoll, HttpResponse::json(R"({"code":"c1"})"));
        login.startLogin();
        // Either signal ends the wait, so a failing case does not sit out the full 10 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return targets.count() || spies.failed.count(); }, 10000)) << c.reply.data();
        if (c.ok) {
            EXPECT_EQ(login.state(), OAuthState::LoggedIn) << c.reply.data();
            EXPECT_EQ(login.token().accessToken, c.token) << c.reply.data();
            // Without a lifetime the token lives sixty days.
            if (!c.reply.contains("expires_in")) {
                // 5,184,000 s is 60 days. The real clock is used here, so a 5 s margin covers the
                // time the login took.
                EXPECT_NEAR(double(login.token().expiresAt - QDateTime::currentSecsSinceEpoch()), 5184000.0, 5.0);
            }
        } else {
            EXPECT_EQ(spies.failed.first().at(0).toString(), c.error);
            EXPECT_EQ(login.state(), OAuthState::Failed);
        }
        // Ends this login before the next case creates its own.
        login.logout();
    }
}

TEST_F(FacebookLogin, FailedTargetRequestsLeaveTheProfile)
{
    // Pages fail with 500 and groups with 404; the list still arrives, holding the profile alone.
    server.on(kPages, HttpResponse::withStatus(500));
    server.on(kGroups, HttpResponse::withStatus(404));
    FacebookOAuth login;
    QSignalSpy targets(&login, &FacebookOAuth::targetsReady);
    logIn(login, targets);
    EXPECT_EQ(names(targets.first().at(0).value<QList<FacebookTarget>>()), QStringList({"0:u1:Ann (Personal):fb-at"}));
    EXPECT_EQ(login.currentTarget().id, "u1");
}

TEST_F(FacebookLogin, ASecondLoginKeepsTheOldSelectionUntilItsListIsComplete)
{
    FacebookOAuth login;
    QSignalSpy targets(&login, &FacebookOAuth::targetsReady);
    logIn(login, targets);
    // Index 1 is the Page p1, by the target order shown in the first test.
    login.selectTarget(login.availableTargets().at(1));
    // The Pages request gets no answer, so the second target list cannot complete.
    server.on(kPages, HttpResponse::silent());
    server.on(kMe, HttpResponse::json(R"({"id":"u2","name":"Bob"})"));
    server.on(kPoll, HttpResponse::json(R"({"code":"c2"})"));
    login.startLogin();
    // startLogin empties the list at once.
    EXPECT_TRUE(login.availableTargets().isEmpty());
    // Entries return while the Pages request still hangs, and the earlier selection p1 stays
    // current meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !login.availableTargets().isEmpty(); }, 10000));
    EXPECT_EQ(login.currentTarget().id, "p1");
    login.logout();
}

TEST_F(FacebookLogin, LiveVideoOnTheSelectedTarget)
{
    FacebookOAuth login;
    LoginSpies spies(login);
    QSignalSpy targets(&login, &FacebookOAuth::targetsReady);
    QSignalSpy created(&login, &FacebookOAuth::liveVideoCreated);
    logIn(login, targets);
    login.selectTarget(login.availableTargets().at(1));
    // The live video is created under the selected target's id; secure_stream_url is used and
    // stream_url is ignored.
    server.on("POST", "/v18.0/p1/live_videos",
              HttpResponse::json(R"({"id":"lv1","stream_url":"rtmp://x/ignored","secure_stream_url":"rtmps://live.test:443/rtmp/ABC?s=1"})"));
    QList<QString> order;
    // Records the signal order: liveVideoCreated must come before streamInfoReady.
    QObject::connect(&login, &FacebookOAuth::liveVideoCreated, [&] { order << "created"; });
    QObject::connect(&login, &FacebookOAuth::streamInfoReady, [&] { order << "ready"; });
    login.requestStreamInfo();
    ASSERT_TRUE(waitForSignal(spies.streamReady));
    EXPECT_EQ(order, QList<QString>({"created", "ready"}));
    EXPECT_EQ(created.first().at(0).toString(), "rtmps://live.test:443/rtmp/ABC?s=1");
    const HttpRequest request = lastRequestTo(server, "/v18.0/p1/live_videos");
    // The form has a fixed title, UNPUBLISHED status and the Page's own token, and no description
    // field.
    EXPECT_EQ(request.formValue("title"), "TAVRO Studio Live Stream");
    EXPECT_EQ(request.formValue("status"), "UNPUBLISHED");
    EXPECT_EQ(request.formValue("access_token"), "page-at");
    EXPECT_TRUE(request.formValue("description").isNull());
    // The secure URL is split before its last path segment, and the video id becomes broadcastId.
    EXPECT_EQ(login.streamInfo().rtmpUrl, "rtmps://live.test:443/rtmp");
    EXPECT_EQ(login.streamInfo().streamKey, "ABC?s=1");
    EXPECT_EQ(login.streamInfo().broadcastId, "lv1");
}

TEST_F(FacebookLogin, StreamUrlSplits)
{
    // An rtmps address without a port gets :443, while an rtmp address keeps the port it has and
    // gets none added.
    struct Case
    {
        QString url;
        QString rtmp;
        QString key;
    } cases[] = {
        {"rtmps://live.test:443/rtmp/ABC?s=1", "rtmps://live.test:443/rtmp", "ABC?s=1"},
        {"rtmps://live.test/rtmp/ABC?s=1", "rtmps://live.test:443/rtmp", "ABC?s=1"},
        {"rtmp://live.test/rtmp/ABC?s=1", "rtmp://live.test/rtmp", "ABC?s=1"},
        {"rtmp://live.test:1935/rtmp/ABC?s=1", "rtmp://live.test:1935/rtmp", "ABC?s=1"},
        {"rtmps://live.test/rtmp/ABC", "rtmps://live.test:443/rtmp", "ABC"},
        // No stream in the path: the query is the key, out of the address.
        {"rtmps://live.test/rtmp/?s=1", "rtmps://live.test:443/rtmp", "?s=1"},
    };
    FacebookOAuth login;
    LoginSpies spies(login);
    QSignalSpy targets(&login, &FacebookOAuth::targetsReady);
    logIn(login, targets);
    // Each case posts to the profile u1's live_videos, since no other target was selected.
    for (const Case &c : cases) {
        server.on("POST", "/v18.0/u1/live_videos",
                  HttpResponse::json(QJsonDocument(QJsonObject{{"id", "v"}, {"secure_stream_url", c.url}}).toJson()));
        // Counting from the previous emission lets one spy serve every case.
        const int before = int(spies.streamReady.count());
        login.requestStreamInfo();
        ASSERT_TRUE(waitForSignal(spies.streamReady, before + 1)) << c.url.toStdString();
        EXPECT_EQ(login.streamInfo().rtmpUrl, c.rtmp) << c.url.toStdString();
        EXPECT_EQ(login.streamInfo().streamKey, c.key) << c.url.toStdString();
    }
}

// A stream URL without a query still ends in its key: it reaches neither
// the log nor the token file in the clear.
TEST_F(FacebookLogin, AStreamKeyWithoutAQueryStaysSecret)
{
    const QString key = QStringLiteral("FB-1234567890-0-AbCdEfGhIjKl");
    FacebookOAuth login;
    LoginSpies spies(login);
    QSignalSpy targets(&login, &FacebookOAuth::targetsReady);
    logIn(login, targets);
    // Log capture starts after the login, so only the live video's messages are checked.
    LogCapture log;
    server.on("POST", "/v18.0/u1/live_videos",
              HttpResponse::json(QJsonDocument(QJsonObject{{"id", "v"}, {"secure_stream_url",
                                                                         "rtmps://live.test:443/rtmp/" + key}})
                                     .toJson()));
    login.requestStreamInfo();
    ASSERT_TRUE(waitForSignal(spies.streamReady));
    EXPECT_EQ(login.streamInfo().rtmpUrl, "rtmps://live.test:443/rtmp");
    EXPECT_EQ(login.streamInfo().streamKey, key);
    // The saved token file must not contain the key bytes.
    EXPECT_FALSE(authFileBytes().contains(key.toUtf8()));
    EXPECT_EQ(log.count(QtInfoMsg, "[FacebookOAuth] Live video created, rtmpUrl:"), 1);
    expectNoSecretInLog(log, {key});
}

TEST_F(FacebookLogin, LiveVideoFailuresAreReportedTwice)
{
    // An error object's message, or a reply with no stream URL, raises both liveVideoFailed and
    // streamInfoFailed with the same text.
    struct Case
    {
        HttpResponse reply;
        QString error;
    } cases[] = {
        {HttpResponse::json(R"({"error":{"message":"no permission"}})"), "no permission"},
        {HttpResponse::json(R"({"id":"v"})"), "No stream URL returned from Facebook"},
    };
    FacebookOAuth login;
    LoginSpies spies(login);
    QSignalSpy targets(&login, &FacebookOAuth::targetsReady);
    QSignalSpy videoFailed(&login, &FacebookOAuth::liveVideoFailed);
    logIn(login, targets);
    for (const Case &c : cases) {
        server.on("POST", "/v18.0/u1/live_videos", c.reply);
        // Both spies are cleared so each case sees only its own emissions.
        spies.streamFailed.clear();
        videoFailed.clear();
        login.requestStreamInfo();
        ASSERT_TRUE(waitForSignal(spies.streamFailed));
        EXPECT_EQ(spies.streamFailed.first().at(0).toString(), c.error);
        ASSERT_EQ(videoFailed.count(), 1);
        EXPECT_EQ(videoFailed.first().at(0).toString(), c.error);
        // A failed live video leaves the login state alone.
        EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    }
    server.on("POST", "/v18.0/u1/live_videos", HttpResponse::withStatus(500));
    spies.streamFailed.clear();
    login.requestStreamInfo();
    ASSERT_TRUE(waitForSignal(spies.streamFailed));
    // HTTP 500 gives the fixed prefix followed by the transport error text.
    EXPECT_TRUE(spies.streamFailed.first().at(0).toString().startsWith("Failed to create live video: "));
}

// Logging out drops the targets with the Pages' tokens: no live video is
// created on the user's Page afterwards.
TEST_F(FacebookLogin, LogoutForgetsTheTargets)
{
    FacebookOAuth login;
    LoginSpies spies(login);
    QSignalSpy targets(&login, &FacebookOAuth::targetsReady);
    logIn(login, targets);
    login.selectTarget(login.availableTargets().at(1));
    login.logout();
    EXPECT_TRUE(login.availableTargets().isEmpty());
    // With no target the request fails synchronously, so the count is checked without waiting.
    login.requestStreamInfo();
    ASSERT_EQ(spies.streamFailed.count(), 1);
    EXPECT_EQ(spies.streamFailed.first().at(0).toString(), "No target selected for live streaming");
    // An empty path from lastRequestTo means no request to p1's live_videos was recorded.
    EXPECT_TRUE(lastRequestTo(server, "/v18.0/p1/live_videos").path.isEmpty());

    // A restart finds the token but no target.
    storeLogin("facebook", tokenOf("at-0", QString(), QDateTime::currentSecsSinceEpoch() + 3600, "u1", "Ann"));
    FacebookOAuth restarted;
    LoginSpies restartedSpies(restarted);
    // The saved token gives LoggedIn, but no target is restored with it.
    EXPECT_EQ(restarted.state(), OAuthState::LoggedIn);
    restarted.requestStreamInfo();
    ASSERT_EQ(restartedSpies.streamFailed.count(), 1);
    EXPECT_EQ(restartedSpies.streamFailed.first().at(0).toString(), "No target selected for live streaming");
}

TEST_F(FacebookLogin, RefreshExchangesTheTokenWithoutASecret)
{
    // The token has 100 s left; refreshToken runs without waiting for expiry.
    storeLogin("facebook", tokenOf("old-at", QString(), QDateTime::currentSecsSinceEpoch() + 100, "u1", "Ann"));
    FakeClock clock;
    FacebookOAuth login;
    LoginSpies spies(login);
    server.on(kRefresh, HttpResponse::json(R"({"access_token":"new-at"})"));
    // The refresh is a query on the Graph API: grant type fb_exchange_token with the app id and
    // the current token, and no client_secret.
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshed));
    const HttpRequest request = lastRequestTo(server, kRefresh);
    EXPECT_EQ(request.queryValue("grant_type"), "fb_exchange_token");
    EXPECT_EQ(request.queryValue("client_id"), "123456789012345");
    EXPECT_EQ(request.queryValue("fb_exchange_token"), "old-at");
    EXPECT_TRUE(request.queryValue("client_secret").isNull());
    EXPECT_EQ(login.token().accessToken, "new-at");
    // No expires_in in the reply, so the token lives 60 days from the fake clock.
    EXPECT_EQ(login.token().expiresAt, clock.wallNow() / 1000 + 5184000);
    EXPECT_EQ(login.state(), OAuthState::LoggedIn);

    // An error object's message becomes the refreshFailed text, and the state moves to
    // TokenExpired.
    server.on(kRefresh, HttpResponse::json(R"({"error":{"message":"expired"}})"));
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshFailed));
    EXPECT_EQ(spies.refreshFailed.first().at(0).toString(), "expired");
    EXPECT_EQ(login.state(), OAuthState::TokenExpired);
}

} // namespace
} // namespace facebook_oauth_test
