/*
 * Tests the Twitch login against a local HTTP server and a fake browser. It checks the authorize
 * page and scopes, the code exchange, the helix user and stream-key requests, and the ingest list
 * that yields the rtmp URL. Failure cases cover error redirects, an empty user list, each shape of
 * stream-key and ingest reply, and a refresh reply without a new refresh token. The fixture starts
 * each test with no stored login and registers happy-path routes that single tests replace.
 */
#include "LiveTestSupport.h"

#include "app/code/controller/live/TwitchOAuth.h"
#include "frameworks/qt/tool/WallClock.h"

#include "support/FakeBrowser.h"
#include "support/FakeClock.h"

#include <QUrlQuery>

using namespace tavro::test;
using LivePlatform::OAuthState;
using LivePlatform::TwitchOAuth;

namespace {

// Exchange reply; at-1 must reach the helix calls as a Bearer header, and these values must not
// appear in the log.
const QByteArray kTwitchTokens = R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":14000,"token_type":"bearer"})";
const QByteArray kUsers = R"({"data":[{"id":"1234","login":"tim","display_name":"Tim"}]})";
const QByteArray kKey = R"({"data":[{"stream_key":"live_1234_secret"}]})";
const QByteArray kIngests = R"({"ingests":[{"name":"Frankfurt","url_template":"rtmp://fra.example/app/{stream_key}"},
                                          {"name":"Paris","url_template":"rtmp://cdg.example/app/{stream_key}"}]})";
// The rtmp URL expected whenever the ingest list yields no usable template.
const char kFallback[] = "rtmp://live.twitch.tv/app";

class TwitchLogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(LivePlatform::OAuthBase::authFilePath());
        usePlatformServer(server);
        CloudSettings::setValue(CloudSetting::TwitchClientId, QStringLiteral("tw-client"));
        server.on("POST", "/oauth2/token", HttpResponse::json(kTwitchTokens));
        server.on("/helix/users", HttpResponse::json(kUsers));
        server.on("/helix/streams/key", HttpResponse::json(kKey));
        server.on("/ingests", HttpResponse::json(kIngests));
    }

    // Returns the first recorded request to path, or a default HttpRequest when none was made, so
    // checks on a missing request fail on empty fields instead of crashing.
    HttpRequest requestTo(const QString &path) const
    {
        for (const HttpRequest &request : server.requests()) {
            if (request.path == path)
                return request;
        }
        return HttpRequest();
    }

    LocalHttpServer server;
    FakeBrowser browser;
};

} // namespace

TEST_F(TwitchLogin, LoginUserKeyAndIngest)
{
    LogCapture log;
    TwitchOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    // Exactly one page opens per startLogin.
    ASSERT_EQ(browser.urls().size(), 1);
    const QUrl page = browser.lastUrl();
    const QString redirect = QStringLiteral("http://localhost:%1").arg(login.callbackPort());
    EXPECT_EQ(page.path(), "/oauth2/authorize");
    EXPECT_EQ(QUrlQuery(page).queryItemValue("redirect_uri", QUrl::FullyDecoded), redirect);
    EXPECT_EQ(QUrlQuery(page).queryItemValue("scope", QUrl::FullyDecoded), "channel:read:stream_key openid");
    EXPECT_EQ(QUrlQuery(page).queryItemValue("client_id"), "tw-client");

    // The redirect carries a narrower scope than was asked for, and the login still completes.
    ASSERT_TRUE(FakeBrowser::followRedirect(page, {{"code", "code-1"}, {"scope", "channel:read:stream_key"}}));
    ASSERT_TRUE(waitForSignal(spies.streamReady));
    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    EXPECT_EQ(login.token().userId, "1234");
    EXPECT_EQ(login.token().userName, "Tim");
    // Reads the signal's own payload rather than the stored stream info; Twitch supplies no
    // broadcast id.
    const auto ready = spies.streamReady.value(0).value(0).value<LivePlatform::StreamInfo>();
    EXPECT_EQ(ready.rtmpUrl, "rtmp://fra.example/app");
    EXPECT_EQ(ready.streamKey, "live_1234_secret");
    EXPECT_TRUE(ready.broadcastId.isEmpty());

    // The same redirect address at the code exchange.
    const HttpRequest exchange = requestTo("/oauth2/token");
    EXPECT_EQ(exchange.formValue("redirect_uri"), redirect);
    EXPECT_EQ(exchange.formValue("code"), "code-1");
    // The exchange form must carry the redirect, the code and the expected secret together.
    EXPECT_EQ(exchange.formValue("client_secret"), "m4k8x2pq7zr1wn6hb3ty9cv5ds0jfe");
    for (const char *path : {"/helix/users", "/helix/streams/key"}) {
        const HttpRequest helix = requestTo(path);
        EXPECT_EQ(helix.header("Authorization"), "Bearer at-1") << path;
        EXPECT_EQ(helix.header("Client-Id"), "tw-client") << path;
    }
    // The stream key is asked for the user id returned by helix/users.
    EXPECT_EQ(requestTo("/helix/streams/key").queryValue("broadcaster_id"), "1234");
    // The ingest list is fetched without the token.
    EXPECT_TRUE(requestTo("/ingests").header("Authorization").isEmpty());

    // The logs name what arrived, never its values.
    const QStringList callback = log.matching(QtInfoMsg, "[TwitchOAuth] Callback received with values:");
    ASSERT_EQ(callback.size(), 1);
    EXPECT_TRUE(callback[0].contains("code") && callback[0].contains("state"));
    const QStringList tokens = log.matching(QtInfoMsg, "[TwitchOAuth] Tokens received:");
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_TRUE(tokens[0].contains("access_token") && tokens[0].contains("refresh_token"));
    EXPECT_EQ(log.count(QtInfoMsg, "[TwitchOAuth] Access token received: true"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "Twitch OAuth callback URL:"), 1);
    expectNoSecretInLog(log, {"code-1", "at-1", "rt-1", "live_1234_secret", "m4k8x2pq7zr1wn6hb3ty9cv5ds0jfe",
                              QUrlQuery(page).queryItemValue("state")});
}

