/*
 * Drives the Trovo login end to end against a local HTTP server and a fake browser. It covers the
 * authorization page, the code exchange, the user and stream-key calls with their headers, error
 * redirects, and refresh replies with missing members. It also checks the loopback callback
 * listeners of the three redirect-based logins. The fixture deletes the stored login file and
 * points the platform at the local server before each test, so every login starts from nothing.
 * After startLogin a test reads the opened page from the fake browser, answers by following its
 * redirect_uri with code or error parameters, then waits on the spies for the asynchronous
 * outcome.
 */
#include "LiveTestSupport.h"

#include "app/code/controller/live/TrovoOAuth.h"
#include "app/code/controller/live/TwitchOAuth.h"
#include "app/code/controller/live/YouTubeOAuth.h"
#include "frameworks/qt/tool/WallClock.h"

#include "support/FakeBrowser.h"
#include "support/FakeClock.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <functional>
#include <memory>

using namespace tavro::test;
using LivePlatform::OAuthState;
using LivePlatform::TrovoOAuth;

namespace {

// Reply to the code exchange; at-1 must come back as the OAuth header of later calls, and at-1 and
// rt-1 are among the values that must never reach the log.
const QByteArray kTrovoTokens = R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":3600,"token_type":"OAuth"})";

class TrovoLogin : public ::testing::Test
{
protected:
    // Removing the auth file keeps a login stored by an earlier test from putting a new TrovoOAuth
    // straight into LoggedIn. The routes answer the exchange, user and stream-key calls; a test
    // that registers the same path again gets the newer reply, as the stream-key cases below rely
    // on.
    void SetUp() override
    {
        QFile::remove(LivePlatform::OAuthBase::authFilePath());
        usePlatformServer(server);
        CloudSettings::setValue(CloudSetting::TrovoClientId, QStringLiteral("trovo-client"));
        CloudSettings::setValue(CloudSetting::TrovoClientSecret, QStringLiteral("trovo-secret"));
        server.on("POST", "/openplatform/exchangetoken", HttpResponse::json(kTrovoTokens));
        server.on("/openplatform/getuserinfo", HttpResponse::json(R"({"userId":"100","nickName":"Tro"})"));
        server.on("/openplatform/getstreamkey", HttpResponse::json(R"({"key":"trovo-key","obs_key":"x"})"));
    }

    // Puts the default authorization timeout back so a shortened one cannot leak into later tests;
    // TearDown also runs when an assertion ends a test early.
    void TearDown() override { LivePlatform::OAuthBase::setAuthTimeoutForTesting(std::nullopt); }

    LocalHttpServer server;
    FakeBrowser browser;
};

// Connects to address:port and waits up to five seconds for the socket to settle as connected or
// unconnected; a refused connect, or one still pending at the limit, counts as not accepting.
bool accepts(const QHostAddress &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState
                                       || socket.state() == QAbstractSocket::UnconnectedState; },
                          5000);
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

// One full login: the page must carry the localhost redirect on the listener's port and both
// scopes, and the code answer must end in a ready stream. The stub stream-key reply has no url, so
// the expected rtmp URL is the default ingest the login fills in itself.
TEST_F(TrovoLogin, LoginUserAndDefaultIngest)
{
    LogCapture log;
    TrovoOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    const QUrl page = browser.lastUrl();
    const QString redirect = QStringLiteral("http://localhost:%1").arg(login.callbackPort());
    EXPECT_EQ(page.path(), "/page/login.html");
    EXPECT_EQ(QUrlQuery(page).queryItemValue("redirect_uri", QUrl::FullyDecoded), redirect);
    EXPECT_EQ(QUrlQuery(page).queryItemValue("scope", QUrl::FullyDecoded), "channel_details_self channel_update_self");

    // Following the redirect with code-1 plays the user approving access in the browser.
    ASSERT_TRUE(FakeBrowser::followRedirect(page, {{"code", "code-1"}}));
    ASSERT_TRUE(waitForSignal(spies.streamReady));
    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    EXPECT_EQ(login.token().userId, "100");
    EXPECT_EQ(login.token().userName, "Tro");
    EXPECT_EQ(login.streamInfo().streamKey, "trovo-key");
    EXPECT_EQ(login.streamInfo().rtmpUrl, "rtmp://livepush.trovo.live/live");

    // Every request other than the exchange is an open-platform call that must carry the new token
    // and client id; the expected 2 is one user-info plus one stream-key request.
    int openApiCalls = 0;
    for (const HttpRequest &request : server.requests()) {
        if (request.path == "/openplatform/exchangetoken") {
            EXPECT_EQ(request.formValue("redirect_uri"), redirect);
            EXPECT_EQ(request.formValue("client_secret"), "trovo-secret");
        } else {
            ++openApiCalls;
            EXPECT_EQ(request.header("Authorization"), "OAuth at-1") << request.target.toStdString();
            EXPECT_EQ(request.header("Client-ID"), "trovo-client") << request.target.toStdString();
        }
    }
    EXPECT_EQ(openApiCalls, 2);
    // The callback line appears once, and none of the code, the tokens, the key or the secret may
    // show up anywhere in the captured log.
    EXPECT_EQ(log.count(QtInfoMsg, "[TrovoOAuth] Callback received with values:"), 1);
    expectNoSecretInLog(log, {"code-1", "at-1", "rt-1", "trovo-key", "trovo-secret"});
}

