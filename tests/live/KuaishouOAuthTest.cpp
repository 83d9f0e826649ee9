/*
 * Exercises the Kuaishou login. The browser is sent to the connect page with a random state, and
 * the server is polled with that state until it answers with something other than the "not exists"
 * marker. The trimmed answer is then exchanged for tokens by a GET, after which the user name and
 * the push address are fetched. Further tests feed odd poll bodies, token replies, push replies
 * and refresh answers to pin down how each is parsed and which fallback applies. Poll timing and
 * the authorization time-out are shortened for one test through static testing hooks.
 */
#include "LiveTestSupport.h"

#include "app/code/controller/live/KuaishouOAuth.h"

#include "support/FakeClock.h"

#include <QRegularExpression>
#include <QUrlQuery>

using namespace tavro::test;
using LivePlatform::KuaishouOAuth;
using LivePlatform::OAuthState;

namespace kuaishou_oauth_test {
namespace {

// Endpoint paths on the local server, shared by the request checks and the count helper.
const QString kPoll = QStringLiteral("/authuser/api/kuaishou/authorize/getCode");
const QString kToken = QStringLiteral("/oauth2/access_token");
const QString kUser = QStringLiteral("/openapi/user_info");
const QString kPush = QStringLiteral("/openapi/kwaiUser/live/pushUrls");
const QString kRefresh = QStringLiteral("/oauth2/refresh_token");

class KuaishouLogin : public PollLoginTest
{
protected:
    void SetUp() override
    {
        PollLoginTest::SetUp();
        // Compared against the app_id sent with both the code exchange and the push request.
        CloudSettings::setValue(CloudSetting::KuaishouAppId, QStringLiteral("ks123456789012345678"));
        CloudSettings::setValue(CloudSetting::KuaishouAppSecret, QStringLiteral("ks-secret"));
        // Push address used when the platform returns none usable; the open id becomes its key.
        CloudSettings::setValue(CloudSetting::KuaishouDefaultPush, QStringLiteral("rtmp://default.test/gifshow"));
        // This marker means no code yet, so polling continues until a test swaps the reply.
        server.on(kPoll, HttpResponse::text("not exists"));
        server.on(kToken, HttpResponse::json(R"({"access_token":"ks-at","refresh_token":"ks-rt","expires_in":3600,"open_id":"oid"})"));
        server.on(kUser, HttpResponse::json(R"({"user_info":{"name":"Kai"}})"));
        server.on(kPush, HttpResponse::json(R"({"push_url":"rtmp://push.test:1936/live/abc?x=1"})"));
    }

    // Counts every recorded request to one path, which tells whether a step ran, and how often.
    int count(const QString &path) const
    {
        int n = 0;
        for (const HttpRequest &request : server.requests())
            n += request.path == path;
        return n;
    }

    // Saves a logged-in token that expires an hour from now with open id oid-0, so a new login
    // object starts logged in without the browser round trip. An empty argument stores no refresh
    // token.
    void storeKuaishou(const QString &refresh)
    {
        storeLogin("kuaishou", tokenOf("at-0", refresh, QDateTime::currentSecsSinceEpoch() + 3600, "oid-0", "Old"));
    }
};

TEST_F(KuaishouLogin, CodeTokenUserAndPushAddress)
{
    FakeClock clock;
    LogCapture log;
    KuaishouOAuth login;
    LoginSpies spies(login);
    login.startLogin();

    const QUrl page = browser.lastUrl();
    EXPECT_EQ(page.path(), "/oauth2/connect");
    const QUrlQuery query(page);
    QStringList keys;
    for (const auto &item : query.queryItems())
        keys << item.first;
    // The query keys are compared in order, not as a set.
    EXPECT_EQ(keys, QStringList({"app_id", "scope", "response_type", "redirect_uri", "state"}));
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded),
              server.url("/authuser/api/kuaishou/authorize/callback"));
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), "user_info,user_base,user_video_live");
    const QString state = query.queryItemValue("state");
    // The state must read as lowercase hex of at most 16 digits with no leading zero, as a number
    // printed in hex would.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{1,16}$").match(state).hasMatch()) << state.toStdString();
    EXPECT_FALSE(state.startsWith('0'));

    // Waiting for two requests makes sure at least one poll carrying the state has arrived before
    // the reply turns into a code.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(lastRequestTo(server, kPoll).queryValue("state"), state);
    // The surrounding spaces and the newline are trimmed, so the exchange sends "the-code".
    server.on(kPoll, HttpResponse::text("  the-code \n"));
    ASSERT_TRUE(waitForSignal(spies.streamReady));

