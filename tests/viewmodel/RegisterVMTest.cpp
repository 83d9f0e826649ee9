/*
 * Drives the registration view model against a scripted RPC service and checks what it sends,
 * records and announces. Each test builds a RegisterVM, plus a LoginVM where the login page's
 * codes matter. It scripts replies with replyOnce, triggers one action, then waits with
 * QTest::qWaitFor on RPC call counts or signals before checking. Analytics events are drained in
 * SetUp, and the auth manager's state and signals are observed through auth(). The region test
 * switches the RegionManager singleton and compares the page and legal URLs the view model reports
 * with the provider's.
 */
#include "app/code/view_model/account/RegisterVM.h"

#include "app/code/analytics/AnalyticsManager.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/view_model/account/LoginVM.h"

#include "CountdownTimer.h"
#include "AccountVMSupport.h"
#include "cloud/AuthTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace tavro::test;

namespace {

class RegisterVMTest : public ::testing::Test
{
protected:
    // Draining the recorded analytics events here keeps an earlier test's events out of the list
    // that is later compared against a single register_attempt.
    void SetUp() override { takeEvents(); }

    // Records each call with its decoded protobuf fields and can be scripted per method; tests
    // read back calls(), lastCall() and waitForCalls().
    FakeRpcService rpc;
};

} // namespace

// The attempt is recorded while the form is already busy and before the
// manager is asked; the nickname reaches no field of the request, and
// registering signs nobody in.
TEST_F(RegisterVMTest, EachRegistrationRecordsItsAttemptAndSendsItsRequest)
{
    useFakeService(rpc);
    RegisterVM vm;
    // One row per registration path. registerType is the value expected in field 1 of the request.
    // The email row gets an ok reply and the phone row an error, so both the success and the
    // failure endings are checked.
    const struct
    {
        const char *analyticsMethod;
        std::function<void()> registration;
        int registerType;
        QString email;
        QString phone;
        QString password;
        QString code;
        bool succeeds;
    } rows[] = {
        {"email_password", [&] { vm.registerWithEmail("a@example.org", "secret1", "123456", "Nick"); }, 1,
         "a@example.org", "", "secret1", "123456", true},
        {"phone_sms", [&] { vm.registerWithPhone("13912345678", "secret2", "6543", "Nick"); }, 2, "", "13912345678",
         "secret2", "6543", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.analyticsMethod);
        // Scripted inside the loop, before the action, so the reply is in place when this row's
        // request arrives.
        rpc.replyOnce("login.register",
                      row.succeeds ? FakeRpcService::Reply::ok() : FakeRpcService::Reply::error(20005, "taken"));
        QList<AnalyticsEvent> recordedBeforeTheCall;
        bool busyBeforeTheCall = false;
        bool busyAtCompletion = true;
        QObject context;
        // The change to LoggingIn marks the moment the manager is asked, so the events and busy
        // flag captured here show the state just before the RPC. Destroying context at the end of
        // the iteration disconnects both lambdas, so later rows are unaffected.
        QObject::connect(&auth(), &AuthManager::stateChanged, &context, [&](AuthState state) {
            if (state == AuthState::LoggingIn) {
                recordedBeforeTheCall = takeEvents();
                busyBeforeTheCall = vm.isLoading();
            }
        });
        // Reading isLoading inside the completion signal checks the order: loading must already be
        // cleared when registerCompleted is emitted.
        QObject::connect(&vm, &RegisterVM::registerCompleted, &context, [&] { busyAtCompletion = vm.isLoading(); });
        QSignalSpy loading(&vm, &RegisterVM::isLoadingChanged);
        QSignalSpy completed(&vm, &RegisterVM::registerCompleted);
        QSignalSpy succeeded(&auth(), &AuthManager::registerSucceeded);
        QSignalSpy failed(&auth(), &AuthManager::registerFailed);
        // Calls accumulate across rows, so the wait below is for one more than the count before
        // this row.
        const qsizetype callsBefore = rpc.calls().size();

        row.registration();
        EXPECT_TRUE(vm.isLoading());
        ASSERT_TRUE(rpc.waitForCalls(int(callsBefore) + 1));
        // The request can be recorded before the answer is handled; this second wait covers the
        // reply reaching either registerSucceeded or registerFailed, within 10 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.count() + failed.count() == 1; }, 10000));
        EXPECT_EQ(succeeded.count(), row.succeeds ? 1 : 0);

        ASSERT_EQ(recordedBeforeTheCall.size(), 1);
        EXPECT_EQ(recordedBeforeTheCall[0].event, "register_attempt");
        EXPECT_EQ(recordedBeforeTheCall[0].properties.value("method").toString(), row.analyticsMethod);
        EXPECT_TRUE(busyBeforeTheCall);
        const FakeRpcService::Call call = rpc.lastCall();
        EXPECT_EQ(call.method, "login.register");
        // Field layout checked here: 1 type, 2 nickname, 3 email, 4 password, 5 code, 6 phone. For
        // example, the phone row expects 2, empty, empty, secret2, 6543, 13912345678.
        EXPECT_EQ(pbInt32(call.fields, 1), row.registerType);
        EXPECT_EQ(pbString(call.fields, 2), QString()) << "the nickname goes nowhere";
        EXPECT_EQ(pbString(call.fields, 3), row.email);
        EXPECT_EQ(pbString(call.fields, 4), row.password);
        EXPECT_EQ(pbString(call.fields, 5), row.code);
        EXPECT_EQ(pbString(call.fields, 6), row.phone);

        // isLoadingChanged carries the new value, so {1, 0} means exactly one rise and one fall,
        // for the ok reply as well as the error.
        EXPECT_EQ(intArguments(loading), (QList<int>{1, 0}));
        EXPECT_EQ(completed.count(), row.succeeds ? 1 : 0);
        if (row.succeeds) {
            EXPECT_FALSE(busyAtCompletion) << "the form is usable again when the dialog hands over";
        }
        // Even the successful row ends LoggedOut, although LoggingIn was seen during the call.
        EXPECT_EQ(auth().state(), AuthState::LoggedOut);
    }
}

