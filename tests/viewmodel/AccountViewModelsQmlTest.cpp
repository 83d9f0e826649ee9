/*
 * Loads a small QML item in a real engine, with a LoginVM and the AccountVM instance set as
 * context properties. It then checks three things: the published properties read into arrays, a
 * binding built from both view models follows the C++ setters, and a QML function can write a
 * writable property back. The context properties are set before load() because the QML document
 * refers to loginVM and accountVM by name when it is created.
 */
#include "app/code/view_model/account/AccountVM.h"
#include "app/code/view_model/account/LoginVM.h"

#include "support/QmlHarness.h"

#include <QVariant>

#include <gtest/gtest.h>

using tavro::test::QmlHarness;

// The account views bind to both view models by their published names:
// every property reads, the bindings follow the change signals and the
// writable ones take QML's writes, without a warning.
TEST(AccountViewModelsQml, EveryPropertyBindsInARealEngine)
{
    LoginVM login;
    // account comes from getInstance() and is not owned by the test, so nothing here deletes it;
    // the nickname and error key set below are left on it.
    AccountVM *account = AccountVM::getInstance();
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("loginVM"), &login);
    harness.setContextProperty(QStringLiteral("accountVM"), account);

    QObject *root = harness.load(R"(
        import QtQuick
        Item {
            property var loginValues: [loginVM.authState, loginVM.currentAuthMethod, loginVM.isLoading,
                                       loginVM.isSmsCodeSending, loginVM.smsCountdown, loginVM.isResetLoading,
                                       loginVM.resetSmsCountdown, loginVM.loginPageUrl,
                                       loginVM.supportedMethods.length]
            property var accountValues: [accountVM.isLoggedIn, accountVM.userId, accountVM.nickname,
                                         accountVM.headimg, accountVM.email, accountVM.phone, accountVM.gender,
                                         accountVM.country, accountVM.gmail, accountVM.authMethod,
                                         accountVM.hobbies.length, accountVM.hobbiesCfg.length,
                                         accountVM.errorMessage, accountVM.errorMessageKey,
                                         accountVM.isProfileUpdating, accountVM.identifierSmsCountdown,
                                         accountVM.passwordSmsCountdown, accountVM.isDomestic]
            property string title: accountVM.nickname + ":" + loginVM.smsCountdown
            function clearError() { accountVM.errorMessageKey = "" }
        }
    )");
    ASSERT_TRUE(root);
    // Nine and eighteen are the entry counts of the two array literals in the QML document above.
    EXPECT_EQ(root->property("loginValues").toList().size(), 9);
    EXPECT_EQ(root->property("accountValues").toList().size(), 18);
    EXPECT_EQ(root->property("loginValues").toList().at(7).toString(),
              QStringLiteral("qrc:/qml/View/Account/LoginDlgGlobal.qml"));
    // ":0" expects an empty nickname and a zero countdown at start; QML's + turns the number into
    // the text "0".
    EXPECT_EQ(root->property("title").toString(), QStringLiteral(":0"));

    account->setNickname(QStringLiteral("Nick"));
    login.setSmsCountdown(42);
    // The title only becomes "Nick:42" if both setters emit the change signals that the binding
    // depends on.
    EXPECT_EQ(root->property("title").toString(), QStringLiteral("Nick:42"));

    account->setErrorMessageKey(QStringLiteral("AccountErrUnknown"));
    // clearError assigns through the QML property write, so the C++ getter must now return an
    // empty QString.
    harness.call(root, "clearError");
    EXPECT_EQ(account->errorMessageKey(), QString());
}
