/*
 * Drives the singleton AuthManager against a fake RPC service, a fake clock and a fake browser. It
 * covers session restore, password and browser sign-in, scheduled and forced token refresh,
 * sign-out, registration and account deletion, and checks states, signals, stored files and the
 * calls sent. SetUp resets the manager and points the region's host at the fake service before
 * each test. TearDown resets the manager and the region manager again. Most tests arm replies on
 * the fake service first, then trigger the manager, then spin the event loop with qWaitFor until a
 * state or signal count is reached, because answers arrive asynchronously.
 */
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/auth/TokenStorage.h"
#include "app/code/model/account/auth/oauth/LoopbackOAuthHandler.h"

#include "AuthTestSupport.h"
#include "support/FakeBrowser.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro::test;

namespace {

// Seconds in a day (86400), matching the second-based expiry timestamps; clock.advance takes
// milliseconds, so callers multiply by 1000.
constexpr qint64 kDay = 24 * 3600;

AuthManager &manager()
{
    return *AuthManager::getInstance();
}

// Each spy entry is one emission's argument list, so this reads argument `argument` of emission
// `index` and converts it back to AuthState.
AuthState stateOf(const QSignalSpy &spy, int index, int argument = 0)
{
    return spy.at(index).at(argument).value<AuthState>();
}

// Polls the manager's state while processing events for up to 10 s; it returns false on timeout,
// so callers wrap it in ASSERT_TRUE.
bool waitForState(AuthState state)
{
    return QTest::qWaitFor([&] { return manager().state() == state; }, 10000);
}

// Leaves a session on disk for initialize() to find: always a refresh token, and a cached user
// record only when userId is given. Without one, the refresh call carries user id "0", as
// RestoreWithoutACachedUserStaysQuiet expects. ASSERT_TRUE in a void helper only returns from the
// helper, not from the test.
void storeSession(const QString &refreshToken, std::optional<qint32> userId)
{
    TokenStorage storage;
    ASSERT_TRUE(storage.saveRefreshToken(refreshToken));
    if (userId) {
        UserInfo user;
        user.userId = QString::number(*userId);
        user.nickname = "cached";
        user.authMethod = AuthMethod::Phone;
        ASSERT_TRUE(storage.saveUserInfo(user));
    }
}

bool filesPresent()
{
    // True only when both the token file and the user cache exist; a sign-out that keeps either
    // one makes this false.
    return QFile::exists(TokenStorage::tokenFilePath()) && QFile::exists(TokenStorage::userCacheFilePath());
}

// An API host where nothing listens: calls fail before reaching a service.
QString closedHost()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    // Closing before returning frees the port, so later connections to this host are refused
    // rather than answered.
    server.close();
    return host;
}

class AuthManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AuthManager::resetForTests();
        useFakeService(rpc);
    }

    // The session, its refresh timer and the region's host go with the fake
    // service they were aimed at.
    void TearDown() override
    {
        AuthManager::resetForTests();
        RegionManager::resetForTests();
    }

    // Arms exactly one password sign-in reply for user 4711 and requires LoggingIn synchronously,
    // then loginSucceeded within 10 s. An expiresTs of 0 leaves the expiry field out of the reply,
    // and then no refresh is scheduled (wait -1).
    void signIn(qint64 expiresTs, const QString &token = "tok-1")
    {
        rpc.replyOnce("login.loginWithEmailPwd", FakeRpcService::Reply::ok(loginReply({4711, "Nick", token, expiresTs})));
        LoginRequest request;
        request.method = AuthMethod::Email;
        request.email = "user@example.org";
        request.password = "pw";
        QSignalSpy succeeded(&manager(), &AuthManager::loginSucceeded);
        manager().login(request);
        ASSERT_EQ(manager().state(), AuthState::LoggingIn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.count() == 1; }, 10000));
    }

    // The fake clock's wall time moves only on advance(), so refresh deadlines can pass without
    // the test sleeping.
    FakeClock clock;
    FakeRpcService rpc;
    FakeBrowser browser;
};

} // namespace

