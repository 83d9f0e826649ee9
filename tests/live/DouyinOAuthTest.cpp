/*
 * Tests the Douyin login end to end against a local fake server and a fake browser. startLogin
 * opens the authorization page, then the login polls the poll path under a random state until a
 * code arrives. It posts the code to the token path, fetches the nickname and the push address,
 * and saves the login so a new object starts logged in. The DouyinLogin fixture gives the poll,
 * token, user and pusher paths default replies and sets short timers through static test hooks.
 * Tests change replies with server.on before or during a login, then check the recorded requests,
 * the signals caught by LoginSpies and the captured log.
 */
#include "LiveTestSupport.h"

#include "app/code/controller/live/DouyinOAuth.h"
#include "frameworks/qt/tool/WallClock.h"

#include "support/FakeBrowser.h"
#include "support/FakeClock.h"

#include <QRegularExpression>
#include <QUrlQuery>

using namespace tavro::test;
using LivePlatform::DouyinOAuth;
using LivePlatform::OAuthState;
using LivePlatform::PollLoginBase;

namespace douyin_oauth_test {
namespace {

// Paths the fake server answers and the tests count requests against; only kPoll is registered
// without an HTTP method, the others for POST.
const QString kPoll = QStringLiteral("/authuser/api/douyin/authorize/poll/");
const QString kToken = QStringLiteral("/authuser/api/douyin/token/");
const QString kUser = QStringLiteral("/oauth/userinfo/");
const QString kPusher = QStringLiteral("/livestream/pusher/");
const QString kRefresh = QStringLiteral("/oauth/refresh_token/");

// A pending reply keeps the login polling; kCode hands over the authorization code code-1.
const QByteArray kPending = R"({"status":"pending"})";
const QByteArray kCode = R"({"code":"code-1"})";
// A full exchange reply: expires_in 7200 gives expiresAt = now + 7200 seconds, and open_id becomes
// the token's userId.
const QByteArray kTokenReply =
    R"({"message":"success","data":{"access_token":"at-1","refresh_token":"rt-1","expires_in":7200,"open_id":"oid-1"}})";

class DouyinLogin : public PollLoginTest
{
protected:
    // Sets the client key that must appear in the page URL and the refresh form. Every test then
    // starts with a pending poll, successful token, user and pusher replies, a 10 ms poll and
    // one-minute login and authorization timers.
    void SetUp() override
    {
        PollLoginTest::SetUp();
        CloudSettings::setValue(CloudSetting::DouyinClientKey, QStringLiteral("dy-key"));
        server.on(kPoll, HttpResponse::json(kPending));
        server.on("POST", kToken, HttpResponse::json(kTokenReply));
        server.on("POST", kUser, HttpResponse::json(R"({"message":"success","data":{"nickname":"Dou"}})"));
        server.on("POST", kPusher,
                  HttpResponse::json(R"({"message":"success","data":{"rtmp_push_url":"rtmp://push.example/live/key-1?t=9"}})"));
        timing(10, 60000, 60000);
    }

    // Both setters are static, so they act on every login created after the call, including later
    // ones in the same test.
    static void timing(int pollMs, int loginMs, int authMs)
    {
        PollLoginBase::setPollTimingForTesting(pollMs, loginMs);
        LivePlatform::OAuthBase::setAuthTimeoutForTesting(authMs);
    }

    // Counts recorded requests whose path matches exactly, whatever the method or query; the bool
    // adds 0 or 1 to n.
    int count(const QString &path) const
    {
        int n = 0;
        for (const HttpRequest &request : server.requests())
            n += request.path == path;
        return n;
    }

    // The state query item of the page the fake browser last opened; every poll of that login must
    // carry the same value.
    QString stateOfPage() const { return QUrlQuery(browser.lastUrl()).queryItemValue("state"); }

    // Logged in as an earlier run left it.
    void storeDouyin(const QString &refresh)
    {
        // Stores a token valid one hour past the wall clock, with user Old and open_id oid-0. A
        // new DouyinOAuth then starts LoggedIn without polling.
        storeLogin("douyin", tokenOf("at-0", refresh, vx::wallclock::nowSecs() + 3600, "oid-0", "Old"));
    }
};

// The happy path: the page's query, polls under the page's state, then exchange, user info and
// push address, checked through the requests, the token, the stream info and the log.
TEST_F(DouyinLogin, CodeTokenUserAndPushAddress)
{
    LogCapture log;
    FakeClock clock;
    DouyinOAuth login;
    LoginSpies spies(login);
    login.startLogin();

    const QUrl page = browser.lastUrl();
    EXPECT_EQ(page.path(), "/platform/oauth/connect/");
    const QUrlQuery query(page);
    QStringList keys;
    for (const auto &item : query.queryItems())
        keys << item.first;
    // The order of the query items is checked, not only their presence.
    EXPECT_EQ(keys, QStringList({"client_key", "redirect_uri", "scope", "state", "response_type"}));
    EXPECT_EQ(query.queryItemValue("client_key"), "dy-key");
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded),
              server.url("/authuser/api/douyin/authorize/callback/"));
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), "user_info,livestream");
    // The state must have the lowercase 8-4-4-4-12 hex layout of a UUID string.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(stateOfPage())
                    .hasMatch());

    // Only polls have gone out at this point, so two recorded requests mean two pending polls were
    // answered before the code is offered.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(last(kPoll).queryValue("state"), stateOfPage());
    // The next poll tick receives code-1. streamReady is the last signal of the chain, so waiting
    // for it covers exchange, user and pusher.
    server.on(kPoll, HttpResponse::json(kCode));
    ASSERT_TRUE(waitForSignal(spies.streamReady));

    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    const auto token = login.token();
    EXPECT_EQ(token.accessToken, "at-1");
    EXPECT_EQ(token.refreshToken, "rt-1");
    EXPECT_EQ(token.userId, "oid-1");
    EXPECT_EQ(token.userName, "Dou");
    // wallNow is divided by 1000 to get seconds. For example, 1,000,000 ms gives expiresAt 1,000 +
    // 7,200 = 8,200.
    EXPECT_EQ(token.expiresAt, clock.wallNow() / 1000 + 7200);
    EXPECT_EQ(login.streamInfo().rtmpUrl, "rtmp://push.example/live");
    EXPECT_EQ(login.streamInfo().streamKey, "key-1?t=9");
    EXPECT_TRUE(login.streamInfo().broadcastId.isEmpty());

    // Exactly one exchange: polls that go on after the code must not post it again.
    EXPECT_EQ(count(kToken), 1);
    EXPECT_EQ(last(kToken).formValue("code"), "code-1");
    // The exchange repeats the redirect_uri the page was opened with.
    EXPECT_EQ(last(kToken).formValue("redirect_uri"), server.url("/authuser/api/douyin/authorize/callback/"));
    // The user and pusher requests both send the exchanged access token and open_id as form
    // fields.
    for (const QString &path : {kUser, kPusher}) {
        EXPECT_EQ(last(path).formValue("access_token"), "at-1") << path.toStdString();
        EXPECT_EQ(last(path).formValue("open_id"), "oid-1") << path.toStdString();
    }
    EXPECT_EQ(log.count(QtInfoMsg, "[DouyinOAuth] Authorization code received"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[DouyinOAuth] Token exchange successful, open_id: oid-1"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[DouyinOAuth] User info fetched, nickname: Dou"), 1);
    // The logged push address stops after the host's slash, so the path with the key stays out of
    // the message.
    EXPECT_EQ(log.count(QtInfoMsg, "[DouyinOAuth] Stream info ready, rtmpUrl: rtmp://push.example/"), 1);
    // No token, no key and no query parameter of the key may appear in any captured message.
    expectNoSecretInLog(log, {"at-1", "rt-1", "key-1", "t=9"});

    // The next run finds the login.
    DouyinOAuth again;
    // The saved login includes the stream info, not only the token.
    EXPECT_EQ(again.state(), OAuthState::LoggedIn);
    EXPECT_EQ(again.token().userName, "Dou");
    EXPECT_EQ(again.streamInfo().streamKey, "key-1?t=9");
}

