/*
 * Drives the ProfileManager singleton against a FakeRpcService, checking which RPC calls it sends
 * and which signals it emits for identifier changes, password resets, profile updates and avatar
 * uploads. SignalLog turns every profile signal into text in arrival order, so one list comparison
 * fixes both which signals fired and in what sequence. SetUp points the global API host at the
 * fake service and sets an upload signing key. TearDown logs out because the AuthManager and
 * ProfileManager singletons outlive each test. Signing in and choosing the region go through
 * helpers from AuthTestSupport.
 */
#include "app/code/model/account/ProfileManager.h"
#include "app/code/model/account/auth/AuthManager.h"

#include "AuthTestSupport.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro::test;

namespace {

// Uploads are told apart from other server requests by this path.
const QString kProfileUploadPath = QStringLiteral("/api/v1/file_upload");

ProfileManager &profile()
{
    return *ProfileManager::getInstance();
}

AuthManager &auth()
{
    return *AuthManager::getInstance();
}

// Every signal of the profile manager, in the order they came.
class SignalLog
{
public:
    // Each connection uses m_context as receiver, so destroying a log disconnects it; a log made
    // for one table row never sees signals from the next row.
    SignalLog()
    {
        watch("codeSentForIdentifier", &ProfileManager::codeSentForIdentifier);
        watch("codeSentForPassword", &ProfileManager::codeSentForPassword);
        watchError("codeFailed", &ProfileManager::codeFailed);
        watch("identifierChanged", &ProfileManager::identifierChanged);
        watchError("identifierChangeFailed", &ProfileManager::identifierChangeFailed);
        watch("passwordChanged", &ProfileManager::passwordChanged);
        watchError("passwordChangeFailed", &ProfileManager::passwordChangeFailed);
        watch("profileUpdated", &ProfileManager::profileUpdated);
        watchError("profileUpdateFailed", &ProfileManager::profileUpdateFailed);
        QObject::connect(&profile(), &ProfileManager::avatarUploadFailed, &m_context,
                         [this](const QString &message) { m_seen << "avatarUploadFailed " + message; });
    }

    QStringList seen() const { return m_seen; }
    bool waitFor(int count) const
    {
        // Spins the event loop for up to ten seconds and returns false on timeout, which callers
        // turn into a failed assertion.
        return QTest::qWaitFor([&] { return m_seen.size() >= count; }, 10000);
    }

private:
    template<typename Signal>
    void watch(const QString &name, Signal signal)
    {
        QObject::connect(&profile(), signal, &m_context, [this, name] { m_seen << name; });
    }
    template<typename Signal>
    void watchError(const QString &name, Signal signal)
    {
        // Errors are recorded as "name code message", e.g. "passwordChangeFailed 20226 code
        // invalid".
        QObject::connect(&profile(), signal, &m_context, [this, name](const AuthError &error) {
            m_seen << QStringLiteral("%1 %2 %3").arg(name).arg(error.code).arg(error.message);
        });
    }

    QObject m_context;
    QStringList m_seen;
};

class ProfileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Also the host of a region manager that has not started.
        CloudSettings::setValue(CloudSetting::GlobalApiHost, rpc.host());
        CloudSettings::setValue(CloudSetting::UploadSigningKey, "00112233445566778899aabbccddeeff");
    }

    // The account manager outlives the test: a later test starts signed out.
    void TearDown() override { AuthManager::getInstance()->logout(); }

    // Signs in as user 4711 with token "tok-1". An ASSERT inside a void helper only returns from
    // the helper, so a failed sign-in still lets the calling test continue.
    void signIn() { ASSERT_TRUE(signInWithEmail(rpc, {4711, "Nick", "tok-1", 0})); }

    FakeRpcService rpc;
};

} // namespace

