/*
 * Tests the account dialogs for login, password reset and registration as live QML, driven through
 * a harness over a fake RPC service and a fake browser. SetUp registers the view models as context
 * properties before anything loads. Each test then calls load, which picks the region and builds
 * the three dialogs from kHost with the login dialog open. The helpers find items by object name
 * below a dialog, fill or type into their inner text fields and click them. The tests then check
 * validation messages, which buttons are enabled, the terms gate, the region's pages, theme
 * glyphs, kept input, request outcomes, the shared code countdown and that the module loads.
 */
#include "app/code/analytics/AnalyticsManager.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/view_model/account/AccountVM.h"
#include "app/code/view_model/account/LoginVM.h"
#include "app/code/view_model/account/RegisterVM.h"
#include "app/code/view_model/global/GlobalViewModel.h"

#include "ItemLookup.h"
#include "cloud/AuthTestSupport.h"
#include "support/FakeBrowser.h"
#include "support/QmlHarness.h"
#include "viewmodel/AccountVMSupport.h"
#include "viewmodel/LoadedTranslation.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace tavro::test;

namespace {

// The three account dialogs as the main window holds them: on the overlay
// layer, wired to open one another.
const char *const kHost = R"(
    import QtQuick
    import Singleton
    import Account
    Item {
        Item { id: layer; anchors.fill: parent; z: 500; visible: false }
        LoginDlg {
            id: loginDialog
            anchors.centerIn: parent
            onOutputOpenRegister: registerDialog.open()
            onOutputOpenForgotPassword: forgotDialog.open()
        }
        ForgotPasswordDlg { id: forgotDialog; anchors.centerIn: parent }
        RegisterDlg {
            id: registerDialog
            anchors.centerIn: parent
            onOutputOpenLogin: loginDialog.open()
        }
        Component.onCompleted: VXDialogManager.container = layer
    }
)";

// Counts the events whose name equals the given one; an empty list gives 0.
int countEvents(const QList<AnalyticsEvent> &events, const QString &name)
{
    int count = 0;
    for (const AnalyticsEvent &event : events)
        count += event.event == name ? 1 : 0;
    return count;
}

