/*
 * Tests AuthApiClient against a FakeRpcService that SetUp installs. It checks which RPC method
 * each operation calls and which protobuf fields it sends, read by field number with pbInt32 and
 * pbString. It also checks how replies become result objects, and how reply codes and HTTP 401
 * become failures and the unauthorizedReceived signal. Operations are asynchronous, so run()
 * passes recording callbacks and spins the event loop until one fires.
 */
#include "app/code/model/account/auth/AuthApiClient.h"

#include "AuthTestSupport.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace tavro::test;

namespace {

class AuthApiClientTest : public ::testing::Test
{
protected:
    void SetUp() override { useFakeService(rpc); }

    // Runs one operation and waits for its one callback.
    struct Outcome
    {
        bool succeeded = false;
        bool failed = false;
        QJsonObject result;
        AuthError error;
    };
    // The callbacks capture the local outcome by reference, so they have to fire before run
    // returns. If neither fires within ten seconds, the expectation fails and both flags stay
    // false.
    Outcome run(const std::function<void(AuthApiClient::SuccessCallback, AuthApiClient::FailureCallback)> &operation)
    {
        Outcome outcome;
        // The comma operator lets each lambda set its flag and store its value in one statement.
        operation([&](const QJsonObject &result) { outcome.succeeded = true, outcome.result = result; },
                  [&](const AuthError &error) { outcome.failed = true, outcome.error = error; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.succeeded || outcome.failed; }, 10000));
        return outcome;
    }

    FakeRpcService rpc;
    AuthApiClient client;
};

// Every field is filled, so each case shows which ones the client picks for the method.
LoginRequest loginRequest(AuthMethod method, const QString &password, const QString &code)
{
    LoginRequest request;
    request.method = method;
    request.email = "user@example.org";
    request.phone = "+8613800000000";
    request.password = password;
    request.code = code;
    request.idToken = "id-token";
    return request;
}

} // namespace

TEST_F(AuthApiClientTest, LoginDispatchesOnMethodAndCode)
{
    // Phone and e-mail use the password method unless a code is given. Both provider methods go to
    // one call that sends a provider number in field 1 (1 or 2 here) and the id token in field 2,
    // ignoring password and code.
    const struct
    {
        LoginRequest request;
        const char *rpcMethod;
        QVariant field1;
        QString field2;
    } cases[] = {
        {loginRequest(AuthMethod::Phone, "pw", ""), "login.loginWithPhonePwd", "+8613800000000", "pw"},
        {loginRequest(AuthMethod::Phone, "pw", "1234"), "login.loginWithVerifyCodeByPhone", "+8613800000000",
         "1234"},
        {loginRequest(AuthMethod::Email, "pw", ""), "login.loginWithEmailPwd", "user@example.org", "pw"},
        // A code beats a password: the password is not sent.
        {loginRequest(AuthMethod::Email, "pw", "1234"), "login.loginWithVerifyCode", "user@example.org", "1234"},
        {loginRequest(AuthMethod::Google, "pw", "1234"), "login.loginWithGoogleOrApple", 1, "id-token"},
        {loginRequest(AuthMethod::Apple, "", ""), "login.loginWithGoogleOrApple", 2, "id-token"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rpcMethod);
        run([&](auto ok, auto fail) { client.login(c.request, ok, fail); });
        const FakeRpcService::Call call = rpc.lastCall();
        EXPECT_EQ(call.method, c.rpcMethod);
        // Sign-in calls carry user id "0" and an empty token.
        EXPECT_EQ(call.userId, "0");
        EXPECT_EQ(call.userToken, QString());
        // Field 1 is an integer in the provider rows and a string otherwise, so the expected
        // value's type picks the decoder.
        if (c.field1.typeId() == QMetaType::Int)
            EXPECT_EQ(pbInt32(call.fields, 1), c.field1.toInt());
        else
            EXPECT_EQ(pbString(call.fields, 1), c.field1.toString());
        EXPECT_EQ(pbString(call.fields, 2), c.field2);
        EXPECT_FALSE(call.body.contains("pw") && QString(c.rpcMethod).contains("VerifyCode"));
    }

    // An unassigned method sends nothing and fails after login returns.
    const int sent = int(rpc.calls().size());
    bool failed = false;
    AuthError error;
    client.login(loginRequest(AuthMethod(2), "pw", ""), nullptr, [&](const AuthError &e) { failed = true, error = e; });
    EXPECT_FALSE(failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, 5000));
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.message, "Unsupported login method");
    EXPECT_EQ(rpc.calls().size(), sent);
}

