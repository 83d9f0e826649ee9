/*
 * Drives the account parts of the main layout's QML through a QmlHarness against a fake RPC cloud.
 * It covers the sidebar menu and its page stack, the avatar and its popup, the profile dialog's
 * pages and forms, and the error and success toasts. The fixture puts the login, register, account
 * and global view models on the engine's context before any load, writes two small page files for
 * the menu to load, and hosts VXLayout under an item that serves as the dialog layer. The account
 * view model is a process-wide singleton, so tests sign in through signIn and TearDown unloads the
 * views and signs out. Tests load the layout, act by clicks, keys, property writes or emitted
 * signals, and check named items after harness.settle().
 */
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/rpc/PbCodec.h"
#include "app/code/model/rpc/RpcClient.h"
#include "app/code/view_model/account/AccountVM.h"
#include "app/code/view_model/account/LoginVM.h"
#include "app/code/view_model/account/RegisterVM.h"
#include "app/code/view_model/global/GlobalViewModel.h"

#include "ItemLookup.h"
#include "cloud/AuthTestSupport.h"
#include "support/FakeBrowser.h"
#include "support/LogCapture.h"
#include "support/QmlHarness.h"
#include "support/TempDir.h"
#include "viewmodel/LoadedTranslation.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace tavro::test;