// Each error redirect fails with error and description joined by ': ', or with the bare error when
// no description comes. Both logins on one object reuse the same listener port. No request reaches
// the server, because no code is ever exchanged.
TEST_F(TwitchLogin, ErrorsFromTheAuthorisationPage)
{
    TwitchOAuth login;
    LoginSpies spies(login);
    const struct
    {
        QList<QPair<QString, QString>> answer;
        const char *text;
    } cases[] = {
        {{{"error", "access_denied"}, {"error_description", "The user denied you access"}},
         "access_denied: The user denied you access"},
        {{{"error", "server_error"}}, "server_error"},
    };
    // Stays 0 until the first round, so the port comparison starts with the second login.
    quint16 port = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const int before = int(spies.failed.count());
        login.startLogin();
        const QUrl page = browser.lastUrl();
        // Every login uses the one listener.
        if (port) {
            EXPECT_EQ(FakeBrowser::redirectUriOf(page).port(), port);
        }
        port = quint16(FakeBrowser::redirectUriOf(page).port());
        ASSERT_TRUE(FakeBrowser::followRedirect(page, c.answer));
        // Waits for one more failure than before, since the spy still holds the earlier round's
        // signal.
        ASSERT_TRUE(waitForSignal(spies.failed, before + 1));
        EXPECT_EQ(spies.failed.last().value(0).toString(), c.text);
        EXPECT_EQ(login.state(), OAuthState::Failed);
    }
    EXPECT_EQ(browser.urls().size(), 2);
    EXPECT_EQ(server.requestCount(), 0);
}

// An empty data array from helix/users fails the login. Yet the exchanged tokens are already
// persisted, with no user name.
TEST_F(TwitchLogin, NoUserDataKeepsTheNewTokens)
{
    server.on("/helix/users", HttpResponse::json(R"({"data":[]})"));
    TwitchOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(FakeBrowser::followRedirect(browser.lastUrl(), {{"code", "code-1"}}));
    ASSERT_TRUE(waitForSignal(spies.failed));
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "No user data returned from Twitch");
    EXPECT_EQ(login.state(), OAuthState::Failed);
    const PlatformStub stored("Twitch");
    EXPECT_EQ(stored.token().accessToken, "at-1");
    EXPECT_EQ(stored.token().refreshToken, "rt-1");
    EXPECT_TRUE(stored.token().userName.isEmpty());
}

