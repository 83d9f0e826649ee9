/*
 * Checks the manager that holds the nine platform logins. It covers name lookup, relaying each
 * login's signals with the platform's display name, one refresh at a time per name, logout while a
 * refresh is in flight, and the periodic tick that renews tokens nearing their end. All platforms
 * talk to one local server, but only Kuaishou's endpoints are stubbed, with a code on the first
 * poll so that a login runs straight through. Saved logins stored before the manager is built
 * decide which platforms start logged in and how close their tokens are to expiry.
 */
#include "LiveTestSupport.h"

#include "app/code/controller/live/LivePlatformManager.h"

#include <QDateTime>

using namespace tavro::test;
using LivePlatform::LivePlatformManager;
using LivePlatform::OAuthState;

namespace platform_manager_test {
namespace {

const QString kPoll = QStringLiteral("/authuser/api/kuaishou/authorize/getCode");
const QString kToken = QStringLiteral("/oauth2/access_token");
const QString kUser = QStringLiteral("/openapi/user_info");
const QString kPush = QStringLiteral("/openapi/kwaiUser/live/pushUrls");
const QString kRefresh = QStringLiteral("/oauth2/refresh_token");

// The nine real logins against the local server; Kuaishou's requests are
// plain GETs, so it stands for the platforms where one login is driven.
class PlatformManager : public PollLoginTest
{
protected:
    void SetUp() override
    {
        PollLoginTest::SetUp();
        server.on(kPoll, HttpResponse::text("code-1"));
        server.on(kToken, HttpResponse::json(R"({"access_token":"at","refresh_token":"rt","expires_in":3600})"));
        server.on(kUser, HttpResponse::json(R"({"user_info":{"name":"Kai"}})"));
        server.on(kPush, HttpResponse::json(R"({"push_url":"rtmp://push.test/live/key"})"));
        // Refresh answers at once by default; tests override this with a silent or failing reply.
        server.on(kRefresh, HttpResponse::json(R"({"access_token":"at-2"})"));
    }

    void TearDown() override
    {
        // Resets the static tick interval so that a value set by one test does not carry into the
        // next.
        LivePlatformManager::setRefreshIntervalForTesting(std::nullopt);
        PollLoginTest::TearDown();
    }

    int count(const QString &path) const
    {
        int n = 0;
        for (const HttpRequest &request : server.requests())
            n += request.path == path;
        return n;
    }

    // Saves a Kuaishou login whose access token expires expiresIn seconds from now; the manager
    // reads it when it is built.
    static void storeKuaishou(qint64 expiresIn)
    {
        storeLogin("kuaishou", tokenOf("at-0", "rt-0", QDateTime::currentSecsSinceEpoch() + expiresIn, "oid", "Kai"));
    }
};

TEST_F(PlatformManager, FindsLoginsByNameInAnyCase)
{
    LivePlatformManager manager;
    EXPECT_EQ(manager.platformDisplayNames(), QStringList({"YouTube", "Twitch", "Facebook", "Kuaishou", "Douyin",
                                                           "TikTok", "Instagram", "Twitter", "Trovo"}));
    for (const QString &name : manager.platformDisplayNames()) {
        LivePlatform::OAuthBase *login = manager.platformOAuth(name);
        ASSERT_NE(login, nullptr) << name.toStdString();
        EXPECT_EQ(login->platformName(), name);
        EXPECT_EQ(manager.platformOAuth(name.toLower()), login);
        EXPECT_EQ(manager.platformOAuth(name.toUpper()), login);
    }
    // "x" and "X" are aliases for the Twitter login.
    EXPECT_EQ(manager.platformOAuth("x"), manager.platformOAuth("Twitter"));
    EXPECT_EQ(manager.platformOAuth("X"), manager.platformOAuth("Twitter"));
    // Names with no login, including the empty string, give nullptr.
    EXPECT_EQ(manager.platformOAuth("Customized"), nullptr);
    EXPECT_EQ(manager.platformOAuth(""), nullptr);

    // An unknown name does nothing at all.
    QSignalSpy started(&manager, &LivePlatformManager::sigPlatformLoginStarted);
    QSignalSpy loggedOut(&manager, &LivePlatformManager::sigPlatformLoggedOut);
    manager.loginPlatform("Customized");
    manager.logoutPlatform("Customized");
    manager.refreshPlatformToken("Customized");
    manager.requestStream("Customized");
    // A name with no login leads to no signals, no server requests and no browser page.
    EXPECT_EQ(started.count() + loggedOut.count(), 0);
    EXPECT_FALSE(manager.isLoggedIn("Customized"));
    EXPECT_FALSE(manager.needsRelogin("Customized"));
    EXPECT_TRUE(manager.userName("Customized").isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(browser.lastUrl().isEmpty());
}

TEST_F(PlatformManager, RelaysCarryTheDisplayName)
{
    LivePlatformManager manager;
    QStringList order;
    QObject::connect(&manager, &LivePlatformManager::sigPlatformLoginStarted,
                     [&](const QString &p) { order << "started:" + p; });
    QObject::connect(manager.platformOAuth("Kuaishou"), &LivePlatform::OAuthBase::stateChanged,
                     [&] { order << "state"; });
    QSignalSpy loggedIn(&manager, &LivePlatformManager::sigPlatformLoggedIn);
    QSignalSpy streamReady(&manager, &LivePlatformManager::sigStreamReady);
    manager.loginPlatform("kuaishou");
    ASSERT_FALSE(order.isEmpty());
    // The start signal comes before the login's first state change and carries the name as the
    // caller wrote it, whereas the later relays carry the display name.
    EXPECT_EQ(order.first(), "started:kuaishou");
    ASSERT_TRUE(waitForSignal(streamReady));
    // The login is followed by the stream step: the user name and the split push address arrive
    // tagged "Kuaishou".
    EXPECT_EQ(loggedIn.first(), QVariantList({"Kuaishou", "Kai"}));
    EXPECT_EQ(streamReady.first(), QVariantList({"Kuaishou", "rtmp://push.test/live", "key"}));
    EXPECT_TRUE(manager.isLoggedIn("KUAISHOU"));
    EXPECT_EQ(manager.userName("Kuaishou"), "Kai");
    EXPECT_EQ(manager.streamInfo("Kuaishou").streamKey, "key");

    QSignalSpy loggedOut(&manager, &LivePlatformManager::sigPlatformLoggedOut);
    manager.logoutPlatform("Kuaishou");
    // Logout is relayed synchronously and clears the name and stream info the manager reports.
    EXPECT_EQ(loggedOut.first(), QVariantList({"Kuaishou"}));
    EXPECT_TRUE(manager.userName("Kuaishou").isEmpty());
    EXPECT_TRUE(manager.streamInfo("Kuaishou").rtmpUrl.isEmpty());
}

TEST_F(PlatformManager, OneRefreshPerNameAtATime)
{
    storeKuaishou(3600);
    // A reply that never comes keeps the first refresh in flight, so the second call with the same
    // name must be dropped. The short wait gives a stray second request time to show.
    server.on(kRefresh, HttpResponse::silent());
    LivePlatformManager manager;
    manager.refreshPlatformToken("Kuaishou");
    manager.refreshPlatformToken("Kuaishou");
    ASSERT_TRUE(server.waitForRequests(1));
    QTest::qWait(100);
    EXPECT_EQ(count(kRefresh), 1);
    // The key and the display name are two names.
    manager.refreshPlatformToken("kuaishou");
    ASSERT_TRUE(server.waitForRequests(2));
    QTest::qWait(100);
    EXPECT_EQ(count(kRefresh), 2);
}

TEST_F(PlatformManager, LogoutDuringARefresh)
{
    for (const bool refreshSucceeds : {true, false}) {
        SCOPED_TRACE(refreshSucceeds);
        storeKuaishou(3600);
        server.on(kRefresh, refreshSucceeds ? HttpResponse::json(R"({"access_token":"at-2"})")
                                            : HttpResponse::json(R"({"error_code":1,"error_msg":"revoked"})"));
        LivePlatformManager manager;
        auto *login = manager.platformOAuth("Kuaishou");
        QSignalSpy loggedOut(&manager, &LivePlatformManager::sigPlatformLoggedOut);
        QSignalSpy streamFailed(&manager, &LivePlatformManager::sigStreamFailed);
        QSignalSpy refreshed(login, &LivePlatform::OAuthBase::tokenRefreshed);
        QSignalSpy refreshFailed(login, &LivePlatform::OAuthBase::tokenRefreshFailed);
        const int pushes = count(kPush);

        manager.refreshPlatformToken("Kuaishou");
        // Logout happens before any reply to the refresh.
        manager.logoutPlatform("Kuaishou");
        EXPECT_EQ(loggedOut.count(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() || refreshFailed.count(); }, 10000));
        QTest::qWait(50);
        // A late success does not log the login back in, while a late failure is still relayed
        // once as a stream failure carrying the platform's error message. In neither case is a
        // push address fetched or a second logout emitted.
        if (refreshSucceeds) {
            EXPECT_EQ(login->state(), OAuthState::NotLoggedIn);
            EXPECT_TRUE(login->token().accessToken.isEmpty());
            EXPECT_EQ(streamFailed.count(), 0);
        } else {
            ASSERT_EQ(streamFailed.count(), 1);
            EXPECT_EQ(streamFailed.first(), QVariantList({"Kuaishou", "revoked"}));
        }
        EXPECT_EQ(count(kPush), pushes);
        EXPECT_EQ(loggedOut.count(), 1);
    }
}

// The tick renews a token close to its end on every tick while it stays
// close; one found expired at start waits for an explicit refresh. A tick's
// refresh is never answered by the handlers an earlier explicit one left.
TEST_F(PlatformManager, TheTickRenewsTokensCloseToTheirEnd)
{
    storeKuaishou(3600);
    // Douyin's token expired ten seconds ago, so it needs relogin from the start.
    storeLogin("douyin", tokenOf("dy-at", "dy-rt", QDateTime::currentSecsSinceEpoch() - 10, "oid", "Dou"));
    LivePlatformManager::setRefreshIntervalForTesting(20);
    // The renewed token lives 100 seconds, inside the five-minute window, so once renewed it is
    // renewed again on each tick.
    server.on(kRefresh, HttpResponse::json(R"({"access_token":"at-2","expires_in":100})"));
    LivePlatformManager manager;
    EXPECT_TRUE(manager.needsRelogin("Douyin"));
    QTest::qWait(100);
    // Far from its end: left alone.
    EXPECT_EQ(count(kRefresh), 0);

    QSignalSpy streamReady(&manager, &LivePlatformManager::sigStreamReady);
    QSignalSpy streamFailed(&manager, &LivePlatformManager::sigStreamFailed);
    manager.refreshPlatformToken("Kuaishou");
    // The explicit refresh is followed by a stream request, which gives the single streamReady.
    ASSERT_TRUE(waitForSignal(streamReady));
    // Now within five minutes of its end: every tick renews it.
    const int after = count(kRefresh);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(kRefresh) >= after + 3; }, 10000));

    auto *login = manager.platformOAuth("Kuaishou");
    QSignalSpy refreshFailed(login, &LivePlatform::OAuthBase::tokenRefreshFailed);
    server.on(kRefresh, HttpResponse::json(R"({"error_code":1,"error_msg":"revoked"})"));
    // Once the server refuses, the tick's failure reaches tokenRefreshFailed, but no stream
    // failure is relayed and no further stream is requested. The login then needs relogin.
    ASSERT_TRUE(waitForSignal(refreshFailed));
    QTest::qWait(50);
    EXPECT_EQ(streamFailed.count(), 0);
    EXPECT_EQ(streamReady.count(), 1);
    EXPECT_TRUE(manager.needsRelogin("Kuaishou"));
    EXPECT_EQ(lastRequestTo(server, "/oauth/refresh_token/").path, QString());
}

} // namespace
} // namespace platform_manager_test