// Holds the view models, fakes and harness shared by every test, and the three dialog pointers
// that load sets.
class AccountViews : public ::testing::Test
{
protected:
    // The context properties must exist before harness.load, because the dialogs in kHost bind to
    // these names when they are created.
    void SetUp() override
    {
        harness.setContextProperty(QStringLiteral("loginVM"), &login);
        harness.setContextProperty(QStringLiteral("registerVM"), &registration);
        // The AccountVM singleton is exposed by pointer and is not a member, so it outlives each
        // test.
        harness.setContextProperty(QStringLiteral("accountVM"), AccountVM::getInstance());
        harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &global);
        // The translation is built in place once the harness exists, because it takes the
        // harness's engine; the expected messages in the tests are English text.
        english.emplace(LanguageType::English, &harness.engine());
        // The returned events are dropped here, so the counts the terms test takes later cover
        // only what its own clicks caused.
        takeEvents();
    }

    // The dialogs as made in the region; the login dialog open.
    void load(bool domestic)
    {
        // The region must be chosen before the host is loaded, since it decides whether the
        // domestic or the global login and registration pages are built.
        useFakeService(rpc, domestic);
        // An ASSERT inside this helper returns from load alone, not from the calling test.
        ASSERT_NE(harness.load(kHost, QSize(900, 1000)), nullptr);
        loginDialog = harness.item(QStringLiteral("dialog_login"));
        forgotDialog = harness.item(QStringLiteral("dialog_forgot_password"));
        registerDialog = harness.item(QStringLiteral("dialog_register"));
        // All three dialogs must be found by object name before any test drives them.
        ASSERT_TRUE(loginDialog && forgotDialog && registerDialog);
        open(loginDialog);
    }

    void open(QQuickItem *dialog)
    {
        // Calls the QML function open by name, then settles so bindings and visibility have caught
        // up before anything is checked.
        QMetaObject::invokeMethod(dialog, "open");
        harness.settle();
    }

    // Reads the dialog's own inputIsOpen flag rather than item visibility.
    static bool isOpen(QQuickItem *dialog) { return dialog->property("inputIsOpen").toBool(); }

    static QQuickItem *below(QQuickItem *root, const QString &name)
    {
        // The EXPECT logs the missing name as a non-fatal failure but still returns null, so
        // callers either guard with if or ASSERT on the result.
        QQuickItem *found = qobject_cast<QQuickItem *>(objectBelow(root, name));
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // The text field of a library input or code row.
    static QQuickItem *field(QQuickItem *root, const QString &name) { return below(root, name + "_input"); }

    // Assigns the text property at once, without keystrokes, unlike type; if the field is missing,
    // nothing is set beyond the failure that below records.
    static void setText(QQuickItem *root, const QString &name, const QString &text)
    {
        if (QQuickItem *input = field(root, name))
            input->setProperty("text", text);
    }

    static QString text(QQuickItem *root, const QString &name)
    {
        // An empty string stands for a missing field, after below has logged it.
        QQuickItem *input = field(root, name);
        return input ? input->property("text").toString() : QString();
    }

    // Typed key by key into an empty field, as the user would.
    void type(QQuickItem *root, const QString &name, const QString &keys)
    {
        // The field is emptied and focused first, so that the key clicks sent to the window land
        // in it. Each character goes through toLatin1, so only Latin-1 keys can be typed.
        QQuickItem *input = field(root, name);
        ASSERT_NE(input, nullptr);
        input->setProperty("text", QString());
        input->forceActiveFocus();
        for (const QChar key : keys)
            QTest::keyClick(harness.window(), key.toLatin1());
        // Settling after the last key lets length limits and filters act before the text is read
        // back.
        harness.settle();
    }

    void click(QQuickItem *root, const QString &name)
    {
        if (QQuickItem *item = below(root, name))
            harness.click(item);
    }

    // A missing item counts as disabled.
    bool enabled(QQuickItem *root, const QString &name) const
    {
        QQuickItem *item = below(root, name);
        return item && item->isEnabled();
    }

    QQuickItem *loginPage() const
    {
        // The global page is looked up first without logging a failure, so only a missing domestic
        // page, the fallback, is reported.
        QQuickItem *page = qobject_cast<QQuickItem *>(objectBelow(loginDialog, QStringLiteral("comp_login_global")));
        return page ? page : below(loginDialog, QStringLiteral("comp_login_cn"));
    }

    // A complete, valid registration on the global page.
    void fillRegistration()
    {
        setText(registerDialog, "input_register_primary", "new@example.org");
        setText(registerDialog, "input_account_password", "secret_1");
        setText(registerDialog, "input_register_confirm_password", "secret_1");
        setText(registerDialog, "input_register_verify_code", "123456");
        below(registerDialog, "comp_login_terms_row")->setProperty("checked", true);
    }

    // Members are built in declaration order and destroyed in reverse. The harness therefore goes
    // before the view models it exposes, and the translation goes before the harness whose engine
    // it took.
    FakeRpcService rpc;
    FakeBrowser browser;
    GlobalViewModel global;
    LoginVM login;
    RegisterVM registration;
    QmlHarness harness;
    std::optional<Translation> english;
    // These point into the harness's item tree and are replaced on each load.
    QQuickItem *loginDialog = nullptr;
    QQuickItem *forgotDialog = nullptr;
    QQuickItem *registerDialog = nullptr;
};

} // namespace

// Each input shows the message of its first failing rule; the password
// fields take at most 40 characters; a confirmation follows the password
// it repeats without being retyped.
TEST_F(AccountViews, InputsApplyTheirRulesInOrder)
{
    // Rows are grouped by region so the loop needs only two loads: five domestic rows, then seven
    // global ones.
    const struct
    {
        bool domestic;
        const char *input;
        const char *text;
        const char *error; // empty: valid
    } rows[] = {
        {true, "input_login_cn_phone", "13912345678", ""},
        {true, "input_login_cn_phone", "12912345678", "Please enter a valid mobile number"},
        {true, "input_login_cn_phone", "1391234567", "Please enter a valid mobile number"},
        {true, "input_login_cn_phone", "139123456789", "Please enter a valid mobile number"},
        {true, "input_register_primary", "12912345678", "Please enter a valid mobile number"},
        {false, "input_login_global_email", "user@example", "Please enter a valid email address"},
        {false, "input_login_global_email", "us er@example.org", "Please enter a valid email address"},
        {false, "input_login_global_email", "user@example.org", ""},
        {false, "input_register_primary", "user@example", "Please enter a valid email address"},
        {false, "input_account_password", "ab-1", "Password may only contain numbers, letters, and underscores"},
        {false, "input_account_password", "abcde", "Password must be at least 6 characters long"},
        {false, "input_account_password", "abc_12", ""},
    };
    // Starts empty, so the first row always loads. An empty optional compares unequal to either
    // bool.
    std::optional<bool> loaded;
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.input) + " " + row.text);
        if (loaded != row.domestic) {
            load(row.domestic);
            loaded = row.domestic;
        }
        // The registration form's inputs in its dialog, the others in the
        // login dialog.
        QQuickItem *dialog = QString::fromLatin1(row.input).startsWith("input_register") ? registerDialog : loginDialog;
        // isValid and errorMessage live on the input component itself, while setText writes to its
        // inner _input field.
        QQuickItem *input = below(dialog, row.input);
        ASSERT_NE(input, nullptr);
        // The order of the rules shows in the rows. "ab-1" breaks both the character rule and the
        // 6-character minimum, but the character message wins. "abcde" has only characters that
        // are allowed and fails on length alone.
        setText(dialog, row.input, row.text);
        // A row with an empty message expects the input to be valid, and any other row expects it
        // to be invalid.
        EXPECT_EQ(input->property("isValid").toBool(), *row.error == '\0');
        EXPECT_EQ(input->property("errorMessage").toString(), QString::fromUtf8(row.error));
    }

    // Typing 41 keys, with the limit of 40, must drop the last keystroke rather than the whole
    // text.
    type(loginDialog, "input_account_password", QString(41, QLatin1Char('a')));
    EXPECT_EQ(text(loginDialog, "input_account_password").size(), 40);
    // The reset and registration confirmations are checked the same way; the login dialog has
    // none.
    for (QQuickItem *dialog : {forgotDialog, registerDialog}) {
        const QString confirm = dialog == forgotDialog ? "input_forgot_pwd_confirm" : "input_register_confirm_password";
        SCOPED_TRACE(confirm.toStdString());
        // maximumLength sits on the inner text field, which is why field is used here and below
        // for the validity flags.
        EXPECT_EQ(field(dialog, confirm)->property("maximumLength").toInt(), 40);
        QQuickItem *input = below(dialog, confirm);
        setText(dialog, "input_account_password", "secret_1");
        setText(dialog, confirm, "secret_1");
        EXPECT_TRUE(input->property("isValid").toBool());
        // Only the password changes here. The confirmation must re-check itself: "secret_1"
        // against "secret_2" fails, and restoring "secret_1" clears both the flag and the message.
        setText(dialog, "input_account_password", "secret_2");
        EXPECT_FALSE(input->property("isValid").toBool());
        EXPECT_EQ(input->property("errorMessage").toString(), "Passwords do not match");
        setText(dialog, "input_account_password", "secret_1");
        EXPECT_TRUE(input->property("isValid").toBool());
        EXPECT_EQ(input->property("errorMessage").toString(), QString());
    }
}