TEST_F(DouyinLogin, PollLimitAndLoginTimerEndTheLogin)
{
    {
        // Every tick polls; the 121st gives up.
        timing(2, 600000, 600000);
        DouyinOAuth login;
        LoginSpies spies(login);
        login.startLogin();
        // With a 2 ms poll, the limit of 120 polls is reached about 240 ms in, long before the 600
        // s login timer; the 30 s wait leaves room for a slow machine.
        ASSERT_TRUE(waitForSignal(spies.failed, 1, 30000));
        EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Login timed out");
        EXPECT_EQ(login.state(), OAuthState::Failed);
        ASSERT_TRUE(server.waitForRequests(120));
        // The extra wait lets any poll sent after the failure arrive, so the count shows polling
        // stopped at exactly 120.
        QTest::qWait(100);
        EXPECT_EQ(count(kPoll), 120);
    }
    {
        // Here the poll interval is 600 s, so only the 30 ms login timer can end the login, and it
        // reports the same text as the poll limit.
        timing(600000, 30, 600000);
        DouyinOAuth login;
        LoginSpies spies(login);
        login.startLogin();
        ASSERT_TRUE(waitForSignal(spies.failed));
        EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Login timed out");
        EXPECT_EQ(login.state(), OAuthState::Failed);
    }
}