// Both kinds of code ask for a registration code and raise the sending flag
// until the manager answers; a failed request starts no countdown.
TEST_F(RegisterVMTest, CodeRequestsAskForARegistrationCode)
{
    useFakeService(rpc);
    RegisterVM vm;
    // Refused rows script an error reply; rows without a scripted reply are expected to succeed
    // and start the countdown.
    const struct
    {
        const char *name;
        std::function<void()> request;
        QString rpcMethod;
        QString identifier;
        bool succeeds;
    } rows[] = {
        {"phone", [&] { vm.sendSmsCode("13912345678"); }, "login.sendVerifyCodeByPhone", "13912345678", true},
        {"e-mail", [&] { vm.sendEmailCode("a@example.org"); }, "login.sendVerifyCode", "a@example.org", true},
        {"phone refused", [&] { vm.sendSmsCode("13912345679"); }, "login.sendVerifyCodeByPhone", "13912345679",
         false},
        {"e-mail refused", [&] { vm.sendEmailCode("b@example.org"); }, "login.sendVerifyCode", "b@example.org",
         false},
    };
    // Running total of RPC calls; each row adds exactly one, so ++calls is the count to wait for.
    int calls = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Resets the countdown so that a success in the previous row cannot leave 59 behind for a
        // refused row, which expects 0.
        vm.setSmsCountdown(0);
        if (!row.succeeds)
            rpc.replyOnce(row.rpcMethod, FakeRpcService::Reply::error(20002, "too often"));
        QSignalSpy sending(&vm, &RegisterVM::isSmsCodeSendingChanged);

        row.request();
        EXPECT_TRUE(vm.isSmsCodeSending());
        ASSERT_TRUE(rpc.waitForCalls(++calls));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isSmsCodeSending(); }, 10000));
        EXPECT_EQ(intArguments(sending), (QList<int>{1, 0}));
        // A sent code starts the countdown at 59, the same start the next test traces tick by
        // tick.
        EXPECT_EQ(vm.smsCountdown(), row.succeeds ? 59 : 0);
        const FakeRpcService::Call call = rpc.lastCall();
        EXPECT_EQ(call.method, row.rpcMethod);
        EXPECT_EQ(pbString(call.fields, 1), row.identifier);
        // Field 2 is 1 for both the phone and the e-mail request.
        EXPECT_EQ(pbInt32(call.fields, 2), 1);
    }
    EXPECT_EQ(auth().state(), AuthState::Initial) << "a code request leaves the session alone";
}