// Continue is enabled only once everything it sends is valid and nothing
// is in flight; the login's stays clickable without the terms tick.
TEST_F(AccountViews, ContinueWaitsForValidInputsAndNoRequestInFlight)
{
    load(false);
    QQuickItem *page = loginPage();
    ASSERT_NE(page, nullptr);
    using Texts = QList<std::pair<const char *, const char *>>;
    const struct
    {
        const char *name;
        QQuickItem *dialog;
        const char *loginMode;
        Texts texts;
        bool terms;
        // Switches a view-model loading flag on before the check and off after it; null means no
        // request is in flight.
        std::function<void(bool)> busy;
        const char *button;
        bool enabled;
    } rows[] = {
        {"login password", loginDialog, "password",
         {{"input_login_global_email", "a@example.org"}, {"input_account_password", "abc123"}}, false,
         nullptr, "btn_account_continue", true},
        {"login password, e-mail invalid", loginDialog, "password",
         {{"input_login_global_email", "a@example"}, {"input_account_password", "abc123"}}, true, nullptr,
         "btn_account_continue", false},
        {"login password, password empty", loginDialog, "password",
         {{"input_login_global_email", "a@example.org"}, {"input_account_password", ""}}, true, nullptr,
         "btn_account_continue", false},
        {"login password, signing in", loginDialog, "password",
         {{"input_login_global_email", "a@example.org"}, {"input_account_password", "abc123"}}, true,
         [this](bool on) { login.setIsLoading(on); }, "btn_account_continue", false},
        {"login code of 3", loginDialog, "code",
         {{"input_account_identifier", "a@example.org"}, {"input_account_verify_code", "123"}}, true, nullptr,
         "btn_account_continue", false},
        {"login code of 4", loginDialog, "code",
         {{"input_account_identifier", "a@example.org"}, {"input_account_verify_code", "1234"}}, false, nullptr,
         "btn_account_continue", true},
        {"login code, identifier invalid", loginDialog, "code",
         {{"input_account_identifier", "a@"}, {"input_account_verify_code", "1234"}}, true, nullptr,
         "btn_account_continue", false},
        {"registration", registerDialog, nullptr,
         {{"input_register_primary", "a@example.org"}, {"input_account_password", "abc123"},
          {"input_register_confirm_password", "abc123"}, {"input_register_verify_code", "1234"}},
         true, nullptr, "btn_account_continue", true},
        {"registration without terms", registerDialog, nullptr,
         {{"input_register_primary", "a@example.org"}, {"input_account_password", "abc123"},
          {"input_register_confirm_password", "abc123"}, {"input_register_verify_code", "1234"}},
         false, nullptr, "btn_account_continue", false},
        {"registration, confirmation differs", registerDialog, nullptr,
         {{"input_register_primary", "a@example.org"}, {"input_account_password", "abc123"},
          {"input_register_confirm_password", "abc124"}, {"input_register_verify_code", "1234"}},
         true, nullptr, "btn_account_continue", false},
        {"registration, confirmation empty", registerDialog, nullptr,
         {{"input_register_primary", "a@example.org"}, {"input_account_password", "abc123"},
          {"input_register_confirm_password", ""}, {"input_register_verify_code", "1234"}},
         true, nullptr, "btn_account_continue", false},
        {"registration, code of 3", registerDialog, nullptr,
         {{"input_register_primary", "a@example.org"}, {"input_account_password", "abc123"},
          {"input_register_confirm_password", "abc123"}, {"input_register_verify_code", "123"}},
         true, nullptr, "btn_account_continue", false},
        {"registration in flight", registerDialog, nullptr,
         {{"input_register_primary", "a@example.org"}, {"input_account_password", "abc123"},
          {"input_register_confirm_password", "abc123"}, {"input_register_verify_code", "1234"}},
         true, [this](bool on) { registration.setIsLoading(on); }, "btn_account_continue", false},
        {"reset", forgotDialog, nullptr,
         {{"input_forgot_pwd_identifier", "a@example.org"}, {"input_account_password", "abc123"},
          {"input_forgot_pwd_confirm", "abc123"}, {"input_forgot_pwd_verify_code", "1234"}},
         false, nullptr, "btn_forgot_pwd_continue", true},
        {"reset, confirmation differs", forgotDialog, nullptr,
         {{"input_forgot_pwd_identifier", "a@example.org"}, {"input_account_password", "abc123"},
          {"input_forgot_pwd_confirm", "abc12"}, {"input_forgot_pwd_verify_code", "1234"}},
         false, nullptr, "btn_forgot_pwd_continue", false},
        {"reset, code of 3", forgotDialog, nullptr,
         {{"input_forgot_pwd_identifier", "a@example.org"}, {"input_account_password", "abc123"},
          {"input_forgot_pwd_confirm", "abc123"}, {"input_forgot_pwd_verify_code", "123"}},
         false, nullptr, "btn_forgot_pwd_continue", false},
        {"reset in flight", forgotDialog, nullptr,
         {{"input_forgot_pwd_identifier", "a@example.org"}, {"input_account_password", "abc123"},
          {"input_forgot_pwd_confirm", "abc123"}, {"input_forgot_pwd_verify_code", "1234"}},
         false, [this](bool on) { login.setIsResetLoading(on); }, "btn_forgot_pwd_continue", false},
    };
    // All rows reuse one loaded set of dialogs, so each row writes every field that its check
    // depends on.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Only login rows choose a mode, through the page's loginMode_ property; the page is the
        // global one, since the region is global.
        if (row.loginMode)
            page->setProperty("loginMode_", QString::fromLatin1(row.loginMode));
        for (const auto &[input, value] : row.texts)
            setText(row.dialog, input, value);
        // objectBelow, not below, because the reset dialog has no terms row and that must not be
        // logged as a failure.
        if (QQuickItem *terms = qobject_cast<QQuickItem *>(objectBelow(row.dialog, "comp_login_terms_row")))
            terms->setProperty("checked", row.terms);
        if (row.busy)
            row.busy(true);
        QQuickItem *button = below(row.dialog, row.button);
        ASSERT_NE(button, nullptr);
        // Login rows with the terms unticked still expect Continue enabled; the tick is enforced
        // at click time instead. Codes of 3 characters disable and codes of 4 enable.
        EXPECT_EQ(button->isEnabled(), row.enabled);
        // The button's spinner state must follow the view-model flag, and it is shown exactly in
        // the rows that set one.
        EXPECT_EQ(button->property("inputIsLoading").toBool(), bool(row.busy));
        // The flag is cleared again so the next row starts idle.
        if (row.busy)
            row.busy(false);
    }
}