TEST_F(AuthManagerTest, RestoreWithoutATokenSignsOut)
{
    LogCapture log;
    QSignalSpy states(&manager(), &AuthManager::stateChanged);
    manager().initialize();
    // initialize() settles synchronously here: the state, the single log line and the single
    // stateChanged are all checked before any event is processed.
    EXPECT_EQ(manager().state(), AuthState::LoggedOut);
    EXPECT_EQ(log.count(QtInfoMsg, "[AuthManager] no stored token, state -> LoggedOut"), 1);
    EXPECT_EQ(states.count(), 1);
    // Letting queued events run once shows that no RPC was sent later either.
    QTest::qWait(0);
    EXPECT_TRUE(rpc.calls().isEmpty());
}

TEST_F(AuthManagerTest, RestoreWithACachedUserSignsInAndFetchesTheProfile)
{
    storeSession("rt-stored", 4711);
    // Expiry one hour after the fake clock's current second, so the refresh timer has a
    // predictable 3600 s horizon.
    rpc.reply("user.refreshUserToken", FakeRpcService::Reply::ok(tokenReply("at-2", clock.wallNow() / 1000 + 3600)));
    rpc.reply("user.getUserInfo", FakeRpcService::Reply::ok(loginReply({4711, "Fresh", "", 0})));
    QSignalSpy updated(&manager(), &AuthManager::userInfoUpdated);
    QSignalSpy succeeded(&manager(), &AuthManager::loginSucceeded);

    manager().initialize();
    // The refresh is in flight right after initialize(), before any reply is processed.
    EXPECT_EQ(manager().state(), AuthState::Refreshing);
    ASSERT_TRUE(waitForState(AuthState::LoggedIn));
    ASSERT_EQ(rpc.calls("user.refreshUserToken").size(), 1);
    EXPECT_EQ(rpc.calls("user.refreshUserToken").at(0).userId, "4711");
    // Field 2 of the refresh request carries the stored refresh token.
    EXPECT_EQ(pbString(rpc.calls("user.refreshUserToken").at(0).fields, 2), "rt-stored");
    EXPECT_EQ(succeeded.count(), 1);
    EXPECT_EQ(succeeded.at(0).at(0).value<UserInfo>().nickname, "cached");
    EXPECT_EQ(manager().accessToken(), "at-2");
    EXPECT_EQ(manager().authHeaders().value("Authorization"), "Bearer at-2");
    // 3600 s to expiry minus a 300 s lead gives about 3300 s, expressed in milliseconds with a 5 s
    // tolerance.
    EXPECT_NEAR(manager().refreshWaitForTesting(), 3300 * 1000, 5000);

    // The profile follows and replaces the cached record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.count() == 2; }, 10000));
    EXPECT_EQ(rpc.calls("user.getUserInfo").at(0).userToken, "at-2");
    EXPECT_EQ(manager().currentUser()->nickname, "Fresh");
    EXPECT_EQ(TokenStorage().loadUserInfo()->nickname, "Fresh");
    // The token saved after the refresh is the new one, which replaces the stored refresh token.
    EXPECT_EQ(TokenStorage().loadRefreshToken(), "at-2");
}

TEST_F(AuthManagerTest, RestoreWithoutACachedUserStaysQuiet)
{
    storeSession("rt-stored", std::nullopt);
    rpc.reply("user.refreshUserToken", FakeRpcService::Reply::ok(tokenReply("at-2", clock.wallNow() / 1000 + 3600)));
    QSignalSpy updated(&manager(), &AuthManager::userInfoUpdated);
    QSignalSpy succeeded(&manager(), &AuthManager::loginSucceeded);
    manager().initialize();
    ASSERT_TRUE(waitForState(AuthState::LoggedIn));
    // With no cached user the refresh request goes out with user id "0", and success produces no
    // sign-in or profile signals.
    EXPECT_EQ(rpc.calls("user.refreshUserToken").at(0).userId, "0");
    EXPECT_EQ(manager().currentUserId(), 0);
    QTest::qWait(0);
    EXPECT_EQ(updated.count() + succeeded.count(), 0);
    EXPECT_TRUE(rpc.calls("user.getUserInfo").isEmpty());
}