TEST_F(DouyinLogin, CodeAfterTheAuthorisationTimeoutStillLogsIn)
{
    // A 30 ms authorization timeout fires while polls go on every 10 ms under a one-minute login
    // timer.
    timing(10, 60000, 30);
    DouyinOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.failed));
    // This is the authorization timeout's text, which differs from the poll side's Login timed
    // out.
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Authorization timed out. Please try again.");
    EXPECT_EQ(login.state(), OAuthState::Failed);

    // Polling survives that failure, so a code arriving now still moves the state from Failed to
    // LoggedIn, with no second failure signal.
    server.on(kPoll, HttpResponse::json(kCode));
    ASSERT_TRUE(waitForSignal(spies.succeeded));
    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    EXPECT_EQ(spies.failed.count(), 1);
}

TEST_F(DouyinLogin, WithoutACodeTheLoginTimerReportsAgain)
{
    // The authorization timeout is at 30 ms and the login timer at 300 ms; with no code both fire,
    // in that order.
    timing(10, 300, 30);
    DouyinOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.failed, 2));
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Authorization timed out. Please try again.");
    EXPECT_EQ(spies.failed.value(1).value(0).toString(), "Login timed out");
    ASSERT_EQ(spies.state.count(), 2); // Authorizing, Failed
    // The second failure emits no further state change, since the state is already Failed.
    EXPECT_EQ(spies.state.value(1).value(0).value<OAuthState>(), OAuthState::Failed);
}

TEST_F(DouyinLogin, StartLoginOnlyOutsideAuthorizing)
{
    // All timers are at 600 s, so nothing fires during the first part.
    timing(600000, 600000, 600000);
    DouyinOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    const QString first = stateOfPage();
    // A second start while Authorizing opens no page and changes no state.
    login.startLogin();
    EXPECT_EQ(browser.urls().size(), 1);
    EXPECT_EQ(spies.state.count(), 1);

    // After a failure: a new state, and polling under it again.
    server.on(kPoll, HttpResponse::json(R"({"error":"denied"})"));
    timing(10, 600000, 600000);
    // logout ends the first attempt, so the following startLogin opens a second page; the 10 ms
    // poll brings the denied reply back quickly.
    login.logout();
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.failed));
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "denied");
    server.on(kPoll, HttpResponse::json(kPending));
    // Polls counted before the restart; a higher count later shows that polling resumed.
    const int polls = count(kPoll);
    // From Failed, startLogin is accepted again and opens a third page under a new state.
    login.startLogin();
    EXPECT_EQ(browser.urls().size(), 3);
    const QString second = stateOfPage();
    EXPECT_NE(second, first);
    // Polls sent under the first state may still reach the server after
    // this on a busy machine, as the polls do not wait for each other's
    // answers; one under the new state must follow them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return last(kPoll).queryValue("state") == second; }, 10000));
    EXPECT_GT(count(kPoll), polls);
    EXPECT_EQ(login.state(), OAuthState::Authorizing);
}

TEST_F(DouyinLogin, LogoutStopsPollingAndDropsALateCode)
{
    HttpResponse slowCode = HttpResponse::json(kCode);
    // The code reply is held back 200 ms, so the poll is still in flight when logout runs.
    slowCode.delayMs = 200;
    server.on(kPoll, slowCode);
    DouyinOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(server.waitForRequests(1));
    login.logout();
    QTest::qWait(50); // polls already under way
    const int polls = count(kPoll);
    QTest::qWait(400);
    // No new polls during 400 ms shows the poll timer stopped.
    EXPECT_EQ(count(kPoll), polls);
    // The late code answers a poll sent before the logout and must start no exchange.
    EXPECT_EQ(count(kToken), 0);
    EXPECT_EQ(login.state(), OAuthState::NotLoggedIn);
    EXPECT_EQ(spies.succeeded.count() + spies.failed.count(), 0);
}