namespace {

// The picture the avatars show when the profile has no head image of its own. signIn clears the
// head image, so signed-in views are expected to show exactly this.
const char *const kDefaultBigAvatar = "qrc:res2/data/image/picture/login/avatar_login_big.png";

// A page the menu can load; the second kind does not declare the marks.
const char *const kMarkedPage = "import QtQuick\nItem { property string comPath; property string value }\n";
// A page made from this text has no comPath or value property, so reading comPath on it gives an
// invalid variant. InitialPageVariants tells the two files apart by that.
const char *const kPlainPage = "import QtQuick\nItem {}\n";

// VXLayout as the main window will hold it: the dialog layer above it.
QByteArray hostQml(const QString &options, const QString &initialPage, int sliderWidth, int windowWidth,
                   int widestWindowWidth)
{
    // The first arg call fills %1 and %2 with options and initialPage as QML expressions, so a
    // string must arrive already quoted, as in "\"a\"". Each later single arg fills the lowest
    // marker left: %3, then %4, then %5. The layer item sits at z 500 and becomes
    // VXDialogManager.container on completion, so dialogs open above the layout.
    return QStringLiteral(R"(
        import QtQuick
        import Singleton
        import View
        Item {
            Item { id: layer; anchors.fill: parent; z: 500; visible: false }
            VXLayout {
                anchors.fill: parent
                inputMenuOptions: %1
                inputInitialPage: %2
                inputSliderWidthN: 192
                inputSliderWidthS: 80
                inputSliderWidth: %3
                inputWindowWidth: %4
                inputStretchThreshold: 1328
                inputWidestWindowWidth: %5
            }
            Component.onCompleted: VXDialogManager.container = layer
        }
    )")
        .arg(options, initialPage)
        .arg(sliderWidth)
        .arg(windowWidth)
        .arg(widestWindowWidth)
        .toUtf8();
}

// A user.getUserInfo reply: the profile fetched after a change, with a
// picture that never leaves the machine.
QByteArray profileReply(const QString &nickname, int gender)
{
    // Builds the user message as bytes, then nests it as field 3 of the reply. Its id 4711 matches
    // the one signInWithEmail is given, and no picture field is written at all.
    QByteArray user;
    writePbVarintField(user, 1, 4711);
    writePbStringField(user, 2, nickname);
    writePbStringField(user, 3, "user@example.org");
    writePbVarintField(user, 5, quint32(gender));
    writePbStringField(user, 13, "13912345678");
    QByteArray out;
    writePbBytesField(out, 3, user);
    return out;
}

// Members are destroyed in reverse order. The harness, and with it the views, goes before the view
// models it was given as context properties, and the fake service declared first goes last.
class AccountLayoutViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Context properties are set before any load, so the layout's bindings find them when they
        // are created.
        harness.setContextProperty(QStringLiteral("loginVM"), &login);
        harness.setContextProperty(QStringLiteral("registerVM"), &registration);
        harness.setContextProperty(QStringLiteral("accountVM"), vm());
        harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &global);
        harness.setContextProperty(QStringLiteral("VXGlobalSignalSlot"), VXGlobalSignalSlot::getInstance());
        // The translation is built here against the harness's engine; the optional gives it a
        // place to wait until then.
        translation.emplace(LanguageType::English, &harness.engine());
        // Account features are on by default; AvatarFollowsSwitchAndSignIn sets this per row
        // before loading.
        global.setProperty("isAccountOpen", true);
        // Both pages are written once per test, and their file URLs are what options() puts into
        // the menu entries.
        pageA = writePage("PageA.qml", kMarkedPage);
        pageB = writePage("PageB.qml", kPlainPage);
    }

    // The session is the process's: the next test starts signed out. The
    // views go first, so that nothing of theirs answers the sign-out.
    void TearDown() override
    {
        // Loading an empty item destroys the layout and its dialogs before any sign-out signal is
        // emitted.
        harness.load("import QtQuick\nItem {}");
        harness.settle();
        // Only a signed-in session is logged out. The wait for login.loginOut to reach the fake
        // service means the call has finished before the next test begins.
        if (vm()->isLoggedIn()) {
            vm()->logout();
            EXPECT_TRUE(QTest::qWaitFor([this] { return !rpc.calls("login.loginOut").isEmpty(); }, 5000));
        }
    }

    // The same instance across all tests, which is why TearDown must sign it out.
    static AccountVM *vm() { return AccountVM::getInstance(); }

    QString writePage(const QString &name, const char *text)
    {
        // EXPECT rather than ASSERT: a failed open marks the test, but the URL is still returned.
        QFile file(dir.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return QUrl::fromLocalFile(file.fileName()).toString();
    }

    QString options(bool withPaths = true) const
    {
        // Entry A has a path and a componentName, B has only a path, and C has no compPath at all;
        // clicking C is what triggers the missing-path warning. With withPaths false, A and B keep
        // the compPath key but with an empty value.
        return QStringLiteral(R"([
            { label: "A", value: "a", icon: "", activeIcon: "", compPath: "%1", componentName: "PageA" },
            { label: "B", value: "b", icon: "", activeIcon: "", compPath: "%2" },
            { label: "C", value: "c", icon: "", activeIcon: "" }
        ])")
            .arg(withPaths ? pageA : QString(), withPaths ? pageB : QString());
    }

    // Signed in through the fake cloud before the views exist; the profile
    // keeps its picture on the machine.
    void signIn(bool domestic, int authMethod = 1)
    {
        // The profile reply is registered before signing in, so the profile fetched after sign-in
        // carries the nickname "Nick" and gender 2.
        useFakeService(rpc, domestic);
        rpc.reply("user.getUserInfo", FakeRpcService::Reply::ok(profileReply("Nick", 2)));
        ASSERT_TRUE(signInWithEmail(rpc, {4711, "Nick", "tok", 0}));
        ASSERT_TRUE(QTest::qWaitFor([] { return vm()->isLoggedIn(); }, 5000));
        // These are set after the sign-in has completed, so they are the values in place when the
        // views are loaded afterwards.
        vm()->setHeadimg(QString());
        vm()->setPhone("13912345678");
        vm()->setAuthMethod(authMethod);
    }

    // initial is a QML expression, by default the quoted menu value "a", and widestWindowWidth -1
    // means no known bound. The window is 1400 by 900.
    void loadLayout(const QString &initial = QStringLiteral("\"a\""), int sliderWidth = 192, int windowWidth = 1400,
                    int widestWindowWidth = -1)
    {
        ASSERT_NE(harness.load(hostQml(options(), initial, sliderWidth, windowWidth, widestWindowWidth),
                               QSize(1400, 900)),
                  nullptr);
        // layoutChild reads aliases from this item, so it needs loadLayout first; until then
        // layout is null.
        layout = requireNamed(harness, "comp_layout");
    }

    // A property that is missing or not an object gives a null pointer through value<QObject *>.
    QObject *layoutChild(const char *alias) const { return layout->property(alias).value<QObject *>(); }

    QString toastText(const char *name) const
    {
        // Each toast's text item is named after the toast plus "_text".
        return named(harness, QString::fromLatin1(name) + "_text")->property("text").toString();
    }

    // The profile dialog opened on a page.
    QQuickItem *openProfile(const QString &page)
    {
        // The first settle lets comp_profile_layout exist before it is looked up. The second lets
        // the page that navigateToPage chose be created.
        QObject *dialog = layoutChild("profileDialog");
        QMetaObject::invokeMethod(dialog, "open");
        harness.settle();
        QQuickItem *profileLayout = requireNamed(harness, "comp_profile_layout");
        harness.call(profileLayout, "navigateToPage", {page});
        harness.settle();
        return profileLayout;
    }

    bool enabled(const QString &name) const
    {
        QQuickItem *item = requireNamed(harness, name);
        // A missing item counts as disabled, so a lookup failure cannot read as an enabled button.
        return item && item->isEnabled();
    }

    static void setText(QQuickItem *item, const QString &text)
    {
        // The ASSERT only ends setText; the calling test goes on.
        ASSERT_NE(item, nullptr);
        item->setProperty("text", text);
    }

    FakeRpcService rpc;
    FakeBrowser browser;
    TempDir dir;
    GlobalViewModel global;
    LoginVM login;
    RegisterVM registration;
    QmlHarness harness;
    // Empty until SetUp emplaces it against the harness's engine.
    std::optional<Translation> translation;
    QString pageA;
    QString pageB;
    // Set by loadLayout to the item named comp_layout.
    QQuickItem *layout = nullptr;
};

} // namespace