TEST_F(AuthManagerTest, ARefusedRestoreClearsTheStoredSession)
{
    storeSession("rt-stored", 4711);
    // A service error (code 20003) is a refusal, unlike a transport failure: it ends the session
    // and deletes both files.
    rpc.reply("user.refreshUserToken", FakeRpcService::Reply::error(20003, "token expired"));
    LogCapture log;
    manager().initialize();
    ASSERT_TRUE(waitForState(AuthState::LoggedOut));
    EXPECT_FALSE(QFile::exists(TokenStorage::tokenFilePath()));
    EXPECT_FALSE(QFile::exists(TokenStorage::userCacheFilePath()));
    EXPECT_FALSE(manager().currentUser());
    EXPECT_EQ(log.count(QtWarningMsg, "[AuthManager] session restore failed: \"token expired\""), 1);
}

TEST_F(AuthManagerTest, ARestoreThatNeverReachedTheServiceKeepsTheStoredSession)
{
    storeSession("rt-stored", 4711);
    CloudSettings::setValue(CloudSetting::WanTestHost, closedHost());
    // The region manager is initialized again so the closed host takes effect for the restore's
    // calls.
    RegionManager::getInstance()->initialize();
    manager().initialize();
    ASSERT_TRUE(waitForState(AuthState::LoggedOut));
    EXPECT_FALSE(manager().currentUser());
    // A restore that never reached the service signs out in memory but leaves the stored session
    // for a later attempt.
    EXPECT_TRUE(filesPresent());
    EXPECT_EQ(TokenStorage().loadRefreshToken(), "rt-stored");
}

TEST_F(AuthManagerTest, ASignInPersistsAndSchedulesTheRefresh)
{
    const qint64 now = clock.wallNow() / 1000;
    signIn(0);
    EXPECT_EQ(manager().refreshWaitForTesting(), -1);

    QSignalSpy updated(&manager(), &AuthManager::userInfoUpdated);
    QSignalSpy succeeded(&manager(), &AuthManager::loginSucceeded);
    // Signing in over an existing session: exactly one update and one success are counted for this
    // second sign-in.
    signIn(now + 3600, "tok-1");
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(succeeded.count(), 1);
    EXPECT_EQ(TokenStorage().loadRefreshToken(), "tok-1");
    EXPECT_EQ(TokenStorage().loadUserInfo()->authMethod, AuthMethod::Email);
    EXPECT_EQ(manager().currentUserId(), 4711);
    // 3600 s to expiry minus the 300 s lead is about 3300 s, in milliseconds.
    EXPECT_NEAR(manager().refreshWaitForTesting(), 3300 * 1000, 5000);

    // Sixty days wait in steps no longer than the longest single wait.
    AuthManager::setMaxRefreshWaitForTesting(30);
    signIn(now + 60 * kDay);
    // A coarse timer may be moved up to 5% later than asked.
    EXPECT_LE(manager().refreshWaitForTesting(), 32);
    // Several 30 ms steps pass, yet the fake clock has not moved, so each step re-arms instead of
    // refreshing.
    QTest::qWait(100);
    EXPECT_TRUE(rpc.calls("user.refreshUserToken").isEmpty());
    EXPECT_EQ(manager().state(), AuthState::LoggedIn);
    EXPECT_GE(manager().refreshWaitForTesting(), 0);
    // Jumping sixty days past the expiry makes the next step find the deadline reached and send
    // the refresh.
    clock.advance(60 * kDay * 1000);
    ASSERT_TRUE(rpc.waitForCalls(int(rpc.calls().size()) + 1));
    EXPECT_EQ(rpc.lastCall().method, "user.refreshUserToken");
    ASSERT_TRUE(waitForState(AuthState::LoggedIn));
    AuthManager::setMaxRefreshWaitForTesting(std::nullopt);

    // Within the lead time the refresh goes out at once.
    rpc.reply("user.refreshUserToken", FakeRpcService::Reply::silence());
    const int refreshes = int(rpc.calls("user.refreshUserToken").size());
    // An expiry only 300 s away is already inside the lead, so this sign-in starts a refresh at
    // once.
    signIn(clock.wallNow() / 1000 + 300, "tok-3");
    EXPECT_EQ(manager().state(), AuthState::Refreshing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.calls("user.refreshUserToken").size() == refreshes + 1; }, 10000));
    // The immediate refresh uses the new sign-in's token, not the one from the earlier session.
    EXPECT_EQ(pbString(rpc.lastCall().fields, 2), "tok-3");
}

