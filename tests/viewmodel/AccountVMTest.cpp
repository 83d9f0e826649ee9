/*
 * Exercises the account view model singleton as it mirrors the auth manager, with every RPC
 * answered by a fake service that each fixture installs in SetUp. A test scripts replies with
 * reply or replyOnce, starts a request through the view model or the auth manager, and waits while
 * events run for the mirrored fields, busy flag, error key or announcements to change.
 * Announcements records the view model's success signals in order, and LogCapture counts log
 * lines. Because one view model instance is shared by every test, rows reset errorMessage and
 * errorMessageKey themselves before acting.
 */
#include "app/code/view_model/account/AccountVM.h"

#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/auth/TokenStorage.h"
#include "app/code/model/account/region/RegionManager.h"

#include "CountdownTimer.h"
#include "AccountVMSupport.h"
#include "cloud/AuthTestSupport.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace tavro::test;

namespace {

AccountVM &vm()
{
    // The same instance serves every test and row, so its state carries over unless a test resets
    // it.
    return *AccountVM::getInstance();
}

bool waitUntil(const std::function<bool()> &condition)
{
    // qWaitFor keeps the event loop running while it polls, so queued RPC replies and signals are
    // delivered; it returns false after 10 s.
    return QTest::qWaitFor(condition, 10000);
}

// The success announcements of the view model, by name, in order.
class Announcements
{
public:
    Announcements()
    {
        // Each name is appended when its signal fires, so seen lists announcements in emission
        // order.
        watch("identifierChangeSucceeded", &AccountVM::identifierChangeSucceeded);
        watch("passwordChangeSucceeded", &AccountVM::passwordChangeSucceeded);
        watch("profileUpdateSucceeded", &AccountVM::profileUpdateSucceeded);
        watch("accountDeleteConfirm", &AccountVM::accountDeleteConfirm);
        watch("showLoginPage", &AccountVM::showLoginPage);
    }
    QStringList seen() const { return m_seen; }

private:
    template<typename Signal>
    void watch(const QString &name, Signal signal)
    {
        // Using m_context as the receiver drops the connections when the Announcements object
        // dies, so one made per row sees only that row's signals.
        QObject::connect(&vm(), signal, &m_context, [this, name] { m_seen << name; });
    }

    QObject m_context;
    QStringList m_seen;
};

class AccountVMTest : public ::testing::Test
{
protected:
    // Routes the auth manager's RPC calls to this fixture's fake service for the test.
    void SetUp() override { useFakeService(rpc); }

    void signIn()
    {
        // The profile reply is registered before signing in, so the profile fetch that follows
        // login finds it. Token tok-1 is the one later requests are checked for.
        rpc.reply("user.getUserInfo", FakeRpcService::Reply::ok(loginReply({4711, "Nick", "", 0})));
        ASSERT_TRUE(signInWithEmail(rpc, {4711, "Nick", "tok-1", 0}));
        ASSERT_TRUE(vm().isLoggedIn());
    }

    FakeRpcService rpc;
};

} // namespace

