/*
 * Tests the not-supported-device dialog inside a small QML page, running over a real
 * LinkAppDownloadVM that fetches its configuration from a local HTTP server. SetUp serves an empty
 * JSON object, points the view model's static config URL at that server and publishes the view
 * model to QML. It then loads the page and opens the dialog, so each test starts with the dialog
 * open. One test checks that Download starts the view model and closes the dialog before the
 * request fails. The other checks that Ignore only closes the dialog and sends no request.
 */
#include "app/code/view_model/LinkAppDownload/LinkAppDownloadVM.h"

#include "support/LocalHttpServer.h"
#include "support/QmlHarness.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tavro::test::HttpResponse;
using tavro::test::LocalHttpServer;
using tavro::test::QmlHarness;

namespace {

// The page makes layer the dialog manager's container when it completes, and the test finds the
// dialog through its objectName.
const char *const kNotSupportPage = R"(
    import QtQuick
    import Singleton
    import "qrc:/qml/Page"
    Item {
        Item { id: layer; objectName: "dialogLayer"; anchors.fill: parent; z: 500; visible: false }
        NotSupportDeviceDlg { objectName: "dialog_not_support_device" }
        Component.onCompleted: VXDialogManager.container = layer
    }
)";

class NotSupportDeviceDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A configuration without the edition's link: the request ends in a
        // failure that the dialog must not wait for.
        server.on(QStringLiteral("/config.json"), HttpResponse::json("{}"));
        // setConfigUrl is static, so it must be set before the page loads; TearDown clears it so
        // no later test reaches this server.
        LinkAppDownloadVM::setConfigUrl(server.url(QStringLiteral("/config.json")));
        harness.setContextProperty(QStringLiteral("linkAppDownloadVM"), &vm);
        ASSERT_NE(harness.load(kNotSupportPage, QSize(800, 600)), nullptr);
        dialog = harness.item(QStringLiteral("dialog_not_support_device"));
        ASSERT_NE(dialog, nullptr);
        // The dialog is opened by name through the meta-object system, and settle lets the opening
        // run before inputIsOpen is checked.
        QMetaObject::invokeMethod(dialog, "open");
        harness.settle();
        ASSERT_TRUE(dialog->property("inputIsOpen").toBool());
    }
    void TearDown() override { LinkAppDownloadVM::setConfigUrl(QString()); }

    // dialog is set and checked in SetUp, so every test body can read it here without a null
    // check.
    bool isOpen() const { return dialog->property("inputIsOpen").toBool(); }

    // Members are destroyed in reverse order: harness and its QML go first, then vm, which the QML
    // uses as a context property, then the server vm talks to.
    LocalHttpServer server;
    LinkAppDownloadVM vm;
    QmlHarness harness;
    QQuickItem *dialog = nullptr;
};

} // namespace

// finished.count() of 0 right after the click shows that the dialog closed while the request was
// still pending; the wait then sees a false result because the served configuration has no link.
TEST_F(NotSupportDeviceDialog, DownloadStartsTheViewModelAndClosesBeforeTheOutcome)
{
    QSignalSpy download(dialog, SIGNAL(downloadClicked()));
    QSignalSpy finished(&vm, &LinkAppDownloadVM::downloadFinished);

    harness.click(harness.item(QStringLiteral("dialog_not_support_device_download")));
    EXPECT_EQ(download.count(), 1);
    EXPECT_TRUE(vm.downloading());
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(finished.count(), 0);

    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(server.requestCount(), 1);
}

// With no request sent, server.requestCount() stays 0 and the view model never starts downloading.
TEST_F(NotSupportDeviceDialog, IgnoreOnlyCloses)
{
    QSignalSpy ignore(dialog, SIGNAL(ignoreClicked()));

    harness.click(harness.item(QStringLiteral("dialog_not_support_device_ignore")));
    EXPECT_EQ(ignore.count(), 1);
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(vm.downloading());
    EXPECT_EQ(server.requestCount(), 0);
}