TEST_F(AuthManagerTest, AFailedRefreshSignsOutBeforeItIsReported)
{
    signIn(clock.wallNow() / 1000 + 3600);
    rpc.reply("user.refreshUserToken", FakeRpcService::Reply::error(20003, "token expired"));
    QStringList order;
    // The manager outlives the test: the connections go with this context.
    QObject context;
    QObject::connect(&manager(), &AuthManager::logoutCompleted, &context, [&] { order << "logout"; });
    QObject::connect(&manager(), &AuthManager::tokenRefreshFailed, &context, [&](const AuthError &error) {
        order << "failed:" + error.message;
    });
    manager().refreshToken();
    EXPECT_EQ(manager().state(), AuthState::Refreshing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 10000));
    // The sign-out is emitted before the failure, so listeners to the failure already see a
    // signed-out manager.
    EXPECT_EQ(order, QStringList({"logout", "failed:token expired"}));
    EXPECT_FALSE(QFile::exists(TokenStorage::tokenFilePath()));
    // Ending the session after a refused refresh also sends the sign-out call to the service.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpc.calls("login.loginOut").size() == 1; }, 10000));

    // A refusal reported now finds no token at all.
    QSignalSpy states(&manager(), &AuthManager::stateChanged);
    QSignalSpy failed(&manager(), &AuthManager::tokenRefreshFailed);
    // A same-thread invoke runs directly, so the spies can be checked without waiting.
    QMetaObject::invokeMethod(&manager(), "onUnauthorizedReceived");
    EXPECT_EQ(states.count(), 0);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<AuthError>().message, "No token available");
    EXPECT_EQ(failed.at(0).at(0).value<AuthError>().code, 0);
}

TEST_F(AuthManagerTest, ARefusalWhileRefreshingIsIgnored)
{
    signIn(clock.wallNow() / 1000 + 3600);
    rpc.reply("user.refreshUserToken", FakeRpcService::Reply::silence());
    // The first refusal starts a refresh; the reply is silent, so it stays pending.
    QMetaObject::invokeMethod(&manager(), "onUnauthorizedReceived");
    EXPECT_EQ(manager().state(), AuthState::Refreshing);
    // A second refusal while Refreshing must not start another refresh call.
    QMetaObject::invokeMethod(&manager(), "onUnauthorizedReceived");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.calls("user.refreshUserToken").size() == 1; }, 10000));
    // The extra 50 ms gives a stray second refresh time to appear before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(rpc.calls("user.refreshUserToken").size(), 1);
}

TEST_F(AuthManagerTest, ARefreshThatNeverReachedTheServiceKeepsTheFiles)
{
    signIn(clock.wallNow() / 1000 + 3600);
    CloudSettings::setValue(CloudSetting::WanTestHost, closedHost());
    RegionManager::getInstance()->initialize();
    QSignalSpy logout(&manager(), &AuthManager::logoutCompleted);
    QSignalSpy failed(&manager(), &AuthManager::tokenRefreshFailed);
    manager().refreshToken();
    // A transport failure still reports both the sign-out and the refresh failure and clears the
    // in-memory session; only the files survive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 10000));
    EXPECT_EQ(logout.count(), 1);
    EXPECT_EQ(manager().state(), AuthState::LoggedOut);
    EXPECT_EQ(manager().accessToken(), QString());
    EXPECT_FALSE(manager().currentUser());
    EXPECT_TRUE(filesPresent());
}

TEST_F(AuthManagerTest, ABrowserSignInSignsInWithItsToken)
{
    manager().startOAuth(AuthMethod::Google);
    EXPECT_EQ(manager().state(), AuthState::LoggingIn);
    rpc.reply("login.loginWithGoogleOrApple", FakeRpcService::Reply::ok(loginReply({5, "G", "tok-g", 0})));
    // The fake browser's last URL holds the nonce, which is embedded in an unsigned JWT that the
    // loopback callback then receives as id_token.
    const QString jwt = FakeBrowser::unsignedJwt(FakeBrowser::nonceOf(browser.lastUrl()));
    ASSERT_TRUE(FakeBrowser::callback(browser.lastUrl(), "id_token=" + jwt.toLatin1()));
    ASSERT_TRUE(waitForState(AuthState::LoggedIn));
    // Field 1 of the browser sign-in request is 1 for this Google flow, and field 2 carries the
    // JWT unchanged.
    EXPECT_EQ(pbInt32(rpc.lastCall().fields, 1), 1);
    EXPECT_EQ(pbString(rpc.lastCall().fields, 2), jwt);
    EXPECT_EQ(manager().currentUser()->authMethod, AuthMethod::Google);
    // The handler's deferred deletion leaves the session alone.
    QTest::qWait(50);
    EXPECT_EQ(manager().state(), AuthState::LoggedIn);
}