// Every error key has an English text, which every language shows.
TEST_F(AccountLayoutViews, ErrorKeysTranslate)
{
    // The translation context under which the account error keys are looked up.
    const char *context = "TAVROSTUDIO";
    int keys = 0;
    // Scans codes 0 to 29999, where accountErrorKey gives an empty key for codes it does not map.
    // The total of 108 keys pins the mapping's size, so any key added or dropped shows up here.
    for (int code = 0; code < 30000; ++code) {
        const QString key = accountErrorKey(code);
        if (key.isEmpty())
            continue;
        ++keys;
        const QString text = QCoreApplication::translate(context, key.toLatin1());
        // A lookup that misses returns the key itself, as the NoSuchKeyAnywhere check below shows,
        // so a text different from the key proves that one exists.
        EXPECT_NE(text, key) << code;
        EXPECT_FALSE(text.isEmpty()) << code;
    }
    EXPECT_EQ(keys, 108);
    const struct
    {
        int code;
        const char *text;
    } rows[] = {
        {500, "Server error. Please try again later."},
        {20400, "File upload failed. Please try again later."},
        {20401, "File upload failed. Please try again later."},
        {20238, "The phone number does not match. Please check and try again."},
        {20247, "The phone number does not match. Please check and try again."},
    };
    for (const auto &row : rows)
        EXPECT_EQ(QCoreApplication::translate(context, accountErrorKey(row.code).toLatin1()), row.text) << row.code;
    // For 20224 only the key is pinned, not its text.
    EXPECT_EQ(accountErrorKey(20224), "AccountErrVerifyCodeInsertError");
    EXPECT_EQ(QCoreApplication::translate(context, "NoSuchKeyAnywhere"), "NoSuchKeyAnywhere");

    // Under Filipino, the expected texts for both keys are still the English ones.
    LanguageManagerV2::getInstance()->setCurrentLanguage(LanguageType::Filipino);
    EXPECT_EQ(QCoreApplication::translate(context, "AccountErrHttpInternalError"),
              "Server error. Please try again later.");
    EXPECT_EQ(QCoreApplication::translate(context, "Profile"), "Profile");
}

// Signed in, every view of the layout and the profile dialog loads.
TEST_F(AccountLayoutViews, ViewsLoadSignedIn)
{
    signIn(false);
    loadLayout();
    for (const char *page : {"Account", "Me", "Logout"}) {
        // Each call reopens the dialog and navigates, so every page gets created and any load
        // error surfaces.
        openProfile(page);
    }
    // Logout was the last page navigated to, so its page must now be shown.
    EXPECT_TRUE(shownNamed(harness, "comp_profile_logout_page"));
}

// The avatar's picture and what a click opens follow the account switch and
// the sign-in; the menu drops 8 under the avatar, 16 from the layout's edge.
TEST_F(AccountLayoutViews, AvatarFollowsSwitchAndSignIn)
{
    const struct
    {
        bool signedIn;
        bool accountOpen;
        const char *picture;
        const char *opens; // empty: nothing
    } rows[] = {
        {false, false, "avatar_logout.png", ""},
        {false, true, "avatar_logout.png", "dialog_login"},
        {true, false, "avatar_logout.png", ""},
        {true, true, "avatar_login.png", "popup_avatar"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.picture) + " " + row.opens);
        // The session survives between rows, and nothing here signs out. The rows therefore put
        // the signed-out cases first, and sign-in happens only once.
        if (row.signedIn && !vm()->isLoggedIn())
            signIn(false);
        // Set before loadLayout, so the layout is built with this row's value.
        global.setProperty("isAccountOpen", row.accountOpen);
        loadLayout();
        QQuickItem *avatar = requireNamed(harness, "avatar_layout_user");
        ASSERT_NE(avatar, nullptr);
        EXPECT_TRUE(avatar->property("source").toString().endsWith(row.picture));
        // After the click, at most one of the login dialog and the avatar popup may be open, and
        // only the one named in the row.
        harness.click(avatar);
        QObject *login = harness.find("dialog_login");
        QObject *popup = harness.find("popup_avatar");
        const QString opens = QString::fromLatin1(row.opens);
        EXPECT_EQ(login->property("inputIsOpen").toBool(), opens == "dialog_login");
        EXPECT_EQ(popup->property("opened").toBool(), opens == "popup_avatar");
        if (opens == "popup_avatar") {
            // The popup window's position includes its shadow margin, and adding it back gives the
            // visible corner. For example, an avatar whose bottom sits at y 60 in the layout puts
            // the menu at layout point (16, 68), which is then mapped to global coordinates.
            const int margin = popup->property("shadowMargin_").toInt();
            const QPointF expected = layout->mapToGlobal(QPointF(16, avatar->mapToItem(layout, QPointF(0, avatar->height())).y() + 8));
            EXPECT_EQ(popup->property("popupWindowGlobalX").toInt() + margin, qRound(expected.x()));
            EXPECT_EQ(popup->property("popupWindowGlobalY").toInt() + margin, qRound(expected.y()));
        }
    }
}