    // Exactly one exchange is made once a code arrives.
    EXPECT_EQ(count(kToken), 1);
    const HttpRequest exchange = lastRequestTo(server, kToken);
    EXPECT_EQ(exchange.method, "GET");
    EXPECT_EQ(exchange.queryValue("app_id"), "ks123456789012345678");
    EXPECT_EQ(exchange.queryValue("app_secret"), "ks-secret");
    EXPECT_EQ(exchange.queryValue("code"), "the-code");
    EXPECT_EQ(exchange.queryValue("grant_type"), "authorization_code");
    EXPECT_EQ(lastRequestTo(server, kUser).queryValue("access_token"), "ks-at");
    EXPECT_EQ(lastRequestTo(server, kPush).queryValue("app_id"), "ks123456789012345678");

    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    EXPECT_EQ(login.token().userName, "Kai");
    EXPECT_EQ(login.token().userId, "oid");
    EXPECT_EQ(login.token().refreshToken, "ks-rt");
    EXPECT_EQ(login.token().expiresAt, clock.wallNow() / 1000 + 3600);
    // The port the address names is kept.
    EXPECT_EQ(login.streamInfo().rtmpUrl, "rtmp://push.test:1936/live");
    EXPECT_EQ(login.streamInfo().streamKey, "abc?x=1");
    EXPECT_TRUE(login.streamInfo().broadcastId.isEmpty());
    // The login writes no log lines of its own, and never the secret.
    expectNoSecretInLog(log, {"ks-secret", "ks-at", "ks-rt"});
}

TEST_F(KuaishouLogin, PollBodies)
{
    struct Case
    {
        HttpResponse reply;
        bool isCode;
    } cases[] = {
        {HttpResponse::text("\r\n not exists \t"), false},
        {HttpResponse::text(""), false},
        {HttpResponse::withStatus(500, "code-from-an-error-page"), false},
        {HttpResponse::text("Not Exists"), true},
    };
    for (const Case &c : cases) {
        server.on(kPoll, c.reply);
        KuaishouOAuth login;
        LoginSpies spies(login);
        const int tokensBefore = count(kToken);
        const int pollsBefore = count(kPoll);
        login.startLogin();
        if (c.isCode) {
            ASSERT_TRUE(waitForSignal(spies.succeeded));
            EXPECT_EQ(lastRequestTo(server, kToken).queryValue("code"), "Not Exists");
        } else {
            // Polling goes on.
            ASSERT_TRUE(QTest::qWaitFor([&] { return count(kPoll) >= pollsBefore + 4; }, 10000));
            EXPECT_EQ(count(kToken), tokensBefore);
            EXPECT_EQ(login.state(), OAuthState::Authorizing);
        }
        login.logout();
    }
}

// Any character of the code reaches the open platform as it is.
TEST_F(KuaishouLogin, ACodeWithQueryCharactersArrivesIntact)
{
    server.on(kPoll, HttpResponse::text("a&b=c#d e+f%41"));
    KuaishouOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.succeeded));
    const HttpRequest exchange = lastRequestTo(server, kToken);
    EXPECT_EQ(exchange.queryValue("code"), "a&b=c#d e+f%41");
    EXPECT_EQ(exchange.queryValue("grant_type"), "authorization_code");
    // Four parameters (app_id, app_secret, code, grant_type) show that the &, =, # and + in the
    // code were encoded rather than splitting off new parameters.
    EXPECT_EQ(exchange.query.size(), 4);
}

TEST_F(KuaishouLogin, TokenExchangeReplies)
{
    struct Case
    {
        HttpResponse reply;
        QString error; // empty: success
    } cases[] = {
        {HttpResponse::json(R"({"error_code":0,"access_token":"x"})"), "Token exchange failed: "},
        {HttpResponse::json(R"({"error":"invalid_grant","error_msg":"code used"})"), "Token exchange failed: code used"},
        {HttpResponse::json(R"({"error":"invalid_grant"})"), "Token exchange failed: invalid_grant"},
        {HttpResponse::text("<html>maintenance</html>"), ""},
    };
    for (const Case &c : cases) {
        server.on(kToken, c.reply);
        server.on(kPoll, HttpResponse::text("code"));
        KuaishouOAuth login;
        LoginSpies spies(login);
        login.startLogin();
        ASSERT_TRUE(QTest::qWaitFor([&] { return spies.succeeded.count() || spies.failed.count(); }, 10000));
        if (c.error.isEmpty()) {
            EXPECT_EQ(login.state(), OAuthState::LoggedIn);
            EXPECT_TRUE(login.token().accessToken.isEmpty());
            EXPECT_NEAR(double(login.token().expiresAt - QDateTime::currentSecsSinceEpoch()), 172800.0, 5.0);
        } else {
            EXPECT_EQ(spies.failed.first().at(0).toString(), c.error);
            EXPECT_EQ(login.state(), OAuthState::Failed);
        }
        login.logout();
    }
}