TEST_F(DouyinLogin, SeveralRepliesWithTheCodeMakeOneExchange)
{
    HttpResponse slowCode = HttpResponse::json(kCode);
    // Each reply is delayed 100 ms while polls go out every 10 ms, so several replies bring the
    // code back.
    slowCode.delayMs = 100;
    server.on(kPoll, slowCode);
    DouyinOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.streamReady));
    QTest::qWait(200);
    // At least two polls were sent, yet only one exchange and one success followed.
    EXPECT_GE(count(kPoll), 2);
    EXPECT_EQ(count(kToken), 1);
    EXPECT_EQ(spies.succeeded.count(), 1);
}

TEST_F(DouyinLogin, PollReplies)
{
    struct Case
    {
        const char *reply;
        const char *failure; // nullptr: still pending
    };
    // A code that is not a non-empty string, or a reply that is not JSON, counts as pending. An
    // error field fails the login. A code next to an error is still exchanged, and a non-string
    // error fails with empty text.
    const Case cases[] = {
        {R"({"code":12345})", nullptr},
        {R"({"code":""})", nullptr},
        {"not json", nullptr},
        {R"({"code":"c","error":"x"})", ""},
        {R"({"error":"access_denied"})", "access_denied"},
        {R"({"error":{"message":"m"}})", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        server.on(kPoll, HttpResponse::json(c.reply));
        // The token path refuses, so a taken code ends in Token exchange failed rather than a
        // login.
        server.on("POST", kToken, HttpResponse::json(R"({"message":"nope"})"));
        DouyinOAuth login;
        LoginSpies spies(login);
        login.startLogin();
        if (!c.failure) {
            const int seen = count(kPoll);
            // Three more requests and no exchange show the reply was treated as pending.
            ASSERT_TRUE(server.waitForRequests(server.requestCount() + 3));
            EXPECT_GE(count(kPoll), seen + 3);
            EXPECT_EQ(count(kToken), 0);
            EXPECT_EQ(spies.failed.count(), 0);
            // Ends this attempt before the next case starts its own login.
            login.logout();
            continue;
        }
        ASSERT_TRUE(waitForSignal(spies.failed));
        // An empty expected failure plus a code in the reply marks the case where the code was
        // exchanged.
        if (*c.failure == 0 && QByteArray(c.reply).contains("\"code\"")) {
            // The code was taken: the exchange failed, not the poll.
            EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Token exchange failed");
            EXPECT_EQ(last(kToken).formValue("code"), "c");
        } else {
            EXPECT_EQ(spies.failed.value(0).value(0).toString(), c.failure);
        }
        EXPECT_EQ(login.state(), OAuthState::Failed);
    }
}

TEST_F(DouyinLogin, TokenReplyFailures)
{
    struct Case
    {
        HttpResponse reply;
        const char *failure;
    };
    // An error object's message wins even next to success. Capitalised Success with only an access
    // token, and a string error, both give the generic text. A description is reported as is, and
    // HTTP 500 gives a fixed prefix.
    const Case cases[] = {
        {HttpResponse::json(R"({"message":"success","error":{"message":"bad code"},"data":{}})"), "bad code"},
        {HttpResponse::json(R"({"message":"Success","data":{"access_token":"a"}})"), "Token exchange failed"},
        {HttpResponse::json(R"({"message":"fail","error":"boom"})"), "Token exchange failed"},
        {HttpResponse::json(R"({"message":"fail","description":"expired code"})"), "expired code"},
        {HttpResponse::withStatus(500), "Failed to exchange code for token: "},
    };
    server.on(kPoll, HttpResponse::json(kCode));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        server.on("POST", kToken, c.reply);
        DouyinOAuth login;
        LoginSpies spies(login);
        login.startLogin();
        ASSERT_TRUE(waitForSignal(spies.failed));
        // startsWith lets the 500 case carry the transport error text after the prefix.
        EXPECT_TRUE(spies.failed.value(0).value(0).toString().startsWith(c.failure))
            << spies.failed.value(0).value(0).toString().toStdString();
        EXPECT_EQ(login.state(), OAuthState::Failed);
        // A failed exchange leaves no access token on the object.
        EXPECT_TRUE(login.token().accessToken.isEmpty());
    }
}