// Without the tick, Continue and the Google button only show the warning
// toast; with it the login reaches the service. The links open the
// region's pages in the browser.
TEST_F(AccountViews, TheTermsTickGuardsEverySignIn)
{
    load(false);
    // The warning toast sits inside the login dialog; its text and kind are checked before it is
    // ever shown.
    QQuickItem *toast = below(loginDialog, "dialog_login_terms_warning");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->property("intputText").toString(), "Please agree to the Terms of Use and Privacy Policy first.");
    EXPECT_EQ(toast->property("inputType").toString(), "Warning");
    // Each warning is counted through the toast's open signal.
    QSignalSpy warned(toast, SIGNAL(open()));
    setText(loginDialog, "input_login_global_email", "a@example.org");
    setText(loginDialog, "input_account_password", "abc123");

    // With valid inputs but no tick, both Continue and Google must open the toast, two in all, and
    // reach neither the browser nor the service.
    click(loginDialog, "btn_account_continue");
    click(loginDialog, "comp_login_global_google");
    EXPECT_EQ(warned.count(), 2);
    EXPECT_TRUE(toast->isVisible());
    // A login would have left the logged-out state at once.
    EXPECT_TRUE(browser.urls().isEmpty());
    EXPECT_EQ(login.authState(), 0);
    const QList<AnalyticsEvent> nothing = takeEvents();
    // Neither analytics event may be recorded while the terms are unticked.
    EXPECT_EQ(countEvents(nothing, "login_attempt"), 0);
    EXPECT_EQ(countEvents(nothing, "oauth_started"), 0);

    // Clicking the checkbox itself must tick the row that Continue reads.
    click(loginDialog, "chk_login_terms_agree");
    EXPECT_TRUE(below(loginDialog, "comp_login_terms_row")->property("checked").toBool());
    // The single queued error makes this login fail, so the dialog must stay open afterwards.
    rpc.replyOnce("login.loginWithEmailPwd", FakeRpcService::Reply::error(20001, "wrong"));
    click(loginDialog, "btn_account_continue");
    // Still 2: with the tick in place, no new warning is shown.
    EXPECT_EQ(warned.count(), 2);
    ASSERT_TRUE(rpc.waitForCalls(1));
    EXPECT_EQ(rpc.lastCall().method, "login.loginWithEmailPwd");
    // Field 1 of the request must carry the e-mail address typed above.
    EXPECT_EQ(pbString(rpc.lastCall().fields, 1), "a@example.org");
    EXPECT_EQ(countEvents(takeEvents(), "login_attempt"), 1);
    // Waits up to 10 seconds for the failed reply to move authState to 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return login.authState() == 1; }, 10000));
    EXPECT_TRUE(isOpen(loginDialog)) << "a failed login keeps the dialog";

    // The URLs come from the current region's provider, and the clicks must open them in click
    // order. No URL was opened earlier in this test, so the list holds just these two.
    const AgreementUrls urls = RegionManager::getInstance()->provider()->agreementUrls();
    click(loginDialog, "comp_login_terms_row_terms_of_use");
    click(loginDialog, "comp_login_terms_row_privacy_policy");
    QStringList opened;
    for (const QUrl &url : browser.urls())
        opened.append(url.toString());
    EXPECT_EQ(opened, (QStringList{urls.termsOfServiceUrl, urls.privacyPolicyUrl}));
}