// A user restored from the cache counts as signed in before the session is
// confirmed; the session's state decides from then on, and only a logout
// clears the fields.
TEST_F(AccountVMTest, TheUserRecordAndTheSessionStateDriveTheMirror)
{
    // A stored refresh token and a cached Google user make initialize restore a session instead of
    // starting signed out.
    TokenStorage storage;
    ASSERT_TRUE(storage.saveRefreshToken("refresh-1"));
    UserInfo cached;
    cached.userId = "4711";
    cached.nickname = "cached";
    cached.gmail = "g@example.org";
    cached.authMethod = AuthMethod::Google;
    ASSERT_TRUE(storage.saveUserInfo(cached));
    rpc.reply("user.refreshUserToken", FakeRpcService::Reply::ok(tokenReply("tok-2", 0)));
    rpc.reply("user.getUserInfo", FakeRpcService::Reply::ok(loginReply({4711, "Nick", "", 0})));

    LogCapture log;
    // initialize enters Refreshing at once, and the cached fields are already mirrored before any
    // reply arrives.
    auth().initialize();
    ASSERT_EQ(auth().state(), AuthState::Refreshing);
    EXPECT_TRUE(vm().isLoggedIn());
    EXPECT_EQ(vm().userId(), "4711");
    EXPECT_EQ(vm().nickname(), "cached");
    EXPECT_EQ(vm().gmail(), "g@example.org");
    // The view model exposes AuthMethod::Google as 3.
    EXPECT_EQ(vm().authMethod(), 3);
    EXPECT_EQ(log.count(QtInfoMsg, "[AccountVM] cached user loaded userId=4711 nickname=cached headimg="), 1);

    // Confirmed, then the profile fetched at restore arrives.
    ASSERT_TRUE(waitUntil([] { return vm().nickname() == "Nick"; }));
    EXPECT_TRUE(vm().isLoggedIn());
    EXPECT_EQ(vm().headimg(), "https://img.example.org/u.png");
    EXPECT_EQ(vm().email(), "user@example.org");
    EXPECT_EQ(vm().phone(), "+491700000");
    EXPECT_EQ(vm().gender(), 2);
    EXPECT_EQ(vm().country(), "DE");
    EXPECT_EQ(vm().hobbies(), (QStringList{"hiking", "chess"}));
    EXPECT_EQ(vm().authMethod(), 3) << "the session's method, not the reply's";

    // Refreshing the session: not signed in meanwhile, the fields stay.
    auth().refreshToken();
    // The refresh drops the signed-in flag at once while the fields keep their values. The
    // still-registered token reply then ends the refresh.
    EXPECT_FALSE(vm().isLoggedIn());
    EXPECT_EQ(vm().nickname(), "Nick");
    ASSERT_TRUE(waitUntil([] { return vm().isLoggedIn(); }));

    // Logout: the state first, then the fields; the rest stays.
    vm().setErrorMessageKey("AccountErrUnknown");
    QStringList nicknameWhenSignedOut;
    QObject context;
    // Records the nickname at the moment the flag changes; getting Nick proves the flag changes
    // before the fields are cleared. A question mark would mean an unexpected sign-in.
    QObject::connect(&vm(), &AccountVM::isLoggedInChanged, &context,
                     [&](bool loggedIn) { nicknameWhenSignedOut << (loggedIn ? "?" : vm().nickname()); });
    vm().logout();
    EXPECT_EQ(nicknameWhenSignedOut, QStringList{"Nick"});
    EXPECT_FALSE(vm().isLoggedIn());
    for (const char *property : {"userId", "nickname", "headimg", "email", "phone", "country", "gmail"})
        EXPECT_EQ(vm().property(property).toString(), QString()) << property;
    EXPECT_EQ(vm().gender(), 0);
    EXPECT_EQ(vm().authMethod(), 0);
    EXPECT_TRUE(vm().hobbies().isEmpty());
    EXPECT_EQ(vm().errorMessageKey(), "AccountErrUnknown");
}

