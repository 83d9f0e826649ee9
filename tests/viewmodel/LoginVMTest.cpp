/*
 * Tests LoginVM against a fake RPC service: a test installs the fake with useFakeService, builds a
 * LoginVM, triggers a request, then waits with QTest::qWaitFor for the asynchronous reply. Checks
 * then cover the fields of the recorded call, the view model's signals counted by QSignalSpy, and
 * the analytics events returned by takeEvents. Most tests loop over row tables, and SCOPED_TRACE
 * names the row that failed. Countdown tests step the named timer with tick instead of waiting
 * real seconds.
 */
#include "app/code/view_model/account/LoginVM.h"

#include "app/code/analytics/AnalyticsManager.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/auth/TokenStorage.h"
#include "app/code/model/account/region/RegionManager.h"

#include "CountdownTimer.h"
#include "AccountVMSupport.h"
#include "cloud/AuthTestSupport.h"
#include "support/FakeBrowser.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace tavro::test;

namespace {

class LoginVMTest : public ::testing::Test
{
protected:
    // Takes whatever events are already queued before the test body runs, so the event counts
    // below see only this test's events.
    void SetUp() override { takeEvents(); }

    // gtest builds a new fixture for each test, so calls and queued replies never carry over
    // between tests; within one test they accumulate across rows.
    FakeRpcService rpc;
};

} // namespace

// Each login records its attempt before the account manager is asked, and
// the views stay busy exactly while it runs.
TEST_F(LoginVMTest, EachLoginRecordsItsAttemptAndSendsItsRequest)
{
    useFakeService(rpc);
    LoginVM vm;
    const struct
    {
        const char *analyticsMethod;
        std::function<void()> login;
        QString rpcMethod;
        QString identifier;
        QString secret;
        // Picks both the queued reply (a login reply or error 20001) and the expected end state: 3
        // on success, 1 on failure.
        bool succeeds;
    } rows[] = {
        {"email_pwd", [&] { vm.loginWithEmail("a@example.org", "pw1"); }, "login.loginWithEmailPwd", "a@example.org",
         "pw1", true},
        {"email_code", [&] { vm.loginWithEmailCode("b@example.org", "111111"); }, "login.loginWithVerifyCode",
         "b@example.org", "111111", false},
        {"phone_pwd", [&] { vm.loginWithPhone("+4917000", "pw2"); }, "login.loginWithPhonePwd", "+4917000", "pw2",
         false},
        {"phone_code", [&] { vm.loginWithPhoneCode("+4917001", "222222"); }, "login.loginWithVerifyCodeByPhone",
         "+4917001", "222222", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.analyticsMethod);
        rpc.replyOnce(row.rpcMethod, row.succeeds ? FakeRpcService::Reply::ok(loginReply({7, "N", "tok", 0}))
                                                  : FakeRpcService::Reply::error(20001, "wrong"));
        // Filled only at the moment the manager enters LoggingIn, so exactly one login_attempt
        // here proves the event was recorded before the request went out.
        QList<AnalyticsEvent> recordedBeforeSignIn;
        // Owning the connection through this object drops it at the end of each row, so a later
        // row's state change never writes into a destroyed list.
        QObject context;
        QObject::connect(&auth(), &AuthManager::stateChanged, &context, [&](AuthState state) {
            if (state == AuthState::LoggingIn)
                recordedBeforeSignIn = takeEvents();
        });
        QSignalSpy loading(&vm, &LoginVM::isLoadingChanged);
        QSignalSpy completed(&vm, &LoginVM::loginCompleted);
        // calls() keeps every earlier row's calls, so the wait below targets one more than this
        // count.
        const qsizetype callsBefore = rpc.calls().size();

        row.login();
        // The state and busy flag change synchronously, before the fake replies.
        EXPECT_EQ(vm.authState(), 2);
        EXPECT_TRUE(vm.isLoading());
        ASSERT_TRUE(rpc.waitForCalls(int(callsBefore) + 1));
        const int finalState = row.succeeds ? 3 : 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return vm.authState() == finalState; }, 10000));

        ASSERT_EQ(recordedBeforeSignIn.size(), 1);
        EXPECT_EQ(recordedBeforeSignIn[0].event, "login_attempt");
        EXPECT_EQ(recordedBeforeSignIn[0].properties.value("method").toString(), row.analyticsMethod);
        const FakeRpcService::Call call = rpc.lastCall();
        EXPECT_EQ(call.method, row.rpcMethod);
        EXPECT_EQ(pbString(call.fields, 1), row.identifier);
        EXPECT_EQ(pbString(call.fields, 2), row.secret);
        // One rise and one fall of the busy flag, whether the login succeeded or failed.
        EXPECT_EQ(loading.count(), 2);
        EXPECT_FALSE(vm.isLoading());
        EXPECT_EQ(completed.count(), row.succeeds ? 1 : 0);
    }
}