// The login page's codes count here too; a second code restarts the
// countdown with a full interval, and it ends stopped at 0.
TEST_F(RegisterVMTest, ASentCodeCountsDownFromFiftyNineWhicheverDialogAskedForIt)
{
    useFakeService(rpc);
    RegisterVM vm;
    LoginVM login;
    // Wraps the view model's child timer named smsCountdownTimer, so the test can fire ticks
    // instead of waiting real seconds.
    const CountdownTimer timer(vm, "smsCountdownTimer");
    EXPECT_EQ(timer.interval(), 1000);
    EXPECT_FALSE(timer.isActive());
    QSignalSpy countdown(&vm, &RegisterVM::smsCountdownChanged);

    // Sent through LoginVM, yet the RegisterVM countdown starts, so both view models follow the
    // same manager confirmation.
    login.sendSmsCode("13912345678");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.smsCountdown() == 59; }, 10000));
    EXPECT_TRUE(timer.isActive());
    EXPECT_FALSE(vm.isSmsCodeSending());

    // Twenty ticks: 59 - 20 = 39.
    timer.tick(20);
    EXPECT_EQ(vm.smsCountdown(), 39);
    vm.sendEmailCode("a@example.org");
    // The restart jumps from 39 straight back to 59, which the expected list records as 39
    // followed by 59.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.smsCountdown() == 59; }, 10000));
    // A confirmation at 59 announces nothing new.
    QMetaObject::invokeMethod(&auth(), "emailCodeSent");
    // 58 ticks from 59 leave 1 with the timer still running; the single tick after that reaches 0
    // and stops it.
    timer.tick(58);
    EXPECT_EQ(vm.smsCountdown(), 1);
    EXPECT_TRUE(timer.isActive());
    timer.tick();
    EXPECT_EQ(vm.smsCountdown(), 0);
    EXPECT_FALSE(timer.isActive());

    // Each value is emitted once: 59 down to 39 is 21 values, then 59 down to 0 is 60. The
    // emailCodeSent call at 59 adds nothing.
    QList<int> expected;
    for (int value = 59; value >= 39; --value)
        expected << value;
    for (int value = 59; value >= 0; --value)
        expected << value;
    EXPECT_EQ(intArguments(countdown), expected);
}

// No fake service is needed, since only region data is read. Rows run in order: the first sees the
// region manager never started, and the later rows switch the singleton.
TEST_F(RegisterVMTest, TheRegionChoosesThePageAndTheLegalPages)
{
    const struct
    {
        const char *name;
        std::optional<RegionType> region; // none: the region manager never started
        QString page;
    } rows[] = {
        {"no provider", std::nullopt, "qrc:/qml/View/Account/RegisterDlgGlobal.qml"},
        {"domestic", RegionType::Domestic, "qrc:/qml/View/Account/RegisterDlgCn.qml"},
        {"global", RegionType::Global, "qrc:/qml/View/Account/RegisterDlgGlobal.qml"},
    };
    RegisterVM vm;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The first row switches nothing; the provider assertion below checks that no earlier code
        // has started the region manager.
        if (row.region)
            RegionManager::getInstance()->switchRegion(*row.region);
        const IRegionProvider *provider = RegionManager::getInstance()->provider();
        ASSERT_EQ(provider != nullptr, row.region.has_value());
        EXPECT_EQ(vm.registerPageUrl(), row.page);
        // Without a provider, the page falls back to the global dialog and both legal URLs are
        // empty.
        if (!provider) {
            EXPECT_EQ(vm.privacyPolicyUrl(), QString());
            EXPECT_EQ(vm.termsOfServiceUrl(), QString());
            continue;
        }
        // The view model's URLs must equal the provider's, and the two must differ, so that
        // swapping privacy policy and terms would be caught.
        const AgreementUrls urls = provider->agreementUrls();
        EXPECT_FALSE(urls.privacyPolicyUrl.isEmpty());
        EXPECT_NE(urls.privacyPolicyUrl, urls.termsOfServiceUrl);
        EXPECT_EQ(vm.privacyPolicyUrl(), urls.privacyPolicyUrl);
        EXPECT_EQ(vm.termsOfServiceUrl(), urls.termsOfServiceUrl);
    }
}
