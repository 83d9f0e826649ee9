#include "LiveTestSupport.h"

#include "app/code/controller/live/YouTubeOAuth.h"
#include "frameworks/qt/tool/WallClock.h"

#include "support/FakeBrowser.h"
#include "support/FakeClock.h"

#include <QUrlQuery>

#include <functional>

using namespace tavro::test;
using LivePlatform::OAuthState;
using LivePlatform::YouTubeOAuth;

namespace {

const QByteArray kTokens = R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":3600,"token_type":"Bearer"})";
const QByteArray kUser = R"({"id":"u-1","name":"Ann"})";
// The inactive stream comes first and must be chosen, so the login takes items[0] whatever its
// status; the second key is still checked as absent from the log.
const QByteArray kTwoStreams = R"({"items":[
    {"status":{"streamStatus":"inactive"},
     "cdn":{"ingestionInfo":{"ingestionAddress":"rtmp://a.example/live2","streamName":"stream-key-1"}}},
    {"status":{"streamStatus":"active"},
     "cdn":{"ingestionInfo":{"ingestionAddress":"rtmp://b.example/live2","streamName":"stream-key-2"}}}]})";

class YouTubeLogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(LivePlatform::OAuthBase::authFilePath());
        usePlatformServer(server);
        CloudSettings::setValue(CloudSetting::YouTubeClientId, QStringLiteral("yt-client"));
        server.on("POST", "/token", HttpResponse::json(kTokens));
        server.on("/oauth2/v2/userinfo", HttpResponse::json(kUser));
        server.on("/youtube/v3/liveStreams", HttpResponse::json(kTwoStreams));
    }

    void TearDown() override { LivePlatform::OAuthBase::setAuthTimeoutForTesting(std::nullopt); }

    // All requests to path in arrival order, so a test can count them as well as inspect them.
    QList<HttpRequest> requestsTo(const QString &path) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest &request : server.requests()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }

    LocalHttpServer server;
    FakeBrowser browser;
};

} // namespace

TEST_F(YouTubeLogin, ConsentCodeUserThenStreamTarget)
{
    LogCapture log;
    YouTubeOAuth login;
    LoginSpies spies(login);
    // The listener already has a port when the object is built, before any login starts.
    ASSERT_NE(login.callbackPort(), 0);

    login.startLogin();
    EXPECT_EQ(login.state(), OAuthState::Authorizing);
    ASSERT_EQ(browser.urls().size(), 1);
    const QUrl page = browser.lastUrl();
    const QUrlQuery query(page);
    EXPECT_EQ(page.path(), "/o/oauth2/v2/auth");
    EXPECT_EQ(query.queryItemValue("access_type"), "offline");
    EXPECT_EQ(query.queryItemValue("prompt"), "consent");
    EXPECT_EQ(query.queryItemValue("client_id"), "yt-client");
    EXPECT_EQ(query.queryItemValue("response_type"), "code");
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), "openid profile https://www.googleapis.com/auth/youtube");
    const QString redirect = QStringLiteral("http://127.0.0.1:%1/").arg(login.callbackPort());
    EXPECT_EQ(FakeBrowser::redirectUriOf(page).toString(), redirect);

    // A running login is not restarted.
    login.startLogin();
    EXPECT_EQ(browser.urls().size(), 1);
    // The state spy has seen only the first change, to Authorizing.
    EXPECT_EQ(spies.state.count(), 1);

    const std::optional<QByteArray> answer = FakeBrowser::followRedirect(page, {{"code", "code-1"}});
    ASSERT_TRUE(answer);
    // The browser's answer is the page the user sees after the redirect.
    EXPECT_TRUE(answer->contains("Authorization successful! You can close this page now."));
    ASSERT_TRUE(waitForSignal(spies.streamReady));

    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    EXPECT_EQ(spies.succeeded.count(), 1);
    EXPECT_EQ(spies.failed.count(), 0);
    EXPECT_EQ(login.token().accessToken, "at-1");
    EXPECT_EQ(login.token().refreshToken, "rt-1");
    EXPECT_EQ(login.token().userId, "u-1");
    EXPECT_EQ(login.token().userName, "Ann");
    // A 120-second tolerance because the real clock runs here; the expiry is the exchange time
    // plus expires_in.
    EXPECT_NEAR(double(login.token().expiresAt), double(vx::wallclock::nowSecs() + 3600), 120.0);
    // The first stream, whatever its status.
    const auto ready = spies.streamReady.value(0).value(0).value<LivePlatform::StreamInfo>();
    EXPECT_EQ(ready.rtmpUrl, "rtmp://a.example/live2");
    EXPECT_EQ(ready.streamKey, "stream-key-1");
    EXPECT_TRUE(ready.broadcastId.isEmpty());

    const QList<HttpRequest> exchange = requestsTo("/token");
    ASSERT_EQ(exchange.size(), 1);
    EXPECT_EQ(exchange[0].formValue("code"), "code-1");
    EXPECT_EQ(exchange[0].formValue("grant_type"), "authorization_code");
    EXPECT_EQ(exchange[0].formValue("redirect_uri"), redirect);
    // The exchange form repeats the code, grant type and redirect together with the expected
    // secret.
    EXPECT_EQ(exchange[0].formValue("client_secret"), "Rk3vTq8LmZ2wXb5N-hJ7dQ0sYc4Fp9Ue1Ag");
    const QList<HttpRequest> streams = requestsTo("/youtube/v3/liveStreams");
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams[0].queryValue("part"), "cdn,snippet,status");
    EXPECT_EQ(streams[0].queryValue("mine"), "true");
    // Every request carries the agent header, and every GET carries the new token; the POST
    // exchange is not checked for it.
    for (const HttpRequest &request : server.requests()) {
        EXPECT_EQ(request.header("User-Agent"), "TAVRO Studio/1.0") << request.target.toStdString();
        if (request.method == "GET") {
            EXPECT_EQ(request.header("Authorization"), "Bearer at-1");
        }
    }

    // Persisted for the next run.
    PlatformStub stored("YouTube");
    EXPECT_EQ(stored.state(), OAuthState::LoggedIn);
    EXPECT_EQ(stored.token().userName, "Ann");
    EXPECT_EQ(stored.streamInfo().streamKey, "stream-key-1");

    // Status and body are logged, yet neither stream key may appear in the log.
    EXPECT_EQ(log.count(QtInfoMsg, "[YouTubeOAuth] Live streams response - HTTP status: 200"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[YouTubeOAuth] Response body:"), 1);
    expectNoSecretInLog(log, {"at-1", "rt-1", "code-1", "stream-key-1", "stream-key-2",
                              "Rk3vTq8LmZ2wXb5N-hJ7dQ0sYc4Fp9Ue1Ag"});
}

// With a 20-unit timeout the login fails first, but the listener still takes a later redirect. The
// code is exchanged, and the states run Authorizing, Failed, LoggedIn.
TEST_F(YouTubeLogin, AGrantAfterTheTimeOutStillLogsIn)
{
    LivePlatform::OAuthBase::setAuthTimeoutForTesting(20);
    YouTubeOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.failed));
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Authorization timed out. Please try again.");

    ASSERT_TRUE(FakeBrowser::followRedirect(browser.lastUrl(), {{"code", "code-1"}}));
    ASSERT_TRUE(waitForSignal(spies.succeeded));
    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    QList<OAuthState> states;
    for (const QList<QVariant> &args : spies.state)
        states << args.value(0).value<OAuthState>();
    EXPECT_EQ(states, (QList<OAuthState>{OAuthState::Authorizing, OAuthState::Failed, OAuthState::LoggedIn}));
}