// Pages are made on their first visit and shown again on the next; the
// active menu is empty while the stack moves and names the page after.
TEST_F(AccountLayoutViews, MenuMakesPagesOnceAndReportsTheActiveOne)
{
    // Installed before the load, so the warning for the path-less entry clicked at the end is
    // captured.
    LogCapture log;
    loadLayout();
    QObject *stack = layoutChild("stackView");
    ASSERT_NE(stack, nullptr);
    QObject *first = stack->property("currentItem").value<QObject *>();
    ASSERT_NE(first, nullptr);
    // The layout fills comPath and value on the page it creates from the chosen entry.
    EXPECT_EQ(first->property("comPath").toString(), pageA);
    EXPECT_EQ(first->property("value").toString(), "a");
    EXPECT_EQ(global.activeMenu(), "a");
    // Entry "a" is index 0 of the three entries.
    EXPECT_EQ(propertyOf(harness, "menu_layout_main", "selectedIndex_").toInt(), 0);

    // Created after the load, so only changes caused by the clicks below are counted.
    QSignalSpy active(&global, &GlobalViewModel::activeMenuChanged);
    auto clickEntry = [&](const char *value) {
        harness.click(requireNamed(harness, QString("menu_layout_main_item_") + value));
        // Waits for the stack to stop moving, then settles, so currentItem names the page the
        // transition ends on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }, 5000));
        harness.settle();
    };
    // Clicking the entry already shown changes nothing: no signal and the same page object.
    clickEntry("a");
    EXPECT_EQ(active.count(), 0);
    EXPECT_EQ(stack->property("currentItem").value<QObject *>(), first);

    clickEntry("b");
    QObject *second = stack->property("currentItem").value<QObject *>();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(global.activeMenu(), "b");
    QStringList keys;
    for (const QList<QVariant> &arguments : active)
        keys << arguments.at(0).toString();
    // Two emissions for one move: empty while the stack moves, then "b" once it has finished.
    EXPECT_EQ(keys, QStringList({"", "b"}));

    // Going back to "a" shows the very object made on the first visit; it is not created again.
    clickEntry("a");
    EXPECT_EQ(stack->property("currentItem").value<QObject *>(), first);
    EXPECT_EQ(global.activeMenu(), "a");
    clickEntry("b");
    EXPECT_EQ(stack->property("currentItem").value<QObject *>(), second);

    // Entry C has no compPath. The stack keeps page B and exactly one warning is logged.
    clickEntry("c");
    EXPECT_EQ(stack->property("currentItem").value<QObject *>(), second);
    EXPECT_EQ(log.count(QtWarningMsg, "[VXLayout] 菜单项缺少 compPath，无法加载页面"), 1);
}

// The first page: a menu value, a page of its own, or the first entry's.
TEST_F(AccountLayoutViews, InitialPageVariants)
{
    const struct
    {
        const char *initial;
        const char *page; // "A", "B" or empty: none
        const char *activeMenu;
        int selected;
        const char *warning;
    } rows[] = {
        {"\"b\"", "B", "b", 1, ""},
        {"({ componentName: \"PageA\", compPath: \"%A\" })", "A", "", 0, ""},
        {"null", "A", "a", 0, ""},
        {"({ compPath: \"%A\" })", "", "", -1, "[VXLayout] inputInitialPage 未提供有效的 initialCompPath"},
        {"\"missing\"", "", "", -1, "[VXLayout] inputInitialPage 未提供有效的 initialCompPath"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.initial);
        LogCapture log;
        // Clears the previous row's active menu, so each row's expected value comes from its own
        // load.
        global.changeActiveMenu(QString());
        // %A becomes the real URL of page A, so the object rows point at the written file.
        loadLayout(QString::fromLatin1(row.initial).replace("%A", pageA));
        QObject *current = layoutChild("stackView")->property("currentItem").value<QObject *>();
        const QString page = QString::fromLatin1(row.page);
        if (page.isEmpty()) {
            EXPECT_EQ(current, nullptr);
        } else {
            ASSERT_NE(current, nullptr);
            // Only page A declares the marks.
            EXPECT_EQ(current->property("comPath").isValid(), page == "A");
        }
        EXPECT_EQ(global.activeMenu(), row.activeMenu);
        EXPECT_EQ(propertyOf(harness, "menu_layout_main", "selectedIndex_").toInt(), row.selected);
        // Rows with no warning text do not check the log at all.
        if (*row.warning) {
            EXPECT_EQ(log.count(QtWarningMsg, row.warning), 1);
        }
    }
}

