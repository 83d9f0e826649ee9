/*
 * Drives the Instagram login against a local fake server and a fake browser, following the whole
 * chain: the polled code is exchanged for a user token, the user's Facebook pages are listed, the
 * first listed page leads to its Instagram business account, and the live video list supplies the
 * stream address. The fixture's SetUp stubs every step, so the first test can follow the chain end
 * to end. The other tests swap single replies to reach the fallbacks. Saved logins carry over to a
 * new instance, which the restart check relies on.
 */
#include "LiveTestSupport.h"

#include "app/code/controller/live/InstagramOAuth.h"
#include "frameworks/qt/tool/WallClock.h"

#include "support/FakeBrowser.h"
#include "support/FakeClock.h"

using namespace tavro::test;
using LivePlatform::InstagramOAuth;
using LivePlatform::OAuthState;
using LivePlatform::PollLoginBase;

namespace instagram_oauth_test {
namespace {

// Failure text sent through the stream-failed signal whenever no business account id is known,
// both after a page lookup that found nothing and after a restart.
const QString kNoAccount =
    QStringLiteral("Instagram Business Account not found. Please link your Instagram account to a Facebook Page.");

class InstagramLogin : public PollLoginTest
{
protected:
    void SetUp() override
    {
        PollLoginTest::SetUp();
        // The refresh check expects this value to be sent as client_secret.
        CloudSettings::setValue(CloudSetting::InstagramClientSecret, QStringLiteral("ig-secret"));
        server.on("/authuser/api/instagram/authorize/poll/", HttpResponse::json(R"({"code":"code-1"})"));
        server.on("POST", "/authuser/api/instagram/token/",
                  HttpResponse::json(R"({"message":"success","data":{"access_token":"user+tok","user_id":"u1"}})"));
        // The empty name makes the login fall back to the user name "Instagram User".
        server.on("/v18.0/me", HttpResponse::json(R"({"id":"g1","name":""})"));
        // Only p1 carries a page token, and that token is expected to replace the user token as
        // the access token.
        server.on("/v18.0/me/accounts", HttpResponse::json(R"({"data":[{"id":"p1","access_token":"page-tok"},{"id":"p2"}]})"));
        server.on("/v18.0/p1", HttpResponse::json(R"({"instagram_business_account":{"id":"ig1"}})"));
        server.on("POST", "/v18.0/ig1/live_videos", HttpResponse::json(R"({"id":"lv0"})"));
        // The created video lv0 is not the one used. The first entry of this list, lv1, gives the
        // broadcast id, and its secure_stream_url is split at the last slash into the server
        // address and the key k1. The plain stream_url is ignored.
        server.on("GET", "/v18.0/ig1/live_videos",
                  HttpResponse::json(R"({"data":[{"id":"lv1","stream_url":"rtmp://plain.example/rtmp/k0",)"
                                     R"("secure_stream_url":"rtmps://ig.example:443/rtmp/k1"},{"id":"lv2"}]})"));
    }
};

TEST_F(InstagramLogin, BusinessAccountGivesThePageTokenAndTheFirstLiveVideo)
{
    FakeClock clock;
    LogCapture log;
    InstagramOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    EXPECT_EQ(browser.lastUrl().path(), "/v18.0/dialog/oauth");
    ASSERT_TRUE(waitForSignal(spies.streamReady));

    EXPECT_EQ(login.token().accessToken, "page-tok");
    // The user token survives as the refresh token, while the page token becomes the access token.
    EXPECT_EQ(login.token().refreshToken, "user+tok");
    EXPECT_EQ(login.token().userId, "u1");
    EXPECT_EQ(login.token().userName, "Instagram User");
    // The token reply gives no lifetime, so the expiry is the fake clock's wall time in seconds
    // plus 5184000.
    EXPECT_EQ(login.token().expiresAt, clock.wallNow() / 1000 + 5184000);
    EXPECT_EQ(last("/v18.0/me").queryValue("access_token"), "user+tok");
    EXPECT_EQ(last("/v18.0/p1").queryValue("access_token"), "page-tok");
    EXPECT_EQ(last("/v18.0/ig1/live_videos").queryValue("access_token"), "page-tok"); // the list after the creation
    EXPECT_EQ(login.streamInfo().rtmpUrl, "rtmps://ig.example:443/rtmp");
    EXPECT_EQ(login.streamInfo().streamKey, "k1");
    EXPECT_EQ(login.streamInfo().broadcastId, "lv1");
    EXPECT_EQ(log.count(QtInfoMsg, "[InstagramOAuth] Instagram account ID: ig1"), 1);

    // The refresh exchanges the Page token.
    server.on("/v18.0/oauth/access_token", HttpResponse::json(R"({"access_token":"long-tok"})"));
    // The exchange reply holds only an access token, and both the access and the refresh fields
    // take long-tok.
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshed));
    const HttpRequest refresh = last("/v18.0/oauth/access_token");
    EXPECT_EQ(refresh.queryValue("grant_type"), "fb_exchange_token");
    EXPECT_EQ(refresh.queryValue("fb_exchange_token"), "page-tok");
    EXPECT_EQ(refresh.queryValue("client_secret"), "ig-secret");
    EXPECT_EQ(login.token().accessToken, "long-tok");
    EXPECT_EQ(login.token().refreshToken, "long-tok");