TEST_F(LoginVMTest, CodeRequestsAskForALoginCode)
{
    useFakeService(rpc);
    LoginVM vm;
    const struct
    {
        const char *name;
        std::function<void()> request;
        QString rpcMethod;
        QString identifier;
        // Purpose 2 for a login code, 3 for a reset code; the boolean of sendCodeForReset picks
        // the phone or e-mail method.
        int purpose;
    } rows[] = {
        {"phone", [&] { vm.sendSmsCode("+4917000"); }, "login.sendVerifyCodeByPhone", "+4917000", 2},
        {"e-mail", [&] { vm.sendEmailCode("a@example.org"); }, "login.sendVerifyCode", "a@example.org", 2},
        {"reset by phone", [&] { vm.sendCodeForReset("+4917001", true); }, "login.sendVerifyCodeByPhone", "+4917001",
         3},
        {"reset by e-mail", [&] { vm.sendCodeForReset("b@example.org", false); }, "login.sendVerifyCode",
         "b@example.org", 3},
    };
    // Counts the total calls so far, since each row adds exactly one.
    int calls = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.request();
        ASSERT_TRUE(rpc.waitForCalls(++calls));
        const FakeRpcService::Call call = rpc.lastCall();
        EXPECT_EQ(call.method, row.rpcMethod);
        EXPECT_EQ(pbString(call.fields, 1), row.identifier);
        EXPECT_EQ(pbInt32(call.fields, 2), row.purpose);
    }
}

TEST_F(LoginVMTest, TheRegionChoosesThePageTheMethodsAndTheFirstMethod)
{
    const struct
    {
        const char *name;
        // Rows run in order against a singleton, so this row is only valid first, before any
        // switchRegion.
        std::optional<RegionType> region; // none: the region manager never started
        int startMethod;
        QString page;
        QList<int> methods;
    } rows[] = {
        {"no provider", std::nullopt, 0, "qrc:/qml/View/Account/LoginDlgGlobal.qml", {}},
        {"domestic", RegionType::Domestic, 0, "qrc:/qml/View/Account/LoginDlgCn.qml", {0}},
        {"global", RegionType::Global, 1, "qrc:/qml/View/Account/LoginDlgGlobal.qml", {1, 3}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.region)
            RegionManager::getInstance()->switchRegion(*row.region);
        LoginVM vm;
        EXPECT_EQ(vm.currentAuthMethod(), row.startMethod);
        EXPECT_EQ(vm.loginPageUrl(), row.page);
        EXPECT_EQ(vm.supportedMethods(), row.methods);

        QSignalSpy switched(&vm, &LoginVM::currentAuthMethodChanged);
        // Switching to the current method emits nothing; switching to 4 emits once, even where 4
        // is not in supportedMethods.
        vm.switchAuthMethod(row.startMethod);
        EXPECT_EQ(switched.count(), 0);
        vm.switchAuthMethod(4);
        ASSERT_EQ(switched.count(), 1);
        EXPECT_EQ(switched.at(0).at(0).toInt(), 4);
    }
}