TEST_F(DouyinLogin, DefaultsAndUserFailure)
{
    FakeClock clock;
    server.on(kPoll, HttpResponse::json(kCode));
    // The reply has no refresh_token and no expires_in.
    server.on("POST", kToken, HttpResponse::json(R"({"message":"success","data":{"access_token":"a","open_id":"o"}})"));
    server.on("POST", kUser, HttpResponse::json(R"({"message":"success","data":{"nickname":""}})"));
    {
        DouyinOAuth login;
        LoginSpies spies(login);
        login.startLogin();
        ASSERT_TRUE(waitForSignal(spies.succeeded));
        // An empty nickname falls back to a fixed default user name.
        EXPECT_EQ(login.token().userName, QStringLiteral("抖音用户"));
        // Without expires_in the lifetime defaults to 1,296,000 s, which is 15 days.
        EXPECT_EQ(login.token().expiresAt, clock.wallNow() / 1000 + 1296000);
        login.logout();
    }
    // A refused user request fails the login but keeps the exchanged token.
    server.on("POST", kUser, HttpResponse::json(R"({"message":"error","description":"no scope"})"));
    DouyinOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.failed));
    // The user failure text is a fixed prefix followed by the reply's description.
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Failed to fetch user info: no scope");
    EXPECT_EQ(login.token().accessToken, "a");
    // A new object reads the saved token, so the token was stored before the user request failed.
    EXPECT_EQ(DouyinOAuth().token().accessToken, "a");
}

TEST_F(DouyinLogin, PusherTexts)
{
    struct Case
    {
        QByteArray reply;
        const char *failure;
    };
    // The description wins over the generic permission text; a success reply without rtmp_push_url
    // has its own text.
    const Case cases[] = {
        {R"({"message":"error","description":"banned"})", "banned"},
        {R"({"message":"error"})", "Failed to get stream info. Please ensure you have live streaming permission."},
        {R"({"message":"success","data":{}})", "No push URL returned from Douyin"},
    };
    // requestStreamInfo needs a login, so a saved one stands in for polling.
    storeDouyin("rt-0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        server.on("POST", kPusher, HttpResponse::json(c.reply));
        DouyinOAuth login;
        LoginSpies spies(login);
        login.requestStreamInfo();
        ASSERT_TRUE(waitForSignal(spies.streamFailed));
        EXPECT_EQ(spies.streamFailed.value(0).value(0).toString(), c.failure);
        // A failed push address leaves the login in place.
        EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    }
    DouyinOAuth login;
    login.logout();
    LoginSpies spies(login);
    login.requestStreamInfo();
    // After logout the request fails at once, before any HTTP call, so the count is checked
    // without waiting.
    ASSERT_EQ(spies.streamFailed.count(), 1);
    EXPECT_EQ(spies.streamFailed.value(0).value(0).toString(), "Not authenticated");
}

TEST_F(DouyinLogin, Refresh)
{
    FakeClock clock;
    storeDouyin("rt-0");
    DouyinOAuth login;
    LoginSpies spies(login);

    // Without a new refresh token the stored one is kept for the next time.
    server.on("POST", kRefresh, HttpResponse::json(R"({"message":"success","data":{"access_token":"at-2"}})"));
    // Posts a form with the client key, the refresh grant type and the saved refresh token.
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshed));
    const HttpRequest form = last(kRefresh);
    EXPECT_EQ(form.formValue("client_key"), "dy-key");
    EXPECT_EQ(form.formValue("grant_type"), "refresh_token");
    EXPECT_EQ(form.formValue("refresh_token"), "rt-0");
    EXPECT_EQ(login.token().accessToken, "at-2");
    EXPECT_EQ(login.token().refreshToken, "rt-0");
    EXPECT_EQ(login.token().userName, "Old");
    // Without expires_in the refreshed token also gets the 15-day default, and the saved user name
    // Old is kept.
    EXPECT_EQ(login.token().expiresAt, clock.wallNow() / 1000 + 1296000);

    server.on("POST", kRefresh, HttpResponse::json(R"({"message":"error","description":"revoked"})"));
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshFailed));
    EXPECT_EQ(spies.refreshFailed.value(0).value(0).toString(), "Token refresh failed: revoked");
    // A refused refresh moves the state to TokenExpired.
    EXPECT_EQ(login.state(), OAuthState::TokenExpired);

    storeDouyin(QString());
    DouyinOAuth noRefresh;
    LoginSpies none(noRefresh);
    // With an empty refresh token, refreshToken fails synchronously, sends no request and leaves
    // the state LoggedIn.
    noRefresh.refreshToken();
    ASSERT_EQ(none.refreshFailed.count(), 1);
    EXPECT_EQ(none.refreshFailed.value(0).value(0).toString(), "No refresh token available");
    EXPECT_EQ(noRefresh.state(), OAuthState::LoggedIn);
}

} // namespace
} // namespace douyin_oauth_test