// The domestic pages ask for a mobile number with numeric codes and offer
// no browser sign-in; the global ones ask for an e-mail address and offer
// Google. The sign-up link leads to the region's registration page.
TEST_F(AccountViews, TheRegionChoosesThePages)
{
    const struct
    {
        bool domestic;
        const char *loginPage;
        const char *registerPage;
        const char *identifier;
        const char *placeholder;
        const char *typedCode;
        const char *code;
    } rows[] = {
        {true, "comp_login_cn", "comp_register_cn", "input_login_cn_phone", "Mobile Number", "12ab34", "1234"},
        {false, "comp_login_global", "comp_register_global", "input_login_global_email", "Email", "ab12cd34",
         "ab12cd"},
    };
    // Each row loads afresh in its region; the login dialog is closed at the end of the row.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.loginPage);
        load(row.domestic);
        QQuickItem *page = below(loginDialog, row.loginPage);
        ASSERT_NE(page, nullptr);
        // Both the login identifier and the reset identifier show the region's placeholder.
        EXPECT_EQ(field(page, row.identifier)->property("placeholderText").toString(), row.placeholder);
        EXPECT_EQ(field(forgotDialog, "input_forgot_pwd_identifier")->property("placeholderText").toString(),
                  row.placeholder);
        // The domestic page may have no Google button at all, so its absence is not logged.
        QQuickItem *google = qobject_cast<QQuickItem *>(objectBelow(page, QStringLiteral("comp_login_global_google")));
        EXPECT_EQ(google && google->isVisible(), !row.domestic);
        QQuickItem *apple = qobject_cast<QQuickItem *>(objectBelow(page, QStringLiteral("comp_login_global_apple")));
        EXPECT_FALSE(apple && apple->isVisible()) << "no region offers Apple";
        const QString signUp = below(page, "comp_login_sign_up_row")->property("text").toString();
        // The sign-up text must be a link to signUp that ends with the identifier kind, for
        // example " with Email".
        EXPECT_TRUE(signUp.startsWith("No account? <a href='signUp'")) << signUp.toStdString();
        EXPECT_TRUE(signUp.endsWith(QStringLiteral(" with %1").arg(row.placeholder))) << signUp.toStdString();

        // Switching to code mode and settling makes the code input usable before typing into it.
        page->setProperty("loginMode_", "code");
        harness.settle();
        // The filtering shows in the typed text: domestic "12ab34" keeps digits only, giving
        // "1234", while global "ab12cd34" is cut to 6 characters, giving "ab12cd".
        type(page, "input_account_verify_code", row.typedCode);
        EXPECT_EQ(text(page, "input_account_verify_code"), row.code);
        EXPECT_NE(objectBelow(registerDialog, row.registerPage), nullptr);

        // Emits linkActivated as a click on the link would. kHost's onOutputOpenRegister then
        // opens the registration dialog, while the login dialog closes.
        QMetaObject::invokeMethod(below(page, "comp_login_sign_up_row"), "linkActivated", Q_ARG(QString, "signUp"));
        harness.settle();
        EXPECT_FALSE(isOpen(loginDialog));
        EXPECT_TRUE(isOpen(registerDialog));
        // The registration code field filters the same way as the login one.
        type(registerDialog, "input_register_verify_code", row.typedCode);
        EXPECT_EQ(text(registerDialog, "input_register_verify_code"), row.code);

        // The sign-in link goes back through onOutputOpenLogin in kHost.
        click(registerDialog, "comp_register_sign_in_row_sign_in");
        EXPECT_FALSE(isOpen(registerDialog));
        EXPECT_TRUE(isOpen(loginDialog));
        QMetaObject::invokeMethod(loginDialog, "close");
    }
}