// The toggle collapses an expanded sidebar for good, widens a narrow window
// past the threshold where its screen holds it so and hands back to the
// automatic rule, or expands the sidebar inside the window.
TEST_F(AccountLayoutViews, ToggleChoosesTheSidebarWidth)
{
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    const struct
    {
        int sliderWidth;
        int windowWidth;
        int widestWindowWidth; // -1: no bound known
        int widthRequest;      // 0: none
        bool manual;
        bool expanded;
    } rows[] = {
        {192, 1400, -1, 0, true, false},
        {80, 1200, -1, 129, false, false},
        {80, 1400, -1, 0, true, true},
        // A 1366 screen with openbox's frame holds 1329; a 1280 one does
        // not (a window maximised there is bound to its own 1280).
        {80, 1200, 1364, 129, false, false},
        {80, 1278, 1278, 0, true, true},
        {80, 1200, 1329, 129, false, false},
        {80, 1200, 1328, 0, true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 of %2").arg(row.windowWidth).arg(row.widestWindowWidth).toStdString());
        // Every row starts from the same manual state, so the previous row's toggle does not carry
        // over.
        bus->setSliderManualState(true, false);
        loadLayout("\"a\"", row.sliderWidth, row.windowWidth, row.widestWindowWidth);
        // Created after the load, so only a request caused by the click is counted.
        QSignalSpy widthRequests(bus, &VXGlobalSignalSlot::sigMainWindowWidthChange);
        harness.click(requireNamed(harness, "btn_layout_toggle_sidebar"));
        // ASSERT, so the argument below is never read from an empty spy.
        ASSERT_EQ(widthRequests.count(), row.widthRequest ? 1 : 0);
        // A width request leaves manual mode, handing the choice back to the automatic rule.
        if (row.widthRequest) {
            EXPECT_EQ(widthRequests.at(0).at(0).toInt(), row.widthRequest);
        }
        EXPECT_EQ(bus->sliderManualMode(), row.manual);
        // Whether the sidebar is expanded only matters in manual mode.
        if (row.manual) {
            EXPECT_EQ(bus->sliderManualExpanded(), row.expanded);
        }
    }
}

TEST_F(AccountLayoutViews, TestLabelShowsOutsideReleaseMode)
{
    global.setProperty("isReleaseModeFromFile", false);
    loadLayout();
    EXPECT_TRUE(shownNamed(harness, "text_layout_test_env"));
    // Flipped after loading: the label must follow the property live, not only at creation.
    global.setProperty("isReleaseModeFromFile", true);
    harness.settle();
    EXPECT_FALSE(shownNamed(harness, "text_layout_test_env"));
}

// Every failure opens the one error toast, a repeated one too; its text is
// the key's translation, or the server's own text where there is no key,
// and stays a text, not the key, after a change of language while shown.
TEST_F(AccountLayoutViews, FailuresShowInTheErrorToast)
{
    signIn(false);
    loadLayout();
    QObject *toast = layoutChild("errorToast");
    ASSERT_NE(toast, nullptr);
    // The toast is a QML object, so its open signal is connected by its signature.
    QSignalSpy opened(toast, SIGNAL(open()));

    // The server's own text "nope" must not appear. Both failures show the generic server-error
    // text.
    rpc.reply("user.updateProfile", FakeRpcService::Reply::error(424242, "nope"));
    // The count must reach 1 and then 2, so the same failure repeated opens the toast again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        vm()->updateProfile("Other", QString(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.count() == attempt; }, 5000)) << attempt;
    }
    EXPECT_EQ(toastText("toast_layout_error"), "Server error. Please try again later.");
    // Once shown, the key is cleared from the view model.
    EXPECT_TRUE(vm()->errorMessageKey().isEmpty());

    // The language changes while the toast is shown. Its text must stay the translated sentence
    // and not fall back to the raw key.
    LanguageManagerV2::getInstance()->setCurrentLanguage(LanguageType::Filipino);
    harness.settle();
    EXPECT_EQ(toastText("toast_layout_error"), "Server error. Please try again later.");
    // Back to English for the checks below.
    LanguageManagerV2::getInstance()->setCurrentLanguage(LanguageType::English);

    // A failed upload's text comes from the server and is shown as it is.
    vm()->setErrorMessage("Upload refused by server");
    // No wait here: setting the message opens the toast before the call returns.
    EXPECT_EQ(opened.count(), 3);
    EXPECT_EQ(toastText("toast_layout_error"), "Upload refused by server");
    EXPECT_TRUE(vm()->errorMessage().isEmpty());
    // Clearing the message did not open the toast a further time.
    EXPECT_EQ(opened.count(), 3);
}

// A changed identifier or password closes the profile dialog, a profile
// update keeps it open; each success and the login dialogs' own show a toast.
TEST_F(AccountLayoutViews, SuccessesShowToasts)
{
    signIn(false);
    loadLayout();
    QObject *dialog = layoutChild("profileDialog");
    const struct
    {
        std::function<void()> succeed;
        const char *text;
        bool dialogStaysOpen;
    } rows[] = {
        {[] { emit vm()->identifierChangeSucceeded(); }, "Account information updated successfully.", false},
        {[] { emit vm()->passwordChangeSucceeded(); }, "Password updated successfully.", false},
        {[] { emit vm()->profileUpdateSucceeded(); }, "Personal information updated successfully.", true},
        {[this] { emit login.resetPasswordCompleted(); }, "Password updated successfully.", true},
        {[this] { emit registration.registerCompleted(); }, "Registration successful.", true},
    };
    QSignalSpy opened(layoutChild("successToast"), SIGNAL(open()));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // The dialog is reopened for every row, so whether this row's success closes it can be
        // seen.
        QMetaObject::invokeMethod(dialog, "open");
        harness.settle();
        // Counted per row, since one spy serves all five rows.
        const int before = int(opened.count());
        row.succeed();
        harness.settle();
        EXPECT_EQ(opened.count(), before + 1);
        EXPECT_EQ(toastText("toast_layout_success"), row.text);
        // Identifier and password changes close the dialog; the other three leave it open.
        EXPECT_EQ(dialog->property("inputIsOpen").toBool(), row.dialogStaysOpen);
    }
}