TEST_F(AuthApiClientTest, RegisterSendsItsTypeAndFields)
{
    // Method values 0 to 2 map to register types 2, 1 and 1, while 3 and 4 map unchanged. Value 2,
    // refused by login, registers here. Fields 3 to 6 carry e-mail, password, code and phone
    // whatever the method.
    const struct
    {
        int method;
        qint32 type;
    } cases[] = {{0, 2}, {1, 1}, {2, 1}, {3, 3}, {4, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        RegisterRequest request;
        request.method = AuthMethod(c.method);
        request.email = "user@example.org";
        request.password = "pw";
        request.code = "1234";
        request.phone = "+8613800000000";
        EXPECT_TRUE(run([&](auto ok, auto fail) { client.registerAccount(request, ok, fail); }).succeeded);
        const FakeRpcService::Call call = rpc.lastCall();
        EXPECT_EQ(call.method, "login.register");
        EXPECT_EQ(pbInt32(call.fields, 1), c.type);
        EXPECT_EQ(pbString(call.fields, 3), "user@example.org");
        EXPECT_EQ(pbString(call.fields, 4), "pw");
        EXPECT_EQ(pbString(call.fields, 5), "1234");
        EXPECT_EQ(pbString(call.fields, 6), "+8613800000000");
    }
}

TEST_F(AuthApiClientTest, RepliesBecomeResultObjects)
{
    // loginReply takes a user id, nickname, token and expiry. The one token and expiry fill both
    // the access and refresh parts of the result.
    rpc.replyOnce("login.loginWithEmailPwd",
                  FakeRpcService::Reply::ok(loginReply({4711, "Nick", "tok-1", 1900000000})));
    Outcome login = run([&](auto ok, auto fail) { client.login(loginRequest(AuthMethod::Email, "pw", ""), ok, fail); });
    ASSERT_TRUE(login.succeeded);
    const QJsonObject token = login.result.value("token").toObject();
    EXPECT_EQ(token.value("accessToken").toString(), "tok-1");
    EXPECT_EQ(token.value("refreshToken").toString(), "tok-1");
    EXPECT_EQ(token.value("accessExpiresAt").toInteger(), 1900000000);
    EXPECT_EQ(token.value("refreshExpiresAt").toInteger(), 1900000000);
    const QJsonObject user = login.result.value("user").toObject();
    // The numeric user id arrives as the string "4711", the form UserInfo::fromJson needs, since
    // it reads a numeric userId as empty.
    EXPECT_TRUE(user.value("userId").isString());
    EXPECT_EQ(user.value("userId").toString(), "4711");
    EXPECT_EQ(user.value("nickname").toString(), "Nick");
    EXPECT_EQ(user.value("gender"), QJsonValue(2));
    EXPECT_EQ(user.value("phone").toString(), "+491700000");
    EXPECT_EQ(user.value("hobbies").toArray(), QJsonArray({"hiking", "chess"}));
    EXPECT_EQ(user.size(), 10);

    // An accepted envelope without data signs in with empty texts.
    login = run([&](auto ok, auto fail) { client.login(loginRequest(AuthMethod::Email, "pw", ""), ok, fail); });
    // replyOnce was used up by the first login, so this call met the fake's default reply.
    ASSERT_TRUE(login.succeeded);
    EXPECT_EQ(login.result.value("user").toObject().value("userId").toString(), "0");
    EXPECT_EQ(login.result.value("token").toObject().value("accessToken").toString(), QString());

    rpc.replyOnce("user.getUserInfo", FakeRpcService::Reply::ok(loginReply({99, "Prof", "", 0})));
    // A profile call returns only the user and sends its id and token as the call's userId and
    // userToken.
    const Outcome profile = run([&](auto ok, auto fail) { client.fetchUserProfile(99, "tok", ok, fail); });
    EXPECT_EQ(profile.result.keys(), QStringList({"user"}));
    EXPECT_EQ(profile.result.value("user").toObject().value("nickname").toString(), "Prof");
    EXPECT_EQ(rpc.lastCall().userId, "99");
    EXPECT_EQ(rpc.lastCall().userToken, "tok");

    rpc.replyOnce("user.refreshUserToken", FakeRpcService::Reply::ok(tokenReply("tok-2", 1800000000)));
    // A refresh returns only the token, and the old token goes in field 2.
    const Outcome refreshed = run([&](auto ok, auto fail) { client.refreshToken(99, "tok", ok, fail); });
    EXPECT_EQ(refreshed.result.keys(), QStringList({"token"}));
    EXPECT_EQ(refreshed.result.value("token").toObject().value("refreshToken").toString(), "tok-2");
    EXPECT_EQ(pbString(rpc.lastCall().fields, 2), "tok");
}

TEST_F(AuthApiClientTest, ReplyCodesAreFailures)
{
    const struct
    {
        const char *rpcMethod;
        QByteArray data;
        std::function<void(AuthApiClient &, AuthApiClient::SuccessCallback, AuthApiClient::FailureCallback)> call;
    } cases[] = {
        {"login.loginWithPhonePwd", loginReply({1, "x", "", 0}, 20101, "bad password"),
         [](AuthApiClient &c, auto ok, auto fail) { c.login(loginRequest(AuthMethod::Phone, "pw", ""), ok, fail); }},
        {"user.getUserInfo", loginReply({1, "x", "", 0}, 20101, "bad password"),
         [](AuthApiClient &c, auto ok, auto fail) { c.fetchUserProfile(1, "t", ok, fail); }},
        {"user.refreshUserToken", tokenReply("t", 5, 20101, "bad password"),
         [](AuthApiClient &c, auto ok, auto fail) { c.refreshToken(1, "t", ok, fail); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rpcMethod);
        // Each reply succeeds as transport, but its envelope carries 20101 and a message. For
        // sign-in, profile and refresh alike, that code and message become the failure.
        rpc.replyOnce(c.rpcMethod, FakeRpcService::Reply::ok(c.data));
        const Outcome outcome = run([&](auto ok, auto fail) { c.call(client, ok, fail); });
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.error.code, 20101);
        EXPECT_EQ(outcome.error.message, "bad password");
    }
}

TEST_F(AuthApiClientTest, UnauthorizedIsReportedOnlyForTokenCalls)
{
    using Op = std::function<void(AuthApiClient &, AuthApiClient::SuccessCallback, AuthApiClient::FailureCallback)>;
    // A 401 on logout, password reset, binding or profile update emits unauthorizedReceived. A 500
    // does not, and neither does a 401 on refresh, profile fetch or a code request.
    const struct
    {
        const char *rpcMethod;
        int httpStatus;
        bool reported;
        Op call;
    } cases[] = {
        {"login.loginOut", 401, true, [](AuthApiClient &c, auto ok, auto fail) { c.logout(7, "t", ok, fail); }},
        {"login.resetPwdByPhone", 401, true,
         [](AuthApiClient &c, auto ok, auto fail) { c.resetPassword(7, "t", "+86", true, "n", "1", ok, fail); }},
        {"login.bindNewEmail", 401, true,
         [](AuthApiClient &c, auto ok, auto fail) { c.bindNewEmail(7, "t", "a@x", "b@x", "1", ok, fail); }},
        {"login.bindNewPhone", 401, true,
         [](AuthApiClient &c, auto ok, auto fail) { c.bindNewPhone(7, "t", "1", "2", "1", ok, fail); }},
        {"user.updateProfile", 401, true,
         [](AuthApiClient &c, auto ok, auto fail) { c.updateProfile(7, "t", "n", "h", 1, ok, fail); }},
        // A server error is no refusal of the token.
        {"user.updateProfile", 500, false,
         [](AuthApiClient &c, auto ok, auto fail) { c.updateProfile(7, "t", "n", "h", 1, ok, fail); }},
        {"user.refreshUserToken", 401, false,
         [](AuthApiClient &c, auto ok, auto fail) { c.refreshToken(7, "t", ok, fail); }},
        {"user.getUserInfo", 401, false,
         [](AuthApiClient &c, auto ok, auto fail) { c.fetchUserProfile(7, "t", ok, fail); }},
        {"login.sendVerifyCode", 401, false,
         [](AuthApiClient &c, auto ok, auto fail) { c.sendEmailCode("a@x", 2, ok, fail); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rpcMethod) + " " + std::to_string(c.httpStatus));
        // The reply is set with reply rather than replyOnce, because the reported rows make a
        // second call below.
        rpc.reply(c.rpcMethod, FakeRpcService::Reply::http(c.httpStatus));
        QSignalSpy spy(&client, &AuthApiClient::unauthorizedReceived);
        int signalsBeforeFailure = -1;
        bool failed = false;
        // Counting the spy inside the failure callback shows the signal comes before the callback
        // runs. For reported rows, the error keeps 401 as its code.
        c.call(client, nullptr, [&](const AuthError &error) {
            signalsBeforeFailure = int(spy.count());
            failed = true;
            if (c.reported) {
                EXPECT_EQ(error.code, 401);
            }
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, 10000));
        EXPECT_EQ(signalsBeforeFailure, c.reported ? 1 : 0);
        EXPECT_EQ(spy.count(), c.reported ? 1 : 0);

        if (c.reported) {
            // Without callbacks the signal still comes.
            c.call(client, nullptr, nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }, 10000));
        }
    }
}