// Every account failure, whichever view model started the request, ends
// here as a key; none of them touches the profile's busy flag.
TEST_F(AccountVMTest, EveryAccountFailureEndsAsItsKey)
{
    // Each row pairs the RPC method a request reaches with the error code the fake returns and the
    // key the view model must end with, whether the request came from sign-in, registration or
    // code sending.
    const struct
    {
        const char *name;
        QString rpcMethod;
        int code;
        QString key;
        std::function<void()> request;
    } rows[] = {
        {"sign-in", "login.loginWithEmailPwd", 10001, "AccountErrInvalidParams",
         [] {
             LoginRequest request;
             request.method = AuthMethod::Email;
             request.email = "a@example.org";
             request.password = "pw";
             auth().login(request);
         }},
        {"registration", "login.register", 10003, "AccountErrVerificationFailed",
         [] {
             RegisterRequest request;
             request.method = AuthMethod::Email;
             auth().registerAccount(request);
         }},
        {"reset code", "login.sendVerifyCodeByPhone", 10004, "AccountErrUnauthorized",
         [] { auth().sendCodeForResetPassword("+4917000", true); }},
        {"reset", "login.resetPwd", 10006, "AccountErrRpcTimeout",
         [] { auth().resetForgotPassword(false, "a@example.org", "pw", "1"); }},
        {"phone code", "login.sendVerifyCodeByPhone", 9999, "AccountErrUnknown",
         [] { auth().sendSmsCode("+4917000", 2); }},
        {"e-mail code", "login.sendVerifyCode", 20104, "AccountErrUserTokenInvalid",
         [] { auth().sendEmailCode("a@example.org", 1); }},
    };
    // One spy covers all rows, so any busy toggle from any failure shows up in the final count.
    QSignalSpy busy(&vm(), &AccountVM::isProfileUpdatingChanged);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // replyOnce gives the error to this row's request only. The "left over" text checks that a
        // failure clears the shown message instead of replacing it with the server text.
        rpc.replyOnce(row.rpcMethod, FakeRpcService::Reply::error(row.code, "server text"));
        vm().setErrorMessage("left over");
        row.request();
        ASSERT_TRUE(waitUntil([&] { return vm().errorMessageKey() == row.key; }));
        EXPECT_EQ(vm().errorMessage(), QString()) << "the server's text is never shown";
    }
    EXPECT_EQ(busy.count(), 0);
}

// A gateway's failure shows its own text; other failed answers the
// server-error text.
TEST_F(AccountVMTest, FailedHttpAnswersEndAsTheirStatussKey)
{
    const struct
    {
        int status;
        QString key;
    } rows[] = {
        {502, "AccountErrBadGateway"},
        {503, "AccountErrServiceUnavailable"},
        {504, "AccountErrGatewayTimeout"},
        {404, "AccountErrHttpInternalError"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.status);
        // The key is cleared first, so the wait for a non-empty key sees only this row's result.
        vm().setErrorMessageKey(QString());
        rpc.replyOnce("login.sendVerifyCode", FakeRpcService::Reply::http(row.status));
        auth().sendEmailCode("a@example.org", 2);
        ASSERT_TRUE(waitUntil([&] { return !vm().errorMessageKey().isEmpty(); }));
        EXPECT_EQ(vm().errorMessageKey(), row.key);
    }
}

TEST_F(AccountVMTest, AFailureIsAnnouncedOnceUntilItsKeyIsReset)
{
    // reply rather than replyOnce, so every send fails the same way. Code 77777 has no mapping and
    // ends as the HTTP internal error key.
    rpc.reply("login.sendVerifyCode", FakeRpcService::Reply::error(77777, "boom"));
    QSignalSpy keys(&vm(), &AccountVM::errorMessageKeyChanged);
    QSignalSpy failed(&auth(), &AuthManager::emailCodeFailed);
    LogCapture log;
    // Waits on the auth manager's failure signal rather than the key, because a repeated failure
    // leaves the key unchanged and emits nothing from the view model.
    const auto failOnce = [&] {
        const qsizetype before = failed.count();
        auth().sendEmailCode("a@example.org", 2);
        return waitUntil([&] { return failed.count() == before + 1; });
    };

    ASSERT_TRUE(failOnce());
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.at(0).at(0).toString(), "AccountErrHttpInternalError");
    EXPECT_EQ(log.count(QtWarningMsg, "[AccountVM] applyError unmapped code: 77777 raw: \"boom\""), 1);

    ASSERT_TRUE(failOnce());
    EXPECT_EQ(keys.count(), 1) << "the same failure again changes nothing";

    // The main layout resets the key once it showed the toast.
    vm().setErrorMessageKey(QString());
    ASSERT_TRUE(failOnce());
    // Three changes in all: the first failure, the reset to empty and the new failure; index 2 is
    // the new failure.
    ASSERT_EQ(keys.count(), 3);
    EXPECT_EQ(keys.at(2).at(0).toString(), "AccountErrHttpInternalError");
    // The prefix without the raw text matches every failure's warning. The warning is therefore
    // logged three times, including for the failure that changed no key.
    EXPECT_EQ(log.count(QtWarningMsg, "[AccountVM] applyError unmapped code: 77777"), 3);
}

