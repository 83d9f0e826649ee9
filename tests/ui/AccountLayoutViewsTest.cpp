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

const char *const kDefaultBigAvatar = "qrc:res2/data/image/picture/login/avatar_login_big.png";

// A page the menu can load; the second kind does not declare the marks.
const char *const kMarkedPage = "import QtQuick\nItem { property string comPath; property string value }\n";
const char *const kPlainPage = "import QtQuick\nItem {}\n";

// VXLayout as the main window will hold it: the dialog layer above it.
QByteArray hostQml(const QString &options, const QString &initialPage, int sliderWidth, int windowWidth)
{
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
            }
            Component.onCompleted: VXDialogManager.container = layer
        }
    )")
        .arg(options, initialPage)
        .arg(sliderWidth)
        .arg(windowWidth)
        .toUtf8();
}

// A user.getUserInfo reply: the profile fetched after a change, with a
// picture that never leaves the machine.
QByteArray profileReply(const QString &nickname, int gender)
{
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

class AccountLayoutViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        harness.setContextProperty(QStringLiteral("loginVM"), &login);
        harness.setContextProperty(QStringLiteral("registerVM"), &registration);
        harness.setContextProperty(QStringLiteral("accountVM"), vm());
        harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &global);
        harness.setContextProperty(QStringLiteral("VXGlobalSignalSlot"), VXGlobalSignalSlot::getInstance());
        translation.emplace(LanguageType::English, &harness.engine());
        global.setProperty("isAccountOpen", true);
        pageA = writePage("PageA.qml", kMarkedPage);
        pageB = writePage("PageB.qml", kPlainPage);
    }

    static AccountVM *vm() { return AccountVM::getInstance(); }

    QString writePage(const QString &name, const char *text)
    {
        QFile file(dir.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return QUrl::fromLocalFile(file.fileName()).toString();
    }

    QString options(bool withPaths = true) const
    {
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
        useFakeService(rpc, domestic);
        rpc.reply("user.getUserInfo", FakeRpcService::Reply::ok(profileReply("Nick", 2)));
        ASSERT_TRUE(signInWithEmail(rpc, {4711, "Nick", "tok", 0}));
        ASSERT_TRUE(QTest::qWaitFor([] { return vm()->isLoggedIn(); }, 5000));
        vm()->setHeadimg(QString());
        vm()->setPhone("13912345678");
        vm()->setAuthMethod(authMethod);
    }

    void loadLayout(const QString &initial = QStringLiteral("\"a\""), int sliderWidth = 192, int windowWidth = 1400)
    {
        ASSERT_NE(harness.load(hostQml(options(), initial, sliderWidth, windowWidth), QSize(1400, 900)), nullptr);
        layout = requireNamed(harness, "comp_layout");
    }

    QObject *layoutChild(const char *alias) const { return layout->property(alias).value<QObject *>(); }

    QString toastText(const char *name) const
    {
        return named(harness, QString::fromLatin1(name) + "_text")->property("text").toString();
    }

    // The profile dialog opened on a page.
    QQuickItem *openProfile(const QString &page)
    {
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
        return item && item->isEnabled();
    }

    static void setText(QQuickItem *item, const QString &text)
    {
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
    std::optional<Translation> translation;
    QString pageA;
    QString pageB;
    QQuickItem *layout = nullptr;
};

} // namespace

// Every error key has an English text; keys without one in a language show
// themselves.
TEST_F(AccountLayoutViews, ErrorKeysTranslate)
{
    const char *context = "TAVROSTUDIO";
    int keys = 0;
    for (int code = 0; code < 30000; ++code) {
        const QString key = accountErrorKey(code);
        if (key.isEmpty())
            continue;
        ++keys;
        const QString text = QCoreApplication::translate(context, key.toLatin1());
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
    EXPECT_EQ(accountErrorKey(20224), "AccountErrVerifyCodeInsertError");
    EXPECT_EQ(QCoreApplication::translate(context, "NoSuchKeyAnywhere"), "NoSuchKeyAnywhere");

    LanguageManagerV2::getInstance()->setCurrentLanguage(LanguageType::Filipino);
    EXPECT_EQ(QCoreApplication::translate(context, "AccountErrHttpInternalError"), "AccountErrHttpInternalError");
    EXPECT_EQ(QCoreApplication::translate(context, "Profile"), "Profile");
}

// Signed in, every view of the layout and the profile dialog loads.
TEST_F(AccountLayoutViews, ViewsLoadSignedIn)
{
    signIn(false);
    loadLayout();
    for (const char *page : {"Account", "Me", "Logout"}) {
        openProfile(page);
    }
    EXPECT_TRUE(shownNamed(harness, "comp_profile_logout_page"));
}