// A 500 from userinfo fails the login after the token has been saved. So a new object made
// afterwards loads LoggedIn with at-1 and no name or id.
TEST_F(YouTubeLogin, AFailedUserRequestKeepsTheGrantedToken)
{
    server.on("/oauth2/v2/userinfo", HttpResponse::withStatus(500, "boom"));
    {
        YouTubeOAuth login;
        LoginSpies spies(login);
        login.startLogin();
        ASSERT_TRUE(FakeBrowser::followRedirect(browser.lastUrl(), {{"code", "code-1"}}));
        ASSERT_TRUE(waitForSignal(spies.failed));
        EXPECT_EQ(login.state(), OAuthState::Failed);
        EXPECT_TRUE(spies.failed.value(0).value(0).toString().startsWith("Failed to fetch user info: "));
        EXPECT_EQ(spies.succeeded.count(), 0);
    }

    // The next run finds the token, still valid, without a name.
    YouTubeOAuth next;
    EXPECT_EQ(next.state(), OAuthState::LoggedIn);
    EXPECT_EQ(next.token().accessToken, "at-1");
    EXPECT_TRUE(next.token().userName.isEmpty());
    EXPECT_TRUE(next.token().userId.isEmpty());
}

// All cases run on one logged-in object. A JSON error reports status and message, other errors the
// transport text, and an empty or missing items list asks for a stream. A first item without
// streamName is rejected even though the second has one. None changes the login state.
TEST_F(YouTubeLogin, LiveStreamReplies)
{
    storeLogin("YouTube", tokenOf("at-1", "rt-1", vx::wallclock::nowSecs() + 3600, "u-1", "Ann"));
    YouTubeOAuth login;
    ASSERT_EQ(login.state(), OAuthState::LoggedIn);

    const QByteArray googleError =
        R"({"error":{"code":403,"status":"PERMISSION_DENIED","message":"Live streaming is not enabled."}})";
    const struct
    {
        const char *name;
        HttpResponse reply;
        const char *failure; // prefix of the failure, or null for a stream target
        const char *key;
    } cases[] = {
        {"Google's error object", HttpResponse::json(googleError, 403),
         "Failed to fetch live streams: HTTP 403: PERMISSION_DENIED - Live streaming is not enabled.", nullptr},
        {"error without JSON", HttpResponse::withStatus(500, "<html>oops</html>"),
         "Failed to fetch live streams: Error transferring", nullptr},
        {"no streams", HttpResponse::json(R"({"items":[]})"),
         "No active live stream found. Please create a live stream on YouTube Studio first.", nullptr},
        {"no items member", HttpResponse::json("{}"),
         "No active live stream found. Please create a live stream on YouTube Studio first.", nullptr},
        {"first stream without a name",
         HttpResponse::json(R"({"items":[{"cdn":{"ingestionInfo":{"ingestionAddress":"rtmp://a.example/x"}}},
             {"cdn":{"ingestionInfo":{"ingestionAddress":"rtmp://b.example/x","streamName":"k"}}}]})"),
         "Invalid stream information received from YouTube", nullptr},
        {"two streams", HttpResponse::json(kTwoStreams), nullptr, "stream-key-1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/youtube/v3/liveStreams", c.reply);
        // New spies per case, so only this case's signals are counted.
        LoginSpies spies(login);
        login.requestStreamInfo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return spies.streamReady.count() + spies.streamFailed.count() > 0; },
                                    10000));
        EXPECT_EQ(login.state(), OAuthState::LoggedIn);
        if (c.failure) {
            ASSERT_EQ(spies.streamFailed.count(), 1);
            const QString text = spies.streamFailed.value(0).value(0).toString();
            EXPECT_TRUE(text.startsWith(c.failure)) << text.toStdString();
            EXPECT_TRUE(login.streamInfo().streamKey.isEmpty());
        } else {
            ASSERT_EQ(spies.streamReady.count(), 1);
            EXPECT_EQ(login.streamInfo().streamKey, c.key);
        }
    }
}