// The registration dialog's code requests share the manager's signals: a
// code sent for registration also starts the login countdown.
TEST_F(LoginVMTest, ASentCodeCountsDownFromFiftyNineWhicheverDialogAskedForIt)
{
    useFakeService(rpc);
    LoginVM vm;
    const CountdownTimer timer(vm, "smsCountdownTimer");
    EXPECT_EQ(timer.interval(), 1000);
    QSignalSpy countdown(&vm, &LoginVM::smsCountdownChanged);

    // Asked on the manager directly with purpose 1, not through the view model.
    auth().sendSmsCode("+4917000", 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.smsCountdown() == 59; }, 10000));
    EXPECT_TRUE(timer.isActive());
    QList<AnalyticsEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].event, "sms_code_sent");
    EXPECT_TRUE(events[0].properties.isEmpty());

    // Confirmed again at 30: back to 59, then one step per tick.
    timer.tick(29);
    EXPECT_EQ(vm.smsCountdown(), 30);
    vm.sendEmailCode("a@example.org");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.smsCountdown() == 59; }, 10000));
    EXPECT_EQ(takeEvents().size(), 1) << "an e-mail code is recorded as well";
    timer.tick();
    EXPECT_EQ(vm.smsCountdown(), 58);

    // From 58, fifty-seven ticks reach 1; the next reaches 0 and stops the timer.
    timer.tick(57);
    EXPECT_EQ(vm.smsCountdown(), 1);
    EXPECT_TRUE(timer.isActive());
    timer.tick();
    EXPECT_EQ(vm.smsCountdown(), 0);
    EXPECT_FALSE(timer.isActive());

    // The spy sees every value: 59 to 30 is thirty changes, then the restart at 59 down to 0 adds
    // sixty more.
    QList<int> expected;
    for (int value = 59; value >= 30; --value)
        expected << value;
    for (int value = 59; value >= 0; --value)
        expected << value;
    EXPECT_EQ(intArguments(countdown), expected);

    // A failed request starts nothing.
    rpc.replyOnce("login.sendVerifyCodeByPhone", FakeRpcService::Reply::error(20002, "too often"));
    QSignalSpy failed(&auth(), &AuthManager::smsCodeFailed);
    vm.sendSmsCode("+4917000");
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 10000));
    EXPECT_EQ(vm.smsCountdown(), 0);
    EXPECT_FALSE(timer.isActive());
    EXPECT_TRUE(takeEvents().isEmpty());
}

TEST_F(LoginVMTest, APasswordResetCountsDownAndReportsItsEnd)
{
    useFakeService(rpc);
    LoginVM vm;
    const CountdownTimer timer(vm, "resetCountdownTimer");
    QSignalSpy resetCountdown(&vm, &LoginVM::resetSmsCountdownChanged);
    vm.sendCodeForReset("+4917000", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.resetSmsCountdown() == 59; }, 10000));
    EXPECT_TRUE(timer.isActive());
    // A reset code runs its own timer and records no analytics event.
    EXPECT_EQ(vm.smsCountdown(), 0) << "the login countdown is another";
    EXPECT_TRUE(takeEvents().isEmpty());
    // Fifty-nine ticks take 59 to 0, so the spy counts sixty values including the first 59.
    timer.tick(59);
    EXPECT_EQ(vm.resetSmsCountdown(), 0);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(resetCountdown.count(), 60);

    const struct
    {
        const char *name;
        FakeRpcService::Reply reply;
        int completions;
    } rows[] = {
        {"succeeds", FakeRpcService::Reply::ok(), 1},
        {"fails", FakeRpcService::Reply::error(20226, "code invalid"), 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        rpc.replyOnce("login.resetPwd", row.reply);
        QSignalSpy loading(&vm, &LoginVM::isResetLoadingChanged);
        QSignalSpy completed(&vm, &LoginVM::resetPasswordCompleted);
        // Fields 2, 3 and 4 carry the identifier, new password and code; field 1 is not checked.
        vm.resetForgotPassword(false, "a@example.org", "n3w", "123456");
        EXPECT_TRUE(vm.isResetLoading());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isResetLoading(); }, 10000));
        // The busy flag rises and falls on both success and failure; only success emits the
        // completion.
        EXPECT_EQ(loading.count(), 2);
        EXPECT_EQ(completed.count(), row.completions);
        const FakeRpcService::Call call = rpc.lastCall();
        EXPECT_EQ(call.method, "login.resetPwd");
        EXPECT_EQ(pbString(call.fields, 2), "a@example.org");
        EXPECT_EQ(pbString(call.fields, 3), "n3w");
        EXPECT_EQ(pbString(call.fields, 4), "123456");
    }
    EXPECT_EQ(vm.authState(), 0) << "a reset signs nobody in";
}

