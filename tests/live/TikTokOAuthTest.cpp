/*
 * Runs TikTokOAuth's browser-and-poll login against the local server. The fixture answers the poll
 * with a code, the token exchange with tokens and an open_id, and user info and live info with
 * replies whose error member has code ok. A started login therefore runs through to stream info
 * unless a test replaces a route. The tests check the requests sent along the way, the defaults
 * filled in, how a reply's error member decides success, and the refresh form.
 */
#include "LiveTestSupport.h"

#include "app/code/controller/live/TikTokOAuth.h"
#include "frameworks/qt/tool/WallClock.h"

#include "support/FakeBrowser.h"
#include "support/FakeClock.h"

#include <QUrlQuery>

using namespace tavro::test;
using LivePlatform::OAuthState;
using LivePlatform::PollLoginBase;
using LivePlatform::TikTokOAuth;

namespace tiktok_oauth_test {
namespace {

const QString kPoll = QStringLiteral("/authuser/api/tiktok/authorize/poll/");
const QString kToken = QStringLiteral("/authuser/api/tiktok/token/");
const QString kUser = QStringLiteral("/v2/user/info/");
const QString kLive = QStringLiteral("/v2/live/info/");
const QString kRefresh = QStringLiteral("/v2/oauth/token/");

// Spliced into each success reply; the tests below show that only the lowercase code ok counts as
// success.
const QByteArray kOk = R"("error":{"code":"ok","message":""})";

class TikTokLogin : public PollLoginTest
{
protected:
    void SetUp() override
    {
        PollLoginTest::SetUp();
        server.on(kPoll, HttpResponse::json(R"({"code":"code-1"})"));
        server.on("POST", kToken,
                  HttpResponse::json(R"({"message":"success","data":{"access_token":"at-1","refresh_token":"rt-1","open_id":"oid-1"}})"));
        // An empty display_name makes the login fall back to a default name.
        server.on(kUser, HttpResponse::json("{" + kOk + R"(,"data":{"user":{"display_name":""}}})"));
        // The push URL is split into an address and a key, as splitPushUrl does.
        server.on(kLive, HttpResponse::json("{" + kOk + R"(,"data":{"rtmp_push_url":"rtmp://tt.example/app/sk-1"}})"));
    }
};

TEST_F(TikTokLogin, LoginRequestsAndDefaults)
{
    LogCapture log;
    FakeClock clock;
    TikTokOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    // The browser records the page startLogin opened, so its query can be checked.
    const QUrl page = browser.lastUrl();
    EXPECT_EQ(page.path(), "/v2/auth/authorize/");
    EXPECT_EQ(QUrlQuery(page).queryItemValue("scope", QUrl::FullyDecoded),
              "user.info.basic,live.room.info,live.room.manage");
    EXPECT_EQ(QUrlQuery(page).queryItemValue("redirect_uri", QUrl::FullyDecoded),
              server.url("/authuser/api/tiktok/authorize/callback/"));
    // Stream info arrives last, so waiting for it covers every earlier step.
    ASSERT_TRUE(waitForSignal(spies.streamReady));

    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    EXPECT_EQ(login.token().userName, "TikTok User");
    EXPECT_EQ(login.token().userId, "oid-1");
    // With no expiry in the token reply, expiresAt is set to one day (86400 s) after the fixed
    // clock's time; wallNow is in milliseconds, hence the division.
    EXPECT_EQ(login.token().expiresAt, clock.wallNow() / 1000 + 86400);
    EXPECT_EQ(login.streamInfo().rtmpUrl, "rtmp://tt.example/app");
    EXPECT_EQ(login.streamInfo().streamKey, "sk-1");

    const HttpRequest user = last(kUser);
    EXPECT_EQ(user.method, "GET");
    EXPECT_EQ(user.queryValue("fields"), "open_id,display_name,avatar_url");
    EXPECT_EQ(user.header("Authorization"), "Bearer at-1");
    const HttpRequest live = last(kLive);
    EXPECT_EQ(live.method, "GET");
    // The live request carries no fields parameter, unlike the user request.
    EXPECT_TRUE(live.queryValue("fields").isEmpty());
    EXPECT_EQ(live.header("Authorization"), "Bearer at-1");
    EXPECT_EQ(log.count(QtInfoMsg, "[TikTokOAuth] User info fetched, display_name: TikTok User"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[TikTokOAuth] Token exchange successful, open_id: oid-1"), 1);
}

TEST_F(TikTokLogin, ErrorMemberJudgesTheReply)
{
    struct Case
    {
        QByteArray error;
        const char *failure; // nullptr: success
    };
    // The rows: ok succeeds; OK in upper case fails with its message; a bare string fails with an
    // empty message; an object without a code fails with its message.
    const Case cases[] = {
        {R"({"code":"ok","message":"fine"})", nullptr},
        {R"({"code":"OK","message":"bad case"})", "bad case"},
        {R"("denied")", ""},
        {R"({"message":"no code"})", "no code"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        // Without this, the next row's login would load the token that the previous row saved.
        QFile::remove(LivePlatform::OAuthBase::authFilePath());
        server.on(kUser, HttpResponse::json(R"({"error":)" + c.error + R"(,"data":{"user":{"display_name":"Tia"}}})"));
        TikTokOAuth login;
        LoginSpies spies(login);
        login.startLogin();
        if (!c.failure) {
            ASSERT_TRUE(waitForSignal(spies.succeeded));
            EXPECT_EQ(login.token().userName, "Tia");
            continue;
        }
        ASSERT_TRUE(waitForSignal(spies.failed));
        EXPECT_EQ(spies.failed.value(0).value(0).toString(), QStringLiteral("Failed to fetch user info: ") + c.failure);
        // A failure after the token exchange still keeps the access token that was received.
        EXPECT_EQ(login.token().accessToken, "at-1");
    }

    // The live room and the refresh judge alike.
    storeLogin("tiktok", tokenOf("at-0", "rt-0", vx::wallclock::nowSecs() + 3600, "oid-0", "Old"));
    server.on(kLive, HttpResponse::json(R"({"error":{"code":"x"}})"));
    server.on("POST", kRefresh, HttpResponse::json(R"({"error":{"code":"x","message":"revoked"}})"));
    TikTokOAuth login;
    LoginSpies spies(login);
    login.requestStreamInfo();
    ASSERT_TRUE(waitForSignal(spies.streamFailed));
    // A code other than ok with no message yields this fixed text.
    EXPECT_EQ(spies.streamFailed.value(0).value(0).toString(),
              "Failed to get stream info. Please ensure you have live streaming permission.");
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshFailed));
    EXPECT_EQ(spies.refreshFailed.value(0).value(0).toString(), "Token refresh failed: revoked");
    // A failed refresh leaves the state at TokenExpired.
    EXPECT_EQ(login.state(), OAuthState::TokenExpired);
}

TEST_F(TikTokLogin, RefreshSendsEmptyKeyAndSecretAndKeepsTheRefreshToken)
{
    FakeClock clock;
    storeLogin("tiktok", tokenOf("at-0", "rt-0", vx::wallclock::nowSecs() + 3600, "oid-0", "Old"));
    // The reply holds only an access token, with no refresh token and no expiry.
    server.on("POST", kRefresh, HttpResponse::json(R"({"data":{"access_token":"at-2"}})"));
    TikTokOAuth login;
    LoginSpies spies(login);
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshed));
    const HttpRequest form = last(kRefresh);
    // The fields come out in key order, with client_key and client_secret sent empty.
    EXPECT_EQ(QString::fromUtf8(form.body), "client_key=&client_secret=&grant_type=refresh_token&refresh_token=rt-0");
    EXPECT_EQ(login.token().accessToken, "at-2");
    // The stored refresh token is kept because the reply carried none.
    EXPECT_EQ(login.token().refreshToken, "rt-0");
    EXPECT_EQ(login.token().expiresAt, clock.wallNow() / 1000 + 86400);
    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
}

} // namespace
} // namespace tiktok_oauth_test