// Key problems fail the stream, while ingest problems only fall back to the default URL. In every
// case the login stays LoggedIn.
TEST_F(TwitchLogin, StreamKeyAndIngestReplies)
{
    const struct
    {
        const char *name;
        HttpResponse key;
        HttpResponse ingests;
        const char *rtmpUrl; // null: the stream fails
        const char *failure;
    } cases[] = {
        {"no key", HttpResponse::json(R"({"data":[]})"), HttpResponse::json(kIngests), nullptr,
         "No stream key data returned from Twitch. You may need to be a Twitch Affiliate or Partner to get a "
         "stream key."},
        {"key request fails", HttpResponse::withStatus(401), HttpResponse::json(kIngests), nullptr,
         "Failed to fetch stream key: "},
        {"first ingest", HttpResponse::json(kKey), HttpResponse::json(kIngests), "rtmp://fra.example/app", nullptr},
        {"no url_template", HttpResponse::json(kKey), HttpResponse::json(R"({"ingests":[{"name":"x"}]})"),
         kFallback, nullptr},
        {"empty url_template", HttpResponse::json(kKey), HttpResponse::json(R"({"ingests":[{"url_template":""}]})"),
         kFallback, nullptr},
        {"no ingests", HttpResponse::json(kKey), HttpResponse::json(R"({"ingests":[]})"), kFallback, nullptr},
        {"ingest request fails", HttpResponse::json(kKey), HttpResponse::withStatus(503), kFallback, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the file first ensures only this case's stored login is read back.
        QFile::remove(LivePlatform::OAuthBase::authFilePath());
        storeLogin("Twitch", tokenOf("at-1", "rt-1", vx::wallclock::nowSecs() + 3600, "1234", "Tim"));
        // A new object per case, so stream info from one case cannot carry into the next.
        TwitchOAuth login;
        ASSERT_EQ(login.state(), OAuthState::LoggedIn);
        server.on("/helix/streams/key", c.key);
        server.on("/ingests", c.ingests);
        LoginSpies spies(login);
        login.requestStreamInfo();
        // Waits for either outcome, since a case may end in either signal.
        ASSERT_TRUE(QTest::qWaitFor([&] { return spies.streamReady.count() + spies.streamFailed.count() > 0; },
                                    10000));
        if (c.rtmpUrl) {
            ASSERT_EQ(spies.streamReady.count(), 1);
            EXPECT_EQ(login.streamInfo().rtmpUrl, c.rtmpUrl);
            EXPECT_EQ(login.streamInfo().streamKey, "live_1234_secret");
            // The chosen URL is persisted as well, for the next run.
            EXPECT_EQ(PlatformStub("Twitch").streamInfo().rtmpUrl, c.rtmpUrl);
        } else {
            ASSERT_EQ(spies.streamFailed.count(), 1);
            EXPECT_TRUE(spies.streamFailed.value(0).value(0).toString().startsWith(c.failure));
            EXPECT_TRUE(login.streamInfo().streamKey.isEmpty());
        }
        EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    }
}

// An expired stored login is refreshed twice with a reply that lacks refresh_token. Both rounds
// must send rt-0, so the old refresh token is kept, not cleared. With no expires_in the expiry
// becomes now + 3600, and the stored user name survives.
TEST_F(TwitchLogin, RefreshWithoutANewRefreshTokenKeepsTheOld)
{
    // With the fake clock, the now read below equals the time used for the new expiry.
    FakeClock clock;
    const qint64 now = vx::wallclock::nowSecs();
    storeLogin("Twitch", tokenOf("at-0", "rt-0", now - 1, "1234", "Tim"));
    TwitchOAuth login;
    LoginSpies spies(login);
    ASSERT_EQ(login.state(), OAuthState::TokenExpired);

    // The scope member is an array, and the refresh still succeeds.
    server.on("POST", "/oauth2/token", HttpResponse::json(R"({"access_token":"at-2","scope":["x"]})"));
    for (int round = 1; round <= 2; ++round) {
        login.refreshToken();
        ASSERT_TRUE(waitForSignal(spies.refreshed, round));
        EXPECT_EQ(server.lastRequest().formValue("refresh_token"), "rt-0");
    }
    EXPECT_EQ(server.lastRequest().formValue("client_secret"), "m4k8x2pq7zr1wn6hb3ty9cv5ds0jfe");
    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    EXPECT_EQ(login.token().expiresAt, now + 3600);
    EXPECT_EQ(PlatformStub("Twitch").token().refreshToken, "rt-0");
    EXPECT_EQ(login.token().userName, "Tim");
}