// An error redirect without error_description fails with the bare error code as the message.
// Starting again on the same object then shows that a failed login leaves it able to authorize and
// finish with a code.
TEST_F(TrovoLogin, AnErrorWithoutDescriptionIsTheBareCode)
{
    TrovoOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(FakeBrowser::followRedirect(browser.lastUrl(), {{"error", "invalid_request"}}));
    ASSERT_TRUE(waitForSignal(spies.failed));
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "invalid_request");
    EXPECT_EQ(login.state(), OAuthState::Failed);

    // A new login after the failure runs on the same flow and listener.
    login.startLogin();
    EXPECT_EQ(login.state(), OAuthState::Authorizing);
    ASSERT_TRUE(FakeBrowser::followRedirect(browser.lastUrl(), {{"code", "code-2"}}));
    ASSERT_TRUE(waitForSignal(spies.succeeded));
}

// Starts from a stored, still-valid login, so no browser step runs. A stream-key reply without key
// fails even when it has a url; once a key is present, the reply's url replaces the default
// ingest.
TEST_F(TrovoLogin, RepliesWithoutWhatTheyAreFor)
{
    // With the fake clock in place, the now read here matches the time used at refresh, so the
    // expiry can be compared exactly.
    FakeClock clock;
    const qint64 now = vx::wallclock::nowSecs();
    storeLogin("Trovo", tokenOf("at-0", "rt-0", now + 100, "100", "Tro"));
    TrovoOAuth login;
    LoginSpies spies(login);
    ASSERT_EQ(login.state(), OAuthState::LoggedIn);

    server.on("/openplatform/getstreamkey", HttpResponse::json(R"({"url":"rtmp://push.example/live"})"));
    login.requestStreamInfo();
    ASSERT_TRUE(waitForSignal(spies.streamFailed));
    EXPECT_EQ(spies.streamFailed.value(0).value(0).toString(), "Failed to fetch stream key: no stream key in the reply");

    server.on("/openplatform/getstreamkey", HttpResponse::json(R"({"key":"k-2","url":"rtmp://push.example/live"})"));
    login.requestStreamInfo();
    ASSERT_TRUE(waitForSignal(spies.streamReady));
    EXPECT_EQ(login.streamInfo().rtmpUrl, "rtmp://push.example/live");

    // Cases run in order and build on each other: the first fails and leaves at-0/rt-0 stored, the
    // second stores at-2 and keeps rt-0 because its reply has none, and the third expects those
    // values to stay untouched.
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        const char *failure; // null: refreshed
        const char *access;
        const char *refresh;
    } cases[] = {
        {"no access token",
         [&] { server.on("POST", "/openplatform/refreshtoken", HttpResponse::json(R"({"refresh_token":"rt-9"})")); },
         "Token refresh failed: no access token in the reply", "at-0", "rt-0"},
        {"no refresh token",
         [&] { server.on("POST", "/openplatform/refreshtoken", HttpResponse::json(R"({"access_token":"at-2"})")); },
         nullptr, "at-2", "rt-0"},
        {"plain HTTP off this machine",
         [&] { CloudSettings::setValue(CloudSetting::TrovoApiHost, QStringLiteral("http://192.0.2.7")); },
         "Token refresh failed: Plain HTTP is refused", "at-2", "rt-0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Counted before the refresh so the plain-HTTP case can show that no request reached the
        // server.
        const int requests = server.requestCount();
        // New spies per round, so counts start at zero and signals from earlier rounds are not
        // seen.
        LoginSpies round(login);
        login.refreshToken();
        // Waits for either outcome, since each case may end in either signal.
        ASSERT_TRUE(QTest::qWaitFor([&] { return round.refreshed.count() + round.refreshFailed.count() > 0; },
                                    10000));
        if (c.failure) {
            ASSERT_EQ(round.refreshFailed.count(), 1);
            EXPECT_TRUE(round.refreshFailed.value(0).value(0).toString().startsWith(c.failure));
            // A failed refresh leaves the login TokenExpired, not Failed.
            EXPECT_EQ(login.state(), OAuthState::TokenExpired);
        } else {
            ASSERT_EQ(round.refreshed.count(), 1);
            EXPECT_EQ(login.state(), OAuthState::LoggedIn);
            EXPECT_EQ(login.token().expiresAt, now + 3600);
            // The form holds the client id and secret with the old rt-0, because no earlier case
            // stored a new refresh token.
            EXPECT_EQ(server.lastRequest().body,
                      "client_id=trovo-client&client_secret=trovo-secret&grant_type=refresh_token&refresh_token=rt-0");
        }
        // The stored tokens, read back through a separate stub, show what a failed or partial
        // refresh persisted.
        EXPECT_EQ(PlatformStub("Trovo").token().accessToken, c.access);
        EXPECT_EQ(PlatformStub("Trovo").token().refreshToken, c.refresh);
        // Only the plain-HTTP case checks the count: the http host that is not local must be
        // refused before any request is sent.
        if (QString(c.name).startsWith("plain")) {
            EXPECT_EQ(server.requestCount(), requests);
        }
    }
}

TEST(LiveCallbackListeners, AcceptOnLoopbackOnly)
{
    LocalHttpServer server;
    usePlatformServer(server);
    QHostAddress outside;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            outside = address;
    }

    // Factories return each login through the common base and report its port through the
    // out-parameter, so one loop can check all three types.
    const std::function<std::unique_ptr<LivePlatform::OAuthBase>(quint16 &)> logins[] = {
        [](quint16 &port) {
            auto login = std::make_unique<LivePlatform::YouTubeOAuth>();
            port = login->callbackPort();
            return login;
        },
        [](quint16 &port) {
            auto login = std::make_unique<LivePlatform::TwitchOAuth>();
            port = login->callbackPort();
            return login;
        },
        [](quint16 &port) {
            auto login = std::make_unique<TrovoOAuth>();
            port = login->callbackPort();
            return login;
        },
    };
    for (const auto &make : logins) {
        quint16 port = 0;
        const auto login = make(port);
        SCOPED_TRACE(login->platformName().toStdString());
        ASSERT_NE(port, 0);
        EXPECT_TRUE(accepts(QHostAddress(QHostAddress::LocalHost), port));
        if (!outside.isNull()) {
            EXPECT_FALSE(accepts(outside, port)) << outside.toString().toStdString();
        }
    }
}

// A port already held by another listener makes the Trovo listener fail at construction:
// callbackPort reads 0 and one warning names the port. The login still opens its page, with a
// redirect to port 0, and ends only through the shortened timeout.
TEST(LiveCallbackListeners, ABusyPortEndsTheLoginThroughItsTimeOut)
{
    LocalHttpServer server;
    usePlatformServer(server);
    FakeBrowser browser;
    QTcpServer taken;
    // Listening on port 0 lets the system choose a free port, which is then set as the Trovo
    // callback port so the login's own listener finds it taken.
    ASSERT_TRUE(taken.listen(QHostAddress(QHostAddress::LocalHost), 0));
    CloudSettings::setValue(CloudSetting::TrovoCallbackPort, QString::number(taken.serverPort()));

    LogCapture log;
    TrovoOAuth login;
    EXPECT_EQ(login.callbackPort(), 0);
    EXPECT_EQ(log.count(QtWarningMsg, "[TrovoOAuth] Callback listener could not open port "
                                          + QString::number(taken.serverPort())),
              1);

    LivePlatform::OAuthBase::setAuthTimeoutForTesting(20);
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.failed));
    // Reset right after the failure, because this test has no fixture whose TearDown would do it.
    LivePlatform::OAuthBase::setAuthTimeoutForTesting(std::nullopt);
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Authorization timed out. Please try again.");
    EXPECT_EQ(QUrlQuery(browser.lastUrl()).queryItemValue("redirect_uri", QUrl::FullyDecoded),
              "http://localhost:0");
}