// The avatar menu's rows open the profile dialog and the logout question.
TEST_F(AccountLayoutViews, AvatarMenuOpensProfileAndLogout)
{
    signIn(false);
    loadLayout();
    QObject *popup = harness.find("popup_avatar");
    // signIn cleared the head image, so the popup shows the default picture, unrounded.
    EXPECT_EQ(propertyOf(harness, "avatar_popup_user", "source").toString(), kDefaultBigAvatar);
    EXPECT_FALSE(propertyOf(harness, "avatar_popup_user", "inputIsRounded").toBool());

    QMetaObject::invokeMethod(popup, "open");
    harness.settle();
    harness.click(requireNamed(harness, "btn_popup_profile"));
    harness.settle();
    EXPECT_TRUE(harness.find("dialog_profile")->property("inputIsOpen").toBool());
    // The profile dialog is closed before the popup is opened again for the logout row.
    QMetaObject::invokeMethod(harness.find("dialog_profile"), "close");

    QMetaObject::invokeMethod(popup, "open");
    harness.settle();
    harness.click(requireNamed(harness, "btn_popup_logout"));
    harness.settle();
    QObject *confirm = harness.find("dialog_confirm_logout");
    ASSERT_TRUE(confirm->property("inputIsOpen").toBool());
    // Invoking the confirmation's output directly stands in for pressing its confirm button.
    // TearDown then finds the session signed out and skips its own logout.
    QMetaObject::invokeMethod(confirm, "outputConfirmed");
    EXPECT_TRUE(QTest::qWaitFor([] { return !vm()->isLoggedIn(); }, 5000));
}

// A browser sign-in's account has no identifier or password of its own
// here: only the header with the provider's mark.
TEST_F(AccountLayoutViews, ProviderAccountsSeeOnlyTheHeader)
{
    // Method 3 shows the Google mark and method 4 the Apple one. Sign-in happens only in the first
    // round, so the method is set again in every round.
    for (const int method : {3, 4}) {
        SCOPED_TRACE(method);
        if (!vm()->isLoggedIn())
            signIn(false, method);
        vm()->setAuthMethod(method);
        loadLayout();
        openProfile("Account");
        QQuickItem *icon = requireNamed(harness, "icon_profile_account_provider");
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->isVisible());
        EXPECT_TRUE(icon->property("source").toString().endsWith(method == 3 ? "google_16.svg" : "apple_16.svg"));
        EXPECT_FALSE(shownNamed(harness, "row_profile_account_tabs"));
        EXPECT_FALSE(shownNamed(harness, "form_profile_change_identifier"));
        // The identifier shown is the email address carried by profileReply.
        EXPECT_EQ(propertyOf(harness, "text_profile_account_identifier", "text").toString(), "user@example.org");
    }
}

// The identifier form speaks the region's identifier and checks it by its
// rule; Confirm waits for a valid identifier, a 4-character code and an
// idle account; Send waits out its countdown.
TEST_F(AccountLayoutViews, IdentifierFormFollowsTheRegion)
{
    const struct
    {
        bool domestic;
        const char *tab;
        const char *identifier;
        const char *error; // empty: valid
    } rows[] = {
        {true, "Update Mobile Number", "12912345678", "Please enter a valid mobile number"},
        {true, "Update Mobile Number", "1391234567", "Please enter a valid mobile number"},
        {true, "Update Mobile Number", "13912345678", ""},
        {false, "Change Email", "user@example", "Please enter a valid email address"},
        {false, "Change Email", "us er@example.org", "Please enter a valid email address"},
        {false, "Change Email", "user@example.org", ""},
    };
    // Empty at first, so the first row always signs in. After that, the sign-in and reload happen
    // only when the region changes between rows.
    std::optional<bool> region;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.identifier);
        if (region != row.domestic) {
            signIn(row.domestic);
            loadLayout();
            openProfile("Account");
            region = row.domestic;
        }
        EXPECT_EQ(propertyOf(harness, "tab_profile_changeIdentifier_text", "text").toString(), row.tab);
        QQuickItem *page = requireNamed(harness, "comp_profile_account_page");
        QQuickItem *identifier = qobject_cast<QQuickItem *>(objectBelow(page, "input_account_identifier_input"));
        QQuickItem *code = qobject_cast<QQuickItem *>(objectBelow(page, "input_account_verify_code_input"));
        QObject *codeRow = objectBelow(page, "input_account_verify_code");
        ASSERT_TRUE(identifier && code && codeRow);
        // Only the domestic code field takes digits only.
        EXPECT_EQ(codeRow->property("numericOnly").toBool(), row.domestic);
        setText(identifier, row.identifier);
        // Marked as touched, so the field reports its validation error as it would after the user
        // left it.
        objectBelow(page, "input_account_identifier")->setProperty("touched", true);
        // A 3-character code keeps Confirm disabled even when the identifier is valid.
        setText(code, "123");
        harness.settle();
        const QString error = objectBelow(page, "input_account_identifier")->property("errorMessage").toString();
        EXPECT_EQ(error, row.error);
        EXPECT_FALSE(enabled("btn_profile_confirm_identifier"));
        setText(code, "1234");
        harness.settle();
        // With a 4-character code, Confirm is enabled exactly when the row expects no error.
        EXPECT_EQ(enabled("btn_profile_confirm_identifier"), *row.error == '\0');
        // An account busy with an update disables Confirm whatever the fields hold.
        vm()->setIsProfileUpdating(true);
        EXPECT_FALSE(enabled("btn_profile_confirm_identifier"));
        vm()->setIsProfileUpdating(false);

        // While the countdown of 42 runs, the code row cannot send and the button reads "Resend
        // 42"; 0 resets it for the next row.
        vm()->setIdentifierSmsCountdown(42);
        harness.settle();
        QQuickItem *send = qobject_cast<QQuickItem *>(objectBelow(page, "input_account_verify_code_send"));
        ASSERT_NE(send, nullptr);
        EXPECT_FALSE(codeRow->property("sendable_").toBool());
        EXPECT_EQ(send->property("text").toString(), "Resend 42");
        vm()->setIdentifierSmsCountdown(0);
    }
}