TEST_F(AuthManagerTest, BrowserSignInRaces)
{
    // A second start cancels the first: out and back in.
    QSignalSpy states(&manager(), &AuthManager::stateChanged);
    manager().startOAuth(AuthMethod::Google);
    const quint16 firstPort = FakeBrowser::portOf(browser.lastUrl());
    manager().startOAuth(AuthMethod::Apple);
    // Three changes: LoggingIn for Google, LoggedOut when the second start cancels it, then
    // LoggingIn for Apple.
    ASSERT_EQ(states.count(), 3);
    EXPECT_EQ(stateOf(states, 1), AuthState::LoggedOut);
    EXPECT_EQ(stateOf(states, 2), AuthState::LoggingIn);
    // The first flow's loopback listener is gone, so a callback to its port fails.
    EXPECT_FALSE(FakeBrowser::callback(firstPort, "code=late"));

    // A password sign-in wins; the late browser success is dropped.
    LogCapture log;
    // The password sign-in completes while the Apple browser flow is still pending.
    signIn(0);
    const QString jwt = FakeBrowser::unsignedJwt(FakeBrowser::nonceOf(browser.lastUrl()));
    // The browser callback itself succeeds, but the manager is already LoggedIn and sends no
    // browser sign-in call.
    ASSERT_TRUE(FakeBrowser::callback(browser.lastUrl(), "id_token=" + jwt.toLatin1()));
    QTest::qWait(50);
    EXPECT_EQ(manager().state(), AuthState::LoggedIn);
    EXPECT_TRUE(rpc.calls("login.loginWithGoogleOrApple").isEmpty());
    EXPECT_EQ(log.count(QtInfoMsg, "[AuthManager] OAuth succeeded but state is 3"), 1);

    // Method 1 is no browser sign-in.
    const int changes = int(states.count());
    manager().startOAuth(AuthMethod::Email);
    EXPECT_EQ(log.count(QtWarningMsg, "[AuthManager] unsupported OAuth method: 1"), 1);
    EXPECT_EQ(states.count(), changes);
}