// An expired stored login refuses a stream request at once, without any network call. Refreshes
// then fill defaults: the refresh token is kept when the reply has none, and the lifetime is 3600
// when expires_in is missing.
TEST_F(YouTubeLogin, RefreshAndRequestsWhileExpired)
{
    FakeClock clock;
    const qint64 now = vx::wallclock::nowSecs();
    storeLogin("YouTube", tokenOf("at-0", "rt-0", now - 10, "u-1", "Ann"));
    YouTubeOAuth login;
    LoginSpies spies(login);
    ASSERT_EQ(login.state(), OAuthState::TokenExpired);

    login.requestStreamInfo();
    // No wait is needed, so the failure is emitted within the call.
    EXPECT_EQ(spies.streamFailed.value(0).value(0).toString(), "Not authenticated");
    EXPECT_EQ(server.requestCount(), 0);

    const struct
    {
        const char *name;
        HttpResponse reply;
        const char *access;
        const char *refresh;
        qint64 lifetime;
    } cases[] = {
        {"defaults", HttpResponse::json(R"({"access_token":"at-2"})"), "at-2", "rt-0", 3600},
        {"everything new", HttpResponse::json(R"({"access_token":"at-3","refresh_token":"rt-3","expires_in":120})"),
         "at-3", "rt-3", 120},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The form must send the refresh token held before the round: rt-0 in the first, and rt-0
        // again in the second, since the first reply had none.
        const QString previousRefresh = login.token().refreshToken;
        server.on("POST", "/token", c.reply);
        const int before = int(spies.refreshed.count());
        login.refreshToken();
        ASSERT_TRUE(waitForSignal(spies.refreshed, before + 1));
        EXPECT_EQ(login.state(), OAuthState::LoggedIn);
        EXPECT_EQ(login.token().accessToken, c.access);
        EXPECT_EQ(login.token().refreshToken, c.refresh);
        EXPECT_EQ(login.token().expiresAt, now + c.lifetime);
        EXPECT_EQ(login.token().userName, "Ann");
        EXPECT_EQ(server.lastRequest().body,
                  "client_id=yt-client&client_secret=Rk3vTq8LmZ2wXb5N-hJ7dQ0sYc4Fp9Ue1Ag"
                  "&grant_type=refresh_token&refresh_token="
                      + previousRefresh.toUtf8());
        EXPECT_EQ(PlatformStub("YouTube").token().accessToken, c.access);
    }

    // A 400 error reply ends in TokenExpired with a prefixed message.
    server.on("POST", "/token", HttpResponse::json(R"({"error":"invalid_grant"})", 400));
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshFailed));
    EXPECT_EQ(login.state(), OAuthState::TokenExpired);
    EXPECT_TRUE(spies.refreshFailed.value(0).value(0).toString().startsWith("Token refresh failed: "));

    // Nothing to refresh with: no request, no change of state.
    storeLogin("YouTube", tokenOf("at-4", "", now + 100));
    YouTubeOAuth withoutRefresh;
    LoginSpies otherSpies(withoutRefresh);
    const int requests = server.requestCount();
    withoutRefresh.refreshToken();
    // Read without waiting, so this failure is emitted during the call.
    EXPECT_EQ(otherSpies.refreshFailed.value(0).value(0).toString(), "No refresh token available");
    EXPECT_EQ(withoutRefresh.state(), OAuthState::LoggedIn);
    EXPECT_EQ(server.requestCount(), requests);
}