// Confirm of the password form also waits for a matching confirmation and a
// 4-character code.
TEST_F(AccountLayoutViews, PasswordFormWaitsForAllFields)
{
    signIn(false);
    loadLayout();
    openProfile("Account");
    harness.click(requireNamed(harness, "tab_profile_changePassword"));
    harness.settle();
    QQuickItem *page = requireNamed(harness, "comp_profile_account_page");
    auto field = [&](const char *name) { return qobject_cast<QQuickItem *>(objectBelow(page, QString(name) + "_input")); };
    // Matching passwords with a 3-character code keep Confirm disabled. A 4-character code enables
    // it, and then changing the first password breaks the match and disables it again.
    setText(field("input_account_password"), "secret_1");
    setText(field("input_profile_confirm_password"), "secret_1");
    setText(field("input_profile_pwd_verify_code"), "123");
    harness.settle();
    EXPECT_FALSE(enabled("btn_profile_confirm_password"));
    setText(field("input_profile_pwd_verify_code"), "1234");
    harness.settle();
    EXPECT_TRUE(enabled("btn_profile_confirm_password"));
    setText(field("input_account_password"), "secret_2");
    harness.settle();
    EXPECT_FALSE(enabled("btn_profile_confirm_password"));
}

// The nickname is saved once per change, with the gender and the server's
// picture; the gender is saved with the nickname typed, never while busy.
TEST_F(AccountLayoutViews, PersonalDataSavesChangesOnce)
{
    signIn(false);
    // Updates succeed, so the view model returns to idle after each one.
    rpc.reply("user.updateProfile", FakeRpcService::Reply::ok({}));
    loadLayout();
    openProfile("Me");
    EXPECT_EQ(propertyOf(harness, "avatar_profile_me", "source").toString(), kDefaultBigAvatar);
    EXPECT_FALSE(propertyOf(harness, "avatar_profile_me", "inputIsRounded").toBool());

    QQuickItem *input = requireNamed(harness, "input_profile_username_input");
    ASSERT_NE(input, nullptr);
    // Return with the nickname unchanged must save nothing.
    input->forceActiveFocus();
    harness.key(Qt::Key_Return);
    harness.settle();
    EXPECT_TRUE(rpc.calls("user.updateProfile").isEmpty());

    input->setProperty("text", "Nicky");
    input->forceActiveFocus();
    harness.key(Qt::Key_Return);
    // A second Return on the same text must not send a second update.
    harness.key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rpc.calls("user.updateProfile").isEmpty(); }, 5000));
    harness.settle();
    EXPECT_EQ(rpc.calls("user.updateProfile").size(), 1);

    // Typed but not saved: the gender takes it along.
    ASSERT_TRUE(QTest::qWaitFor([] { return !vm()->isProfileUpdating(); }, 5000));
    // Counted only once the previous update has finished, so the busy check below starts from a
    // settled count.
    const qsizetype before = rpc.calls("user.updateProfile").size();
    QObject *gender = harness.find("radiogroup_profile_gender");
    // While busy, choosing male sends nothing, and the selection stays female, the gender 2 given
    // by profileReply.
    vm()->setIsProfileUpdating(true);
    harness.call(gender, "select_", {"male"});
    EXPECT_EQ(rpc.calls("user.updateProfile").size(), before);
    EXPECT_EQ(gender->property("inputSelectedValue").toString(), "female");
    vm()->setIsProfileUpdating(false);
    // The nickname is typed but not saved, so the gender update below must carry it.
    input->setProperty("text", "Nick Typed");
    harness.call(gender, "select_", {"male"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpc.calls("user.updateProfile").size() == before + 1; }, 5000));
    const FakeRpcService::Call call = rpc.calls("user.updateProfile").last();
    EXPECT_TRUE(call.body.contains("Nick Typed"));
}