// The domestic region keys accounts by phone number, the global region and
// a region manager without a provider by e-mail address.
TEST_F(ProfileManagerTest, TheRegionChoosesPhoneOrEmail)
{
    // One signed-in session serves all three rows. Only the nullopt row leaves the region manager
    // unstarted, and it is listed before any row calls useFakeService.
    signIn();
    const struct
    {
        const char *name;
        std::optional<bool> domestic; // none: the region manager never started
        QString codeMethod;
        int purpose;
        QString bindMethod;
        QString oldIdentifier;
    } rows[] = {
        {"no provider", std::nullopt, "login.sendVerifyCode", 6, "login.bindNewEmail", "user@example.org"},
        {"domestic", true, "login.sendVerifyCodeByPhone", 5, "login.bindNewPhone", "+491700000"},
        {"global", false, "login.sendVerifyCode", 6, "login.bindNewEmail", "user@example.org"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.domestic)
            useFakeService(rpc, *row.domestic);
        // The fake service keeps every call across rows, so only calls made after this count are
        // inspected.
        const qsizetype before = rpc.calls().size();
        SignalLog log;
        profile().sendCodeForIdentifierChange("new-id");
        // Waiting after each step keeps the code request ahead of the bind request.
        ASSERT_TRUE(log.waitFor(1));
        profile().changeIdentifier("new-id", "123456");
        ASSERT_TRUE(log.waitFor(2));
        EXPECT_EQ(log.seen(), (QStringList{"codeSentForIdentifier", "identifierChanged"}));

        // The bind call carries the user id both as the request's user id and as field 1, the old
        // identifier as field 2, then the new identifier and the code.
        const QList<FakeRpcService::Call> calls = rpc.calls().mid(before);
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[0].method, row.codeMethod);
        EXPECT_EQ(pbString(calls[0].fields, 1), "new-id");
        EXPECT_EQ(pbInt32(calls[0].fields, 2), row.purpose);
        EXPECT_EQ(calls[1].method, row.bindMethod);
        EXPECT_EQ(calls[1].userId, "4711");
        EXPECT_EQ(calls[1].userToken, "tok-1");
        EXPECT_EQ(pbInt32(calls[1].fields, 1), 4711);
        EXPECT_EQ(pbString(calls[1].fields, 2), row.oldIdentifier);
        EXPECT_EQ(pbString(calls[1].fields, 3), "new-id");
        EXPECT_EQ(pbString(calls[1].fields, 4), "123456");
    }
}

// The domestic region makes the phone number the current identifier. The one-time error reply on
// the reset checks that its code and message reach passwordChangeFailed unchanged.
TEST_F(ProfileManagerTest, PasswordChangesGoToTheCurrentIdentifier)
{
    useFakeService(rpc, true);
    signIn();
    rpc.replyOnce("login.resetPwdByPhone", FakeRpcService::Reply::error(20226, "code invalid"));
    SignalLog log;
    profile().sendCodeForPasswordReset();
    ASSERT_TRUE(log.waitFor(1));
    profile().changePassword("n3w", "999999");
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(log.seen(), (QStringList{"codeSentForPassword", "passwordChangeFailed 20226 code invalid"}));

    // value(0) yields a default Call when none was made, so the field checks fail instead of
    // crashing.
    const FakeRpcService::Call code = rpc.calls("login.sendVerifyCodeByPhone").value(0);
    EXPECT_EQ(pbString(code.fields, 1), "+491700000");
    EXPECT_EQ(pbInt32(code.fields, 2), 3);
    const FakeRpcService::Call reset = rpc.calls("login.resetPwdByPhone").value(0);
    EXPECT_EQ(reset.userToken, "tok-1");
    EXPECT_EQ(pbString(reset.fields, 2), "+491700000");
    EXPECT_EQ(pbString(reset.fields, 3), "n3w");
    EXPECT_EQ(pbString(reset.fields, 4), "999999");
}

// Without a user record the operations that need one do nothing at all;
// a profile update still goes out, as nobody.
TEST_F(ProfileManagerTest, SignedOutOnlyTheProfileUpdateIsSent)
{
    // The failure reply gives the one expected signal something to carry.
    useFakeService(rpc);
    rpc.reply("user.updateProfile", FakeRpcService::Reply::error(10004, "unauthorized"));
    SignalLog log;
    profile().changeIdentifier("new@example.org", "1");
    profile().changePassword("pw", "1");
    profile().sendCodeForPasswordReset();
    profile().updateProfile("Nick", "https://img/x.png", 1);
    ASSERT_TRUE(log.waitFor(1));
    // The short extra wait gives any stray call or signal time to show up after the awaited one.
    QTest::qWait(50);
    EXPECT_EQ(log.seen(), QStringList{"profileUpdateFailed 10004 unauthorized"});
    // A single recorded call proves the three operations needing a user record sent nothing.
    ASSERT_EQ(rpc.calls().size(), 1);
    const FakeRpcService::Call call = rpc.calls().at(0);
    EXPECT_EQ(call.method, "user.updateProfile");
    // Signed out, the update goes with user id "0" and no token, and field 1 is absent because a
    // zero varint is not written.
    EXPECT_EQ(call.userId, "0");
    EXPECT_EQ(call.userToken, "");
    EXPECT_FALSE(call.fields.contains(1));
    EXPECT_EQ(pbString(call.fields, 2), "Nick");
    EXPECT_EQ(pbString(call.fields, 3), "https://img/x.png");
    EXPECT_EQ(pbInt32(call.fields, 4), 1);
}