// A request clears the last error and is busy until the profile service
// answers; a change made fetches the profile again.
TEST_F(AccountVMTest, ProfileRequestsAreBusyUntilAnswered)
{
    signIn();
    const struct
    {
        const char *name;
        std::function<void()> request;
        QString rpcMethod;
        int errorCode; // 0: the service accepts
        QStringList announced;
        QString key;
    } rows[] = {
        {"new e-mail address", [] { vm().changeIdentifier("new@example.org", "1"); }, "login.bindNewEmail", 0,
         {"identifierChangeSucceeded"}, ""},
        {"new password", [] { vm().changePassword("n3w", "2"); }, "login.resetPwd", 0, {"passwordChangeSucceeded"},
         ""},
        {"profile", [] { vm().updateProfile("Nick2", "https://img.example.org/2.png", 1); }, "user.updateProfile", 0,
         {"profileUpdateSucceeded"}, ""},
        {"refused change", [] { vm().changeIdentifier("new@example.org", "1"); }, "login.bindNewEmail", 20104, {},
         "AccountErrUserTokenInvalid"},
        {"refused update", [] { vm().updateProfile("Nick2", "", 1); }, "user.updateProfile", 10001, {},
         "AccountErrInvalidParams"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        rpc.replyOnce(row.rpcMethod, row.errorCode ? FakeRpcService::Reply::error(row.errorCode, "no")
                                                   : FakeRpcService::Reply::ok());
        // Both fields are set beforehand to show that starting a request clears them before any
        // reply.
        vm().setErrorMessage("old text");
        vm().setErrorMessageKey("OldKey");
        // Taken before the request, so an accepted change can wait for exactly one more profile
        // fetch.
        const qsizetype fetches = rpc.calls("user.getUserInfo").size();
        // Built per row, so seen holds only the announcements this row's request caused.
        Announcements announcements;

        row.request();
        // Checked right after the call, before the fake answers: the busy flag is set and both
        // error fields are already empty.
        EXPECT_TRUE(vm().isProfileUpdating());
        EXPECT_EQ(vm().errorMessage(), QString());
        EXPECT_EQ(vm().errorMessageKey(), QString());
        ASSERT_TRUE(waitUntil([] { return !vm().isProfileUpdating(); }));
        EXPECT_EQ(announcements.seen(), row.announced);
        EXPECT_EQ(vm().errorMessageKey(), row.key);
        // Every profile request carries the session token from signIn.
        EXPECT_EQ(rpc.calls(row.rpcMethod).constLast().userToken, "tok-1");
        if (row.errorCode == 0) {
            ASSERT_TRUE(waitUntil([&] { return rpc.calls("user.getUserInfo").size() == fetches + 1; }));
        }
    }
    // None of these changes starts either code countdown.
    EXPECT_EQ(vm().identifierSmsCountdown(), 0);
    EXPECT_EQ(vm().passwordSmsCountdown(), 0);
}

// The countdowns start only when the service confirms a code; nothing but
// their own ticks lowers or stops them.
TEST_F(AccountVMTest, CodeCountdownsStartOnConfirmation)
{
    signIn();
    const struct
    {
        const char *name;
        std::function<void()> request;
        const char *property;
        const char *timerName;
    } rows[] = {
        {"identifier", [] { vm().sendCodeForIdentifierChange("new@example.org"); }, "identifierSmsCountdown",
         "identifierCountdownTimer"},
        {"password", [] { vm().sendCodeForPasswordReset(); }, "passwordSmsCountdown", "passwordCountdownTimer"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The helper reaches the view model's timer by its object name and ticks it by hand, so no
        // real second passes.
        const CountdownTimer timer(vm(), row.timerName);
        EXPECT_EQ(timer.interval(), 1000);
        const auto countdown = [&] { return vm().property(row.property).toInt(); };
        const auto requestAnswered = [&] {
            row.request();
            return waitUntil([] { return !vm().isProfileUpdating(); });
        };

        row.request();
        // Before the reply the countdown is still 0 and the timer idle; only the confirmation
        // starts it.
        EXPECT_EQ(countdown(), 0);
        EXPECT_FALSE(timer.isActive());
        ASSERT_TRUE(waitUntil([] { return !vm().isProfileUpdating(); }));
        EXPECT_EQ(countdown(), 59);
        EXPECT_TRUE(timer.isActive());

        // 29 ticks from 59 leave 30. A second confirmed request restarts the countdown at 59, and
        // one tick lowers it to 58.
        timer.tick(29);
        EXPECT_EQ(countdown(), 30);
        ASSERT_TRUE(requestAnswered());
        EXPECT_EQ(countdown(), 59);
        timer.tick();
        EXPECT_EQ(countdown(), 58);

        // A refused send maps to its own key but leaves the running countdown at 58 and the timer
        // active.
        rpc.replyOnce("login.sendVerifyCode", FakeRpcService::Reply::error(20224, "not stored"));
        ASSERT_TRUE(requestAnswered());
        EXPECT_EQ(vm().errorMessageKey(), "AccountErrVerifyCodeInsertError");
        EXPECT_EQ(countdown(), 58);
        EXPECT_TRUE(timer.isActive());

        // 57 ticks from 58 leave 1, still running; the last tick reaches 0 and stops the timer, so
        // the next row starts from idle.
        timer.tick(57);
        EXPECT_TRUE(timer.isActive());
        timer.tick();
        EXPECT_EQ(countdown(), 0);
        EXPECT_FALSE(timer.isActive());
    }
}

// The profile service would neither send nor answer these without a user
// record, so they are refused before they start.
TEST_F(AccountVMTest, ChangesThatNeedAUserAreRefusedWithoutOne)
{
    // No signIn here, so no user record exists and these requests are refused without waiting.
    const struct
    {
        const char *name;
        std::function<void()> request;
    } rows[] = {
        {"identifier", [] { vm().changeIdentifier("new@example.org", "1"); }},
        {"password", [] { vm().changePassword("n3w", "1"); }},
        {"password code", [] { vm().sendCodeForPasswordReset(); }},
    };
    QSignalSpy busy(&vm(), &AccountVM::isProfileUpdatingChanged);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        vm().setErrorMessage("old text");
        // The key is cleared first, so the refusal key produces exactly one change signal.
        vm().setErrorMessageKey(QString());
        QSignalSpy keys(&vm(), &AccountVM::errorMessageKeyChanged);
        row.request();
        ASSERT_EQ(keys.count(), 1);
        EXPECT_EQ(vm().errorMessageKey(), "AccountErrUserTokenInvalid");
        EXPECT_EQ(vm().errorMessage(), QString());
    }
    EXPECT_EQ(busy.count(), 0);

    // Only this one reaches the service.
    vm().updateProfile("Nick", "", 0);
    // The fake saw only one call in total, which shows that the three refused requests sent
    // nothing.
    ASSERT_TRUE(rpc.waitForCalls(1));
    ASSERT_TRUE(waitUntil([] { return !vm().isProfileUpdating(); }));
    ASSERT_EQ(rpc.calls().size(), 1);
    EXPECT_EQ(rpc.calls().at(0).method, "user.updateProfile");
}

// The file dialog hands back a URL; the upload gets a local path. A file
// that cannot be read fails the upload with the uploader's text, which
// names the path it was given.
TEST_F(AccountVMTest, AvatarFilesAreTakenAsLocalPaths)
{
    // The first request offers the user's pictures folder as a file URL.
    QSignalSpy folders(&vm(), &AccountVM::sigRequestSelectAvatar);
    vm().selectAndUploadAvatar();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_FALSE(pictures.isEmpty());
    ASSERT_EQ(folders.count(), 1);
    EXPECT_EQ(folders.at(0).at(0).toString(), "file://" + pictures);

    const struct
    {
        const char *name;
        std::function<void()> action;
        QString selected; // empty: nothing selected
        QString uploaded; // empty: nothing uploaded
    } rows[] = {
        {"empty", [] { vm().applyAvatarFilePath(""); }, "", ""},
        {"web address", [] { vm().applyAvatarFilePath("https://img.example.org/me.png"); }, "", ""},
        {"picked file", [] { vm().applyAvatarFilePath("file:///nowhere/photos/me.png"); },
         "file:///nowhere/photos/me.png", "/nowhere/photos/me.png"},
        {"plain path", [] { vm().uploadAvatar("/nowhere/pictures/me.png"); }, "", "/nowhere/pictures/me.png"},
        {"file URL", [] { vm().uploadAvatar("file:///nowhere/pictures/you.png"); }, "",
         "/nowhere/pictures/you.png"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        vm().setErrorMessage(QString());
        // OldKey lets ignored rows show the key untouched, while uploading rows clear it.
        vm().setErrorMessageKey("OldKey");
        QSignalSpy selected(&vm(), &AccountVM::avatarSelected);
        QSignalSpy busy(&vm(), &AccountVM::isProfileUpdatingChanged);
        row.action();
        ASSERT_TRUE(waitUntil([] { return !vm().isProfileUpdating(); }));
        if (row.selected.isEmpty()) {
            EXPECT_EQ(selected.count(), 0);
        } else {
            ASSERT_EQ(selected.count(), 1);
            EXPECT_EQ(selected.at(0).at(0).toString(), row.selected);
        }
        if (row.uploaded.isEmpty()) {
            EXPECT_EQ(busy.count(), 0);
            EXPECT_EQ(vm().errorMessageKey(), "OldKey");
        } else {
            // Busy goes on and off once each. The files do not exist, so the uploader fails with
            // text that names the local path it got.
            EXPECT_EQ(busy.count(), 2);
            EXPECT_EQ(vm().errorMessage(), "Cannot open file: " + row.uploaded);
            EXPECT_EQ(vm().errorMessageKey(), QString());
        }
    }

    vm().selectAndUploadAvatar();
    ASSERT_EQ(folders.count(), 2);
    // The folder offered now is that of the picked file, not those of the later plain uploads, so
    // only a selection updates it. No call reached the fake, because every upload failed reading
    // its file.
    EXPECT_EQ(folders.at(1).at(0).toString(), "file:///nowhere/photos");
    EXPECT_TRUE(rpc.calls().isEmpty());
}

TEST_F(AccountVMTest, DeletingOnlyAsksForAConfirmation)
{
    signIn();
    const qsizetype calls = rpc.calls().size();
    Announcements announcements;
    // Deleting only announces the request for confirmation, and navigating announces the login
    // page; neither sends a call.
    vm().deleteAccount();
    vm().navigateToLogin();
    EXPECT_EQ(announcements.seen(), (QStringList{"accountDeleteConfirm", "showLoginPage"}));

    // The profile fetch that follows is the only call that goes out.
    QSignalSpy busy(&vm(), &AccountVM::isProfileUpdatingChanged);
    // Refreshing the profile sends only the fetch and never sets the busy flag.
    vm().refreshProfile();
    ASSERT_TRUE(rpc.waitForCalls(int(calls) + 1));
    EXPECT_EQ(rpc.lastCall().method, "user.getUserInfo");
    EXPECT_EQ(rpc.calls().size(), calls + 1);
    EXPECT_EQ(busy.count(), 0);
    EXPECT_TRUE(vm().isLoggedIn());
}

TEST(AccountVMRegion, IsDomesticOnlyInTheDomesticRegion)
{
    // Runs without the fixture or a fake service. The last switch leaves the region Global.
    EXPECT_FALSE(vm().isDomestic()) << "no region provider";
    RegionManager::getInstance()->switchRegion(RegionType::Domestic);
    EXPECT_TRUE(vm().isDomestic());
    RegionManager::getInstance()->switchRegion(RegionType::Global);
    EXPECT_FALSE(vm().isDomestic());
}