// Pages are kept between visits; the logout page's question logs out and
// closes the dialog, and cancelling it keeps the dialog.
TEST_F(AccountLayoutViews, ProfilePagesAreKeptAndLogoutCloses)
{
    signIn(false);
    loadLayout();
    QQuickItem *profileLayout = openProfile("Me");
    // Recorded before navigating away and back; the same object must be shown again.
    QObject *me = harness.find("comp_profile_me_page");
    harness.click(requireNamed(harness, "menu_profile_nav_item_Account"));
    harness.click(requireNamed(harness, "menu_profile_nav_item_Me"));
    harness.settle();
    EXPECT_EQ(harness.find("comp_profile_me_page"), me);
    EXPECT_EQ(profileLayout->property("activeProfilePage_").toString(), "Me");

    openProfile("Logout");
    QObject *dialog = layoutChild("profileDialog");
    QObject *confirm = nullptr;
    // The first round cancels and the profile dialog stays open; the second confirms, which closes
    // it and logs out.
    for (const bool confirmed : {false, true}) {
        harness.click(requireNamed(harness, "btn_profile_logout"));
        harness.settle();
        for (QObject *candidate : harness.find("comp_profile_logout_page")->findChildren<QObject *>("dialog_confirm_logout"))
            confirm = candidate;
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(confirm->property("inputIsOpen").toBool());
        QMetaObject::invokeMethod(confirm, confirmed ? "outputConfirmed" : "outputCancelled");
        // Closed after its outcome, so the next round's click opens it again.
        QMetaObject::invokeMethod(confirm, "close");
        harness.settle();
        EXPECT_EQ(dialog->property("inputIsOpen").toBool(), !confirmed);
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return !vm()->isLoggedIn(); }, 5000));
}

// The selected page's menu entry stands out from the area behind the menu in
// both themes, and the pages keep a margin to the area's right edge.
TEST_F(AccountLayoutViews, TheSelectedPageStandsOutAndPagesKeepARightMargin)
{
    signIn(false);
    loadLayout();
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Themes 0 and 1; the dialog is reopened in each, so the colours are read under that
        // theme.
        global.setProperty("themeModeId", mode);
        QQuickItem *profileLayout = openProfile("Me");
        QQuickItem *area = profileLayout->parentItem();
        QQuickItem *entry = requireNamed(harness, "menu_profile_nav_item_Me");
        ASSERT_TRUE(area && entry && !entry->childItems().isEmpty());
        const QColor behind = area->property("color").value<QColor>();
        // The entry's first child carries the highlight colour compared with the area's.
        const QColor selected = entry->childItems().first()->property("color").value<QColor>();
        EXPECT_NE(selected.rgba(), behind.rgba()) << selected.name().toStdString();

        QQuickItem *page = requireNamed(harness, "comp_profile_me_page");
        ASSERT_NE(page, nullptr);
        // The page's box is mapped into the area's coordinates, so its right edge compares
        // directly with the area's width.
        const QRectF box = page->mapRectToItem(area, QRectF(0, 0, page->width(), page->height()));
        EXPECT_EQ(area->width() - box.right(), 16);
    }
}

// A picked picture shows at once; a failed upload brings the old picture
// back and shows the uploader's own text.
TEST_F(AccountLayoutViews, FailedUploadDropsThePreview)
{
    signIn(false);
    loadLayout();
    openProfile("Me");
    // A real PNG from the resources is copied to a file, so the preview has a picture it can load.
    QFile picture(QStringLiteral(":/res2/data/image/picture/login/avatar_login.png"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    const QString file = dir.write("me.png", picture.readAll());
    const QString url = QUrl::fromLocalFile(file).toString();

    QObject *toast = layoutChild("errorToast");
    QSignalSpy opened(toast, SIGNAL(open()));
    // The preview is shown and rounded at once, before any upload result.
    vm()->applyAvatarFilePath(url);
    EXPECT_EQ(propertyOf(harness, "avatar_profile_me", "source").toString(), url);
    EXPECT_TRUE(propertyOf(harness, "avatar_profile_me", "inputIsRounded").toBool());

    // Up to 10 s for the failed upload to open the error toast.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 10000));
    harness.settle();
    // After the failure, the preview is dropped and the default picture is back.
    EXPECT_EQ(propertyOf(harness, "avatar_profile_me", "source").toString(), kDefaultBigAvatar);
    EXPECT_FALSE(toastText("toast_layout_error").isEmpty());
    // The toast shows the uploader's own text, not an account error key.
    EXPECT_FALSE(toastText("toast_layout_error").startsWith("AccountErr"));
}