TEST_F(ProfileManagerTest, AnAvatarIsUploadedThenSetWithTheCurrentProfile)
{
    useFakeService(rpc);
    signIn();
    TempDir dir;
    const QByteArray picture("\x89PNG\r\n\x1a\n-not-really", 20);
    const QString path = dir.write("me.png", picture);
    // Every upload in this test is answered with success and the same URL.
    rpc.server().on(kProfileUploadPath, HttpResponse::json(R"({"error_code":0,"url":"https://cdn/me.png"})"));

    const struct
    {
        const char *name;
        bool signOutDuringUpload;
        QString nickname;
        int gender;
    } rows[] = {
        {"record kept", false, "Nick", 2},
        {"record gone meanwhile", true, "", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = rpc.calls("user.updateProfile").size();
        SignalLog log;
        profile().uploadAvatar(path);
        // Logging out right after the upload starts, before its reply, checks that the update
        // still uses user 4711 and tok-1, but with an empty nickname and gender 0.
        if (row.signOutDuringUpload)
            auth().logout();
        ASSERT_TRUE(log.waitFor(1));
        EXPECT_EQ(log.seen(), QStringList{"profileUpdated"});

        // The update call is waited for on its own rather than assumed to be recorded once the
        // signal has fired.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.calls("user.updateProfile").size() == before + 1; }, 10000));
        const FakeRpcService::Call update = rpc.calls("user.updateProfile").last();
        EXPECT_EQ(update.userId, "4711");
        EXPECT_EQ(update.userToken, "tok-1");
        EXPECT_EQ(pbString(update.fields, 2), row.nickname);
        EXPECT_EQ(pbString(update.fields, 3), "https://cdn/me.png");
        EXPECT_EQ(pbInt32(update.fields, 4), row.gender);
    }

    // The file went as it is, for the avatar method.
    QList<HttpRequest> uploads;
    for (const HttpRequest &request : rpc.server().requests()) {
        if (request.path == kProfileUploadPath)
            uploads << request;
    }
    // One upload per row; only the first one's query and multipart body are checked.
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].queryValue("rpc_method"), "user.uploadAvatar");
    EXPECT_EQ(uploads[0].queryValue("userid"), "4711");
    // Multipart part 6 must carry the file bytes exactly as written.
    EXPECT_EQ(uploads[0].multipartParts().value(6).body, picture);
}

TEST_F(ProfileManagerTest, AvatarFailuresReachOnlyTheirSignal)
{
    useFakeService(rpc);
    signIn();
    TempDir dir;
    const QString path = dir.write("me.png", "png");

    // The upload refused: no profile update follows.
    rpc.server().on(kProfileUploadPath, HttpResponse::json(R"({"error_code":20403,"error_msg":"file type not allowed"})"));
    SignalLog uploadLog;
    profile().uploadAvatar(path);
    ASSERT_TRUE(uploadLog.waitFor(1));
    EXPECT_EQ(uploadLog.seen(), QStringList{"avatarUploadFailed file type not allowed"});
    EXPECT_TRUE(rpc.calls("user.updateProfile").isEmpty());

    // A 401 on the update: the failure signal, and the session stays as it was.
    rpc.server().on(kProfileUploadPath, HttpResponse::json(R"({"error_code":0,"url":"https://cdn/me.png"})"));
    // This time the upload succeeds and the update gets HTTP 401.
    rpc.reply("user.updateProfile", FakeRpcService::Reply::http(401));
    QSignalSpy states(&auth(), &AuthManager::stateChanged);
    QSignalSpy logouts(&auth(), &AuthManager::logoutCompleted);
    SignalLog updateLog;
    profile().uploadAvatar(path);
    ASSERT_TRUE(updateLog.waitFor(1));
    QTest::qWait(50);
    ASSERT_EQ(updateLog.seen().size(), 1);
    // Only the prefix is fixed, because the message text after the status is not.
    EXPECT_TRUE(updateLog.seen()[0].startsWith("profileUpdateFailed 401 ")) << updateLog.seen()[0].toStdString();
    // A 401 here must not change the auth state, log out or trigger a token refresh.
    EXPECT_EQ(states.count() + logouts.count(), 0);
    EXPECT_EQ(auth().state(), AuthState::LoggedIn);
    EXPECT_EQ(auth().accessToken(), "tok-1");
    EXPECT_TRUE(rpc.calls("user.refreshUserToken").isEmpty());
}