    // A restart knows no business account.
    InstagramOAuth again;
    LoginSpies againSpies(again);
    EXPECT_EQ(again.state(), OAuthState::LoggedIn);
    again.requestStreamInfo();
    // The failure arrives synchronously: the count is checked without waiting for any reply.
    ASSERT_EQ(againSpies.streamFailed.count(), 1);
    EXPECT_EQ(againSpies.streamFailed.value(0).value(0).toString(), kNoAccount);
}

TEST_F(InstagramLogin, WithoutAPageTheLoginStillHolds)
{
    const struct
    {
        HttpResponse pages;
        const char *warning;
    } cases[] = {
        {HttpResponse::withStatus(500), "[InstagramOAuth] Failed to fetch pages"},
        {HttpResponse::json(R"({"data":[]})"), "[InstagramOAuth] No Facebook pages found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.warning);
        // Each case replaces the pages reply and logs out at its end, so the next login starts
        // from nothing.
        server.on("/v18.0/me/accounts", c.pages);
        LogCapture log;
        InstagramOAuth login;
        LoginSpies spies(login);
        login.startLogin();
        ASSERT_TRUE(waitForSignal(spies.streamFailed));
        // The login succeeds once and keeps the user token even though the stream step failed.
        EXPECT_EQ(spies.succeeded.count(), 1);
        EXPECT_EQ(login.state(), OAuthState::LoggedIn);
        EXPECT_EQ(login.token().accessToken, "user+tok");
        EXPECT_EQ(spies.streamFailed.value(0).value(0).toString(), kNoAccount);
        EXPECT_EQ(log.count(QtWarningMsg, c.warning), 1);
        login.logout();
    }
}

TEST_F(InstagramLogin, LiveVideoTextsAndRefreshWithoutToken)
{
    // With instagram_account_id in the token reply, the page lookup is skipped; the empty path
    // lastRequestTo returns for the accounts endpoint confirms this.
    server.on("POST", "/authuser/api/instagram/token/",
              HttpResponse::json(R"({"message":"success","data":{"access_token":"t","user_id":"u1","instagram_account_id":"ig1"}})"));
    InstagramOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.streamReady));
    EXPECT_EQ(lastRequestTo(server, "/v18.0/me/accounts").path, QString()); // the account was known

    const struct
    {
        QByteArray list;
        const char *failure;
    } cases[] = {
        {R"({"data":[]})", "No live video found. Please create a live video first."},
        {R"({"data":[{"id":"x"}]})", "No push URL returned from Instagram"},
        {R"({"error":{}})", "Failed to get stream info. Please ensure you have live streaming permission."},
    };
    // The spy keeps earlier failures, so each case waits for the running total and reads its own
    // entry at failures - 1.
    int failures = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure);
        server.on("GET", "/v18.0/ig1/live_videos", HttpResponse::json(c.list));
        login.requestStreamInfo();
        ASSERT_TRUE(waitForSignal(spies.streamFailed, ++failures));
        EXPECT_EQ(spies.streamFailed.value(failures - 1).value(0).toString(), c.failure);
    }

    login.logout();
    // Fresh spies are attached after logout so that only the refresh's own signal is counted. That
    // failure is emitted synchronously.
    LoginSpies after(login);
    login.refreshToken();
    ASSERT_EQ(after.refreshFailed.count(), 1);
    EXPECT_EQ(after.refreshFailed.value(0).value(0).toString(), "No access token available");
    EXPECT_EQ(login.state(), OAuthState::NotLoggedIn);
}

} // namespace
} // namespace instagram_oauth_test