// The glyphs of the sign-in buttons; the Apple one has a lighter variant
// for the dark theme.
TEST_F(AccountViews, TheSignInGlyphsFollowTheTheme)
{
    load(false);
    // The glyph is taken as the source of the button's first child item; an empty string means the
    // button or its child is missing.
    const auto picture = [&](const char *button) {
        QQuickItem *item = below(loginDialog, button);
        return item && !item->childItems().isEmpty() ? item->childItems().at(0)->property("source").toString()
                                                      : QString();
    };
    const struct
    {
        int themeMode;
        const char *google;
        const char *apple;
    } rows[] = {
        {0, "qrc:res2/data/image/icon/login/google.svg", "qrc:res2/data/image/icon/login/apple.svg"},
        {1, "qrc:res2/data/image/icon/login/google.svg", "qrc:res2/data/image/icon/login/apple_dark.svg"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.themeMode);
        // Setting themeModeId on the global view model must switch the Apple glyph: mode 1 gives
        // apple_dark.svg, while Google keeps one glyph in both modes.
        global.setProperty("themeModeId", row.themeMode);
        harness.settle();
        EXPECT_EQ(picture("comp_login_global_google"), row.google);
        EXPECT_EQ(picture("comp_login_global_apple"), row.apple);
    }
}

// Closing the login dialog gives up a browser sign-in that waits, and
// nothing else.
TEST_F(AccountViews, ClosingTheLoginDialogCancelsABrowserSignIn)
{
    load(false);
    // Counts every authState change from here on.
    QSignalSpy states(&login, &LoginVM::authStateChanged);
    // Closing with nothing pending must not touch authState.
    click(loginDialog, "dialog_login_close");
    EXPECT_FALSE(isOpen(loginDialog));
    EXPECT_EQ(states.count(), 0);

    open(loginDialog);
    // The tick is set directly so that Google starts an authorization instead of the warning.
    below(loginDialog, "comp_login_terms_row")->setProperty("checked", true);
    click(loginDialog, "comp_login_global_google");
    EXPECT_EQ(browser.urls().size(), 1);
    // One URL opened and authState 2 while the browser sign-in waits, with the button dimmed to
    // half opacity.
    EXPECT_EQ(login.authState(), 2);
    QQuickItem *google = below(loginDialog, "comp_login_global_google");
    EXPECT_DOUBLE_EQ(google->opacity(), 0.5);
    // A second click while waiting must open no second URL.
    click(loginDialog, "comp_login_global_google");
    EXPECT_EQ(browser.urls().size(), 1) << "no second authorization while one runs";

    // Closing now gives up the pending sign-in: authState 1, no loading, full opacity.
    click(loginDialog, "dialog_login_close");
    EXPECT_FALSE(isOpen(loginDialog));
    EXPECT_EQ(login.authState(), 1);
    EXPECT_FALSE(login.isLoading());
    EXPECT_DOUBLE_EQ(google->opacity(), 1.0);
}