TEST_F(AuthApiClientTest, DeleteFailsAtOnceAndLogoutSendsWithoutCallbacks)
{
    bool failed = false;
    // Delete fails with code -1 inside the call itself, unlike the deferred login failure, and
    // null callbacks are accepted.
    client.deleteAccount(7, "t", [](const QJsonObject &) { ADD_FAILURE(); }, [&](const AuthError &error) {
        failed = true;
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.message, "Delete account not yet implemented");
    });
    EXPECT_TRUE(failed);
    client.deleteAccount(7, "t", nullptr, nullptr);

    LogCapture log;
    // Logout with no callbacks still sends, with user id 7 both in the call and in field 1, and
    // its success is logged.
    client.logout(7, "tok", nullptr, nullptr);
    ASSERT_TRUE(rpc.waitForCalls(1));
    EXPECT_EQ(rpc.lastCall().method, "login.loginOut");
    EXPECT_EQ(rpc.lastCall().userId, "7");
    EXPECT_EQ(pbInt32(rpc.lastCall().fields, 1), 7);
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.count(QtInfoMsg, "[AuthApiClient] rpc ok: \"login.loginOut\"") == 1; },
                                10000));
}

TEST_F(AuthApiClientTest, CodeRequestsCarryTheirPurpose)
{
    // Field 2 carries the code's purpose: 3 for a reset on either channel, 5 to bind a phone and 6
    // to bind an e-mail. The sign-in SMS passes its given 2 through, and the boolean of
    // sendPasswordResetCode picks the phone or the e-mail method.
    const struct
    {
        const char *name;
        std::function<void(AuthApiClient &, AuthApiClient::SuccessCallback, AuthApiClient::FailureCallback)> call;
        const char *rpcMethod;
        qint32 purpose;
    } cases[] = {
        {"reset by phone", [](AuthApiClient &c, auto ok, auto fail) { c.sendPasswordResetCode("+86", true, ok, fail); },
         "login.sendVerifyCodeByPhone", 3},
        {"reset by e-mail", [](AuthApiClient &c, auto ok, auto fail) { c.sendPasswordResetCode("a@x", false, ok, fail); },
         "login.sendVerifyCode", 3},
        {"bind phone", [](AuthApiClient &c, auto ok, auto fail) { c.sendBindPhoneCode("+86", ok, fail); },
         "login.sendVerifyCodeByPhone", 5},
        {"bind e-mail", [](AuthApiClient &c, auto ok, auto fail) { c.sendBindEmailCode("a@x", ok, fail); },
         "login.sendVerifyCode", 6},
        {"sign-in sms", [](AuthApiClient &c, auto ok, auto fail) { c.sendSmsCode("+86", 2, ok, fail); },
         "login.sendVerifyCodeByPhone", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(run([&](auto ok, auto fail) { c.call(client, ok, fail); }).succeeded);
        EXPECT_EQ(rpc.lastCall().method, c.rpcMethod);
        EXPECT_EQ(pbInt32(rpc.lastCall().fields, 2), c.purpose);
    }
}