TEST_F(KuaishouLogin, PushAddressReplies)
{
    struct Case
    {
        HttpResponse reply;
        QString rtmp;
        QString key;
    } cases[] = {
        {HttpResponse::json(R"({"push_url":"","push_urls":["rtmp://a.test/live/k2","rtmp://b.test/x/y"]})"),
         "rtmp://a.test/live", "k2"},
        {HttpResponse::json(R"({"push_url":"rtmp://a.test/only?x=1"})"), "rtmp://a.test", "only?x=1"},
        {HttpResponse::json(R"({"push_url":"rtmp://a.test:1936/KEY"})"), "rtmp://a.test:1936", "KEY"},
        {HttpResponse::json(R"({"push_url":"rtmp://a.test/live/"})"), "rtmp://a.test/live", ""},
        {HttpResponse::json(R"({"push_url":"rtmp://a.test/live/?x=1"})"), "rtmp://a.test/live", "?x=1"},
        {HttpResponse::json(R"({"push_url":"rtmp://a.test/?x=1"})"), "rtmp://a.test", "?x=1"},
        {HttpResponse::json(R"({"push_url":"","push_urls":[]})"), "rtmp://default.test/gifshow", "oid-0"},
        {HttpResponse::json(R"({"error_code":7,"push_url":"rtmp://a.test/live/k"})"), "rtmp://default.test/gifshow", "oid-0"},
        {HttpResponse::withStatus(502), "rtmp://default.test/gifshow", "oid-0"},
    };
    storeKuaishou("rt-0");
    KuaishouOAuth login;
    LoginSpies spies(login);
    ASSERT_EQ(login.state(), OAuthState::LoggedIn);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.body.toStdString());
        server.on(kPush, c.reply);
        const int before = int(spies.streamReady.count());
        login.requestStreamInfo();
        // streamReady accumulates across cases, so each case waits for one more signal than
        // before.
        ASSERT_TRUE(waitForSignal(spies.streamReady, before + 1));
        EXPECT_EQ(login.streamInfo().rtmpUrl, c.rtmp);
        EXPECT_EQ(login.streamInfo().streamKey, c.key);
    }
    EXPECT_EQ(spies.streamFailed.count(), 0);

    login.logout();
    // After logout, the request fails synchronously with "Not authenticated" and no reply is
    // awaited.
    login.requestStreamInfo();
    ASSERT_EQ(spies.streamFailed.count(), 1);
    EXPECT_EQ(spies.streamFailed.first().at(0).toString(), "Not authenticated");
}

TEST_F(KuaishouLogin, RefreshKeepsTheRefreshTokenWhenNoneComes)
{
    storeKuaishou("rt-0");
    FakeClock clock;
    KuaishouOAuth login;
    LoginSpies spies(login);
    // The reply has neither refresh_token nor expires_in. The old refresh token is therefore kept,
    // and the expiry falls back to now plus 172800 seconds.
    server.on(kRefresh, HttpResponse::json(R"({"access_token":"at-1"})"));
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshed));
    const HttpRequest request = lastRequestTo(server, kRefresh);
    EXPECT_EQ(request.queryValue("refresh_token"), "rt-0");
    EXPECT_EQ(request.queryValue("app_secret"), "ks-secret");
    EXPECT_EQ(request.queryValue("grant_type"), "refresh_token");
    EXPECT_EQ(login.token().accessToken, "at-1");
    EXPECT_EQ(login.token().refreshToken, "rt-0");
    EXPECT_EQ(login.token().expiresAt, clock.wallNow() / 1000 + 172800);

    server.on(kRefresh, HttpResponse::json(R"({"error_code":100,"error_msg":"revoked"})"));
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshFailed));
    EXPECT_EQ(spies.refreshFailed.first().at(0).toString(), "revoked");
    // A refused refresh leaves the login TokenExpired rather than logged out.
    EXPECT_EQ(login.state(), OAuthState::TokenExpired);

    storeKuaishou(QString());
    KuaishouOAuth withoutRefresh;
    LoginSpies noRefresh(withoutRefresh);
    // With no stored refresh token, the failure is emitted synchronously without any request.
    withoutRefresh.refreshToken();
    ASSERT_EQ(noRefresh.refreshFailed.count(), 1);
    EXPECT_EQ(noRefresh.refreshFailed.first().at(0).toString(), "No refresh token available");
}

// The login's own timer and the base's time-out both run for a minute;
// the base's coming first gives two failures.
TEST_F(KuaishouLogin, LoginTimers)
{
    // Shortens the polling and the authorization time-out so that both time-outs fire within the
    // default wait.
    LivePlatform::PollLoginBase::setPollTimingForTesting(10, 150);
    LivePlatform::OAuthBase::setAuthTimeoutForTesting(30);
    KuaishouOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.failed, 2));
    EXPECT_EQ(spies.failed.at(0).at(0).toString(), "Authorization timed out. Please try again.");
    EXPECT_EQ(spies.failed.at(1).at(0).toString(), "Login timed out");
    EXPECT_EQ(login.state(), OAuthState::Failed);
}

} // namespace
} // namespace kuaishou_oauth_test
