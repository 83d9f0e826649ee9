/*
 * Checks, through a QML harness on a real AppUpgradeVM, which buttons the download progress dialog
 * shows for a forced update: none while downloading, a confirm that retries after a failure, and
 * close and cancel once the update becomes optional. The page loads the dialog beside a hidden
 * full-size layer that it hands to VXDialogManager as the container.
 */
#include "app/code/view_model/AppUpgrade/AppUpgradeVM.h"

#include "support/QmlHarness.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tavro::test::QmlHarness;

namespace {

const char *const kPage = R"(
    import QtQuick
    import Singleton
    import "qrc:/qml/Page"
    Item {
        Item { id: layer; objectName: "dialogLayer"; anchors.fill: parent; z: 500; visible: false }
        AppDownloadProcessDialog {}
        Component.onCompleted: VXDialogManager.container = layer
    }
)";

} // namespace

TEST(AppDownloadProcessDialog, AForcedUpdateLeavesOnlyRetryAfterAFailure)
{
    AppUpgradeVM vm;
    vm.setForceUpgrade(true);
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("appUpgradeVM"), &vm);
    ASSERT_NE(harness.load(kPage, QSize(800, 600)), nullptr);
    QQuickItem *dialog = harness.item(QStringLiteral("dialog_main_download_process"));
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "open");
    harness.settle();

    // A button counts as shown only if it exists and is visible, so a missing item reads as
    // hidden.
    const auto shown = [&](const char *suffix) {
        QQuickItem *item = harness.item(QStringLiteral("dialog_main_download_process_") + QLatin1String(suffix));
        return item != nullptr && item->isVisible();
    };
    EXPECT_FALSE(shown("close"));
    EXPECT_FALSE(shown("cancel"));
    EXPECT_FALSE(shown("confirm")) << "nothing to confirm while downloading";

    // Reports a failed download to the view model, with an empty message.
    QMetaObject::invokeMethod(&vm, "on_DownlaodStatus", Q_ARG(bool, false), Q_ARG(QString, QString()));
    harness.settle();
    EXPECT_TRUE(shown("failed"));
    ASSERT_TRUE(shown("confirm"));

    QSignalSpy retry(&vm, &AppUpgradeVM::startDownload);
    harness.click(harness.item(QStringLiteral("dialog_main_download_process_confirm")));
    EXPECT_EQ(retry.count(), 1);
    EXPECT_TRUE(dialog->property("inputIsOpen").toBool());

    vm.setForceUpgrade(false);
    harness.settle();
    EXPECT_TRUE(shown("close"));
    EXPECT_TRUE(shown("cancel"));
}