TEST_F(LoginVMTest, ARestoredSessionCompletesTheLogin)
{
    useFakeService(rpc);
    TokenStorage storage;
    // A stored refresh token and cached user let initialize restore the session without a sign-in
    // call.
    ASSERT_TRUE(storage.saveRefreshToken("refresh-1"));
    UserInfo cached;
    cached.userId = "4711";
    ASSERT_TRUE(storage.saveUserInfo(cached));
    // reply rather than replyOnce answers every call of this method, however many the restore
    // makes.
    rpc.reply("user.refreshUserToken", FakeRpcService::Reply::ok(tokenReply("tok-2", 0)));
    rpc.reply("user.getUserInfo", FakeRpcService::Reply::ok(loginReply({4711, "Nick", "", 0})));

    LoginVM vm;
    QSignalSpy states(&vm, &LoginVM::authStateChanged);
    QSignalSpy completed(&vm, &LoginVM::loginCompleted);
    auth().initialize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }, 10000));
    // The restore moves the state through 4 to 3 and emits loginCompleted without ever raising the
    // busy flag.
    EXPECT_EQ(intArguments(states), (QList<int>{4, 3}));
    EXPECT_FALSE(vm.isLoading()) << "restoring is no sign-in the user waits for";
}

// Closing the login dialog cancels a browser sign-in, which ends the busy
// state; other methods never start one.
TEST_F(LoginVMTest, ACancelledBrowserSignInEndsTheBusyState)
{
    useFakeService(rpc);
    FakeBrowser browser;
    LoginVM vm;
    QSignalSpy states(&vm, &LoginVM::authStateChanged);
    QSignalSpy loading(&vm, &LoginVM::isLoadingChanged);
    QSignalSpy completed(&vm, &LoginVM::loginCompleted);

    vm.startOAuthLogin(3);
    EXPECT_EQ(vm.authState(), 2);
    EXPECT_TRUE(vm.isLoading());
    // Method 3 opens exactly one browser URL.
    EXPECT_EQ(browser.urls().size(), 1);
    vm.cancelOAuthLogin();
    EXPECT_EQ(vm.authState(), 1);
    EXPECT_FALSE(vm.isLoading());

    LogCapture log;
    // The log capture starts here, so only warnings from these three calls are counted; the second
    // cancel changes nothing.
    vm.cancelOAuthLogin();
    vm.startOAuthLogin(1);
    // 259 is rejected by the view model itself rather than reduced to its low byte, which would
    // give the valid method 3.
    vm.startOAuthLogin(256 + 3);
    // Lets any queued signals arrive before the counts are checked.
    QTest::qWait(0);
    // Only the first start and cancel changed state; the rejected starts emitted nothing and
    // opened no URL.
    EXPECT_EQ(intArguments(states), (QList<int>{2, 1}));
    EXPECT_EQ(loading.count(), 2);
    EXPECT_EQ(completed.count(), 0);
    EXPECT_EQ(browser.urls().size(), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[AuthManager] unsupported OAuth method: 1"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[LoginVM] unsupported OAuth method: 259"), 1);
}