// What was typed stays when the mode switches and when a dialog closes and
// opens again, masked fields and the terms tick included.
TEST_F(AccountViews, TypedTextsOutliveModeSwitchesAndClosing)
{
    load(false);
    QQuickItem *page = loginPage();
    setText(loginDialog, "input_login_global_email", "a@example.org");
    setText(loginDialog, "input_account_password", "abc123");
    below(loginDialog, "comp_login_terms_row")->setProperty("checked", true);

    // The verification-code link switches the page to code mode, which hides the e-mail field and
    // shows the separate identifier and code input.
    click(loginDialog, "comp_login_forgot_pwd_row_verification_code");
    EXPECT_EQ(page->property("loginMode_").toString(), "code");
    EXPECT_FALSE(below(loginDialog, "input_login_global_email")->isVisible());
    EXPECT_TRUE(below(loginDialog, "comp_account_identifier_code_input")->isVisible());
    // The identifier is its own field, so it is filled independently of the e-mail one.
    setText(loginDialog, "input_account_identifier", "b@example.org");
    click(loginDialog, "comp_login_forgot_pwd_row_password");
    EXPECT_EQ(page->property("loginMode_").toString(), "password");

    // After closing and reopening, the e-mail, masked password, code-mode identifier and tick must
    // all survive.
    click(loginDialog, "dialog_login_close");
    open(loginDialog);
    EXPECT_EQ(text(loginDialog, "input_login_global_email"), "a@example.org");
    EXPECT_EQ(text(loginDialog, "input_account_password"), "abc123");
    EXPECT_EQ(text(loginDialog, "input_account_identifier"), "b@example.org");
    EXPECT_TRUE(below(loginDialog, "comp_login_terms_row")->property("checked").toBool());

    // The form is filled before the dialog first opens. Continue enabled after close and reopen
    // shows every field and the tick survived.
    fillRegistration();
    open(registerDialog);
    click(registerDialog, "dialog_register_close");
    open(registerDialog);
    EXPECT_EQ(text(registerDialog, "input_register_primary"), "new@example.org");
    EXPECT_EQ(text(registerDialog, "input_register_confirm_password"), "secret_1");
    EXPECT_TRUE(enabled(registerDialog, "btn_account_continue"));
}

// "Forgot Password?" opens the reset above the login dialog; a reset that
// succeeds closes it, one that fails leaves it usable.
TEST_F(AccountViews, TheResetClosesOnlyOnSuccess)
{
    load(false);
    // The reset opens on top of the login dialog, which stays open.
    click(loginDialog, "comp_login_forgot_pwd_row_forgot_password");
    ASSERT_TRUE(isOpen(forgotDialog));
    EXPECT_TRUE(isOpen(loginDialog));
    setText(forgotDialog, "input_forgot_pwd_identifier", "a@example.org");
    setText(forgotDialog, "input_account_password", "n3w_pass");
    setText(forgotDialog, "input_forgot_pwd_confirm", "n3w_pass");
    setText(forgotDialog, "input_forgot_pwd_verify_code", "654321");

    // The error reply queued here answers the first reset only.
    rpc.replyOnce("login.resetPwd", FakeRpcService::Reply::error(20226, "code invalid"));
    click(forgotDialog, "btn_forgot_pwd_continue");
    // Right after the click, the request is in flight and Continue is disabled.
    EXPECT_FALSE(enabled(forgotDialog, "btn_forgot_pwd_continue"));
    ASSERT_TRUE(rpc.waitForCalls(1));
    // Once the failure arrives, the dialog stays open and Continue works again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !login.isResetLoading(); }, 10000));
    EXPECT_TRUE(isOpen(forgotDialog));
    EXPECT_TRUE(enabled(forgotDialog, "btn_forgot_pwd_continue"));
    const FakeRpcService::Call call = rpc.lastCall();
    EXPECT_EQ(call.method, "login.resetPwd");
    // Fields 2, 3 and 4 of the request carry the identifier, new password and code as typed.
    EXPECT_EQ(pbString(call.fields, 2), "a@example.org");
    EXPECT_EQ(pbString(call.fields, 3), "n3w_pass");
    EXPECT_EQ(pbString(call.fields, 4), "654321");

    // The second click succeeds; only the reset dialog closes, and the login dialog is left open.
    rpc.replyOnce("login.resetPwd", FakeRpcService::Reply::ok());
    click(forgotDialog, "btn_forgot_pwd_continue");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isOpen(forgotDialog); }, 10000));
    EXPECT_TRUE(isOpen(loginDialog));
}