TEST_F(AuthManagerTest, BrowserSignInFailuresAreShown)
{
    const struct
    {
        const char *name;
        std::optional<int> timeoutMs;
        std::optional<QHostAddress> listenAddress;
        const char *message;
    } cases[] = {
        {"listener", std::nullopt, QHostAddress("192.0.2.1"), "Failed to start local OAuth callback server"},
        {"time-out", 50, std::nullopt, "Authorization timed out. Please try again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackOAuthHandler::setTimeoutForTesting(c.timeoutMs);
        LoopbackOAuthHandler::setListenAddressForTesting(c.listenAddress);
        QSignalSpy failed(&manager(), &AuthManager::loginFailed);
        manager().startOAuth(AuthMethod::Apple);
        // Each failure ends in LoggedOut with loginFailed carrying code 0 and the case's message.
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 10000));
        EXPECT_EQ(manager().state(), AuthState::LoggedOut);
        EXPECT_EQ(failed.at(0).at(0).value<AuthError>().code, 0);
        EXPECT_EQ(failed.at(0).at(0).value<AuthError>().message, c.message);
    }
    // The overrides are static, so they are cleared here to keep later tests on the defaults.
    LoopbackOAuthHandler::setTimeoutForTesting(std::nullopt);
    LoopbackOAuthHandler::setListenAddressForTesting(std::nullopt);

    // Closing the dialog cancels quietly.
    QSignalSpy failed(&manager(), &AuthManager::loginFailed);
    manager().startOAuth(AuthMethod::Google);
    // Cancelling returns to LoggedOut synchronously.
    manager().cancelOAuth();
    EXPECT_EQ(manager().state(), AuthState::LoggedOut);
    QTest::qWait(0);
    // Even after queued events run, cancelling emits no loginFailed.
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(AuthManagerTest, LogoutRegistrationAndDeletion)
{
    // Without a token nothing is sent, yet the session is cleared.
    QSignalSpy loggedOut(&manager(), &AuthManager::logoutCompleted);
    manager().logout();
    // Without a token, logoutCompleted is emitted synchronously, before any event is processed.
    EXPECT_EQ(loggedOut.count(), 1);
    EXPECT_EQ(manager().state(), AuthState::LoggedOut);

    QSignalSpy deleteFailed(&manager(), &AuthManager::accountDeleteFailed);
    manager().deleteAccount();
    ASSERT_EQ(deleteFailed.count(), 1);
    // Deleting without a session fails synchronously with code -1.
    EXPECT_EQ(deleteFailed.at(0).at(0).value<AuthError>().code, -1);

    QSignalSpy registered(&manager(), &AuthManager::registerSucceeded);
    RegisterRequest request;
    request.method = AuthMethod::Email;
    manager().registerAccount(request);
    EXPECT_EQ(manager().state(), AuthState::LoggingIn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return registered.count() == 1; }, 10000));
    // Registration passes through LoggingIn but returns to LoggedOut; it does not sign the user
    // in.
    EXPECT_EQ(manager().state(), AuthState::LoggedOut);
    EXPECT_EQ(registered.at(0).at(0).value<UserInfo>().region, 1);

    signIn(0, "tok-9");
    manager().logout();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rpc.calls("login.loginOut").isEmpty(); }, 10000));
    // The sign-out call carries the session's token, is sent once, and the token file and access
    // token are gone afterwards.
    EXPECT_EQ(rpc.calls("login.loginOut").at(0).userToken, "tok-9");
    EXPECT_EQ(rpc.calls("login.loginOut").size(), 1);
    EXPECT_FALSE(QFile::exists(TokenStorage::tokenFilePath()));
    EXPECT_EQ(manager().accessToken(), QString());
}

// An answer to a call made before the sign-out finds the session ended: it
// neither signs the user back in nor writes the user's data again.
TEST_F(AuthManagerTest, AnAnswerArrivingAfterSignOutIsDropped)
{
    // Each case names the RPC method to delay, the reply to give late and the AuthManager member
    // that sends the call.
    struct Case
    {
        const char *method;
        QByteArray reply;
        void (AuthManager::*call)();
    };
    const Case cases[] = {
        {"user.refreshUserToken", tokenReply("tok-new", clock.wallNow() / 1000 + 7200), &AuthManager::refreshToken},
        {"user.getUserInfo", loginReply({4711, "Late", "", 0}), &AuthManager::fetchUserProfile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        signIn(clock.wallNow() / 1000 + 3600);
        FakeRpcService::Reply late = FakeRpcService::Reply::ok(c.reply);
        // The 200 ms delay makes the answer arrive after the sign-out below.
        late.delayMs = 200;
        rpc.replyOnce(c.method, late);
        const int before = int(rpc.calls(c.method).size());
        LogCapture log;
        QSignalSpy refreshed(&manager(), &AuthManager::tokenRefreshed);
        QSignalSpy userUpdated(&manager(), &AuthManager::userInfoUpdated);
        (manager().*c.call)();
        // Waiting until the fake service has recorded the call means the request is in flight
        // before logout() runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.calls(c.method).size() == before + 1; }, 10000));
        manager().logout();
        // The late answer and the sign-out's own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QtDebugMsg, "[RpcClient] response:") == 2; }, 10000));
        // Delivers any handling queued behind the late answer before the session is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(manager().state(), AuthState::LoggedOut);
        EXPECT_EQ(manager().accessToken(), QString());
        EXPECT_FALSE(manager().currentUser());
        EXPECT_EQ(refreshed.count(), 0);
        EXPECT_EQ(userUpdated.count(), 0);
        EXPECT_FALSE(QFile::exists(TokenStorage::tokenFilePath()));
        EXPECT_FALSE(QFile::exists(TokenStorage::userCacheFilePath()));
    }
}