// A registration keeps the form busy until the answer; success closes the
// dialog and hands over to the login dialog once, failure keeps everything
// as typed.
TEST_F(AccountViews, ARegistrationHandsOverToTheLoginDialogOnlyOnSuccess)
{
    load(false);
    // The login dialog is closed first, so seeing it open later can only come from the handover.
    QMetaObject::invokeMethod(loginDialog, "close");
    fillRegistration();
    open(registerDialog);
    // Counts how often the dialog asks for the login dialog, which kHost wires to
    // loginDialog.open().
    QSignalSpy handedOver(registerDialog, SIGNAL(outputOpenLogin()));
    QSignalSpy completed(&registration, &RegisterVM::registerCompleted);

    // The first attempt fails on the queued error. The form must be busy at once after the click
    // and keep every typed value afterwards.
    rpc.replyOnce("login.register", FakeRpcService::Reply::error(20005, "taken"));
    click(registerDialog, "btn_account_continue");
    EXPECT_TRUE(registration.isLoading());
    EXPECT_FALSE(enabled(registerDialog, "btn_account_continue"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !registration.isLoading(); }, 10000));
    EXPECT_TRUE(isOpen(registerDialog));
    EXPECT_EQ(text(registerDialog, "input_register_primary"), "new@example.org");
    EXPECT_EQ(text(registerDialog, "input_account_password"), "secret_1");
    EXPECT_TRUE(enabled(registerDialog, "btn_account_continue"));
    EXPECT_EQ(handedOver.count(), 0);

    // Created after the failed attempt, so it sees only the second one: loading on, then off, 2
    // changes.
    QSignalSpy loading(&registration, &RegisterVM::isLoadingChanged);
    click(registerDialog, "btn_account_continue");
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }, 10000));
    EXPECT_EQ(loading.count(), 2);
    EXPECT_FALSE(registration.isLoading());
    EXPECT_FALSE(isOpen(registerDialog));
    EXPECT_EQ(handedOver.count(), 1);
    EXPECT_TRUE(isOpen(loginDialog));
    // A successful registration hands over to the login dialog but leaves authState at 1.
    EXPECT_EQ(login.authState(), 1) << "registering signs nobody in";
    const FakeRpcService::Call call = rpc.lastCall();
    EXPECT_EQ(call.method, "login.register");
    // Fields 3 and 5 of the request carry the e-mail address and the code from fillRegistration.
    EXPECT_EQ(pbString(call.fields, 3), "new@example.org");
    EXPECT_EQ(pbString(call.fields, 5), "123456");
}

// Both dialogs count down from one sent code, whichever asked for it.
TEST_F(AccountViews, ACodeSentFromTheLoginPageStartsTheRegistrationCountdown)
{
    load(false);
    // The code mode exposes the identifier's send button on the login page.
    loginPage()->setProperty("loginMode_", "code");
    setText(loginDialog, "input_account_identifier", "a@example.org");
    click(loginDialog, "input_account_verify_code_send");
    ASSERT_TRUE(rpc.waitForCalls(1));
    EXPECT_EQ(rpc.lastCall().method, "login.sendVerifyCode");
    // The login page sends code kind 2 in field 2; the registration page sends 1 below.
    EXPECT_EQ(pbInt32(rpc.lastCall().fields, 2), 2);
    // The countdown the login send started is read on the registration view model, and both
    // dialogs' code inputs show the same 59.
    ASSERT_TRUE(QTest::qWaitFor([&] { return registration.smsCountdown() == 59; }, 10000));
    EXPECT_EQ(below(loginDialog, "input_account_verify_code")->property("countdown").toInt(), 59);
    EXPECT_EQ(below(registerDialog, "input_register_verify_code")->property("countdown").toInt(), 59);

    // The registration page asks for its own kind of code.
    registration.setSmsCountdown(0);
    setText(registerDialog, "input_register_primary", "new@example.org");
    open(registerDialog);
    click(registerDialog, "input_register_verify_code_send");
    ASSERT_TRUE(rpc.waitForCalls(2));
    EXPECT_EQ(rpc.lastCall().method, "login.sendVerifyCode");
    // Field 1 of the request carries the registration's primary address.
    EXPECT_EQ(pbString(rpc.lastCall().fields, 1), "new@example.org");
    EXPECT_EQ(pbInt32(rpc.lastCall().fields, 2), 1);
}

// Every file of the module loads on its own, and every listed type through
// the module, without a warning.
TEST_F(AccountViews, EveryFileOfTheModuleLoads)
{
    // A global region is set up, as for the dialog tests, before any file is loaded.
    useFakeService(rpc, false);
    // Lists the module's QML files from the resource directory; at least 16 are expected.
    const QStringList files = QDir(QStringLiteral(":/qml/View/Account")).entryList({QStringLiteral("*.qml")});
    EXPECT_GE(files.size(), 16);
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        // Each file is loaded from its qrc URL on its own, outside kHost.
        EXPECT_NE(harness.loadUrl(QUrl(QStringLiteral("qrc:/qml/View/Account/") + file)), nullptr);
    }
    // Every listed type is created once through the Account import, all in a single Column.
    EXPECT_NE(harness.load(R"(
        import QtQuick
        import Account
        Column {
            RegisterDlg {} RegisterDlgCn {} RegisterDlgGlobal {} RegisterForm {} RegisterSignInRow {}
            LoginDlg {} LoginDlgCn {} LoginDlgGlobal {} LoginForgotPwdRow {} LoginSignUpRow {} LoginTermsRow {}
            AccountContinueBtn {} AccountIdentifierCodeInput {} ForgotPasswordDlg {}
        }
    )"),
              nullptr);
}
