/*
 * Drives the new-version dialog and the download dialog together on a real AppUpgradeVM, wired as
 * in the page string: the needUpgrade signal opens the first, openDownloadProcessDialog opens the
 * second, and the first holds the second as inputDownloadDialog. One test checks the buttons, the
 * version text and the Upgrade button for an optional and a forced update, and that Upgrade hands
 * over to the download dialog. The other checks how the dialog's height follows the release notes
 * and where the notes sit.
 */
#include "app/code/view_model/AppUpgrade/AppUpgradeVM.h"

#include "support/QmlHarness.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tavro::test::QmlHarness;

namespace {

// Both update dialogs as the main window declares and connects them.
const char *const kNewVersionPage = R"(
    import QtQuick
    import Singleton
    import "qrc:/qml/Page"
    Item {
        Item { id: layer; objectName: "dialogLayer"; anchors.fill: parent; z: 500; visible: false }
        AppNewVersionDialog { id: newVersion; inputDownloadDialog: download }
        AppDownloadProcessDialog { id: download }
        Connections {
            target: appUpgradeVM
            function onNeedUpgrade() { newVersion.open() }
            function onOpenDownloadProcessDialog() { download.open() }
        }
        Component.onCompleted: VXDialogManager.container = layer
    }
)";

} // namespace

TEST(AppNewVersionDialog, UpgradeStartsTheDownloadAndOnlyAnOptionalUpdateCanBeClosed)
{
    // Each pass builds a fresh view model and harness, so the forced and optional runs share no
    // state.
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced" : "optional");
        AppUpgradeVM vm;
        vm.setDisplayVersion(QStringLiteral("2.1.0"));
        vm.setForceUpgrade(forced);
        QmlHarness harness;
        harness.setContextProperty(QStringLiteral("appUpgradeVM"), &vm);
        ASSERT_NE(harness.load(kNewVersionPage, QSize(900, 700)), nullptr);
        // Emitting the signal by hand reaches the page's Connections, which opens the dialog.
        emit vm.needUpgrade();
        harness.settle();

        QQuickItem *dialog = harness.item(QStringLiteral("dialog_main_new_version"));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        const auto shown = [&](const QString &name) {
            QQuickItem *item = harness.item(name);
            return item != nullptr && item->isVisible();
        };
        // Only an optional update offers the close icon, and neither kind offers cancel.
        EXPECT_EQ(shown("dialog_main_new_version_close"), !forced);
        EXPECT_FALSE(shown("dialog_main_new_version_cancel"));
        // No translator in the harness: keys stand for their texts.
        EXPECT_EQ(harness.property("dialog_main_new_version_number", "text").toString(), "VersionNumber: 2.1.0");
        QQuickItem *upgrade = harness.item(QStringLiteral("dialog_main_new_version_confirm"));
        ASSERT_NE(upgrade, nullptr);
        EXPECT_EQ(upgrade->property("inputText").toString(), "Upgrade");
        // The button may widen for its text but keeps a fixed height of 40.
        EXPECT_GE(upgrade->width(), 112);
        EXPECT_EQ(upgrade->height(), 40);

        QSignalSpy started(&vm, &AppUpgradeVM::startDownload);
        // Upgrade must both ask the view model to download and swap the dialogs; the download
        // dialog then hides close and cancel exactly when the update is forced.
        harness.click(upgrade);
        harness.settle();
        EXPECT_EQ(started.count(), 1);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(shown("dialog_main_download_process"));
        EXPECT_EQ(shown("dialog_main_download_process_close"), !forced);
        EXPECT_EQ(shown("dialog_main_download_process_cancel"), !forced);
    }
}

TEST(AppNewVersionDialog, GrowsWithTheNotesUpToALimitAndThenScrolls)
{
    AppUpgradeVM vm;
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("appUpgradeVM"), &vm);
    ASSERT_NE(harness.load(kNewVersionPage, QSize(900, 800)), nullptr);
    QQuickItem *dialog = harness.item(QStringLiteral("dialog_main_new_version"));
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "open");
    harness.settle();

    QStringList manyLines;
    for (int i = 0; i < 40; ++i)
        manyLines << QStringLiteral("%1. fixed").arg(i);
    struct Case
    {
        const char *name;
        QString notes;
        qreal height;
        bool scrolls;
    };
    // Heights follow 232 px plus 22 per line of notes: three lines give 232 + 66 = 298. The dialog
    // stops growing at 568, where 40 lines overflow and scroll.
    const Case cases[] = {
        // An empty text is still one line high.
        {"no notes", QString(), 232 + 22, false},
        {"three lines of 22 px", QStringLiteral("One\nTwo\nThree"), 232 + 3 * 22, false},
        {"beyond the limit", manyLines.join(QLatin1Char('\n')), 568, true},
        // Wrapped at the notes' own width, left of the picture.
        {"a long line", QStringLiteral("Recording to the SD card shows the remaining time and the colour-grading "
                                       "panel keeps its place when the device changes."),
         232 + 3 * 22, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same dialog stays open while only the notes change, so the last case also checks
        // shrinking back after a taller one.
        vm.setUpgradeMsg(c.notes);
        harness.settle();
        EXPECT_EQ(dialog->height(), c.height);
        QQuickItem *scroll = harness.item(QStringLiteral("scrollview_main_upgrade_msg"));
        ASSERT_NE(scroll, nullptr);
        // Scrolling is judged by content taller than the view, not by a scroll bar being shown.
        EXPECT_EQ(scroll->property("contentHeight").toReal() > scroll->height(), c.scrolls);
        // The background picture's arrow and inner rings begin about 430 px
        // from the dialog's left edge; notes and scroll bar stay clear of it.
        const QRectF box = scroll->mapRectToItem(dialog, QRectF(0, 0, scroll->width(), scroll->height()));
        EXPECT_LE(box.right(), 420);
        EXPECT_EQ(box.left(), 52);
    }
}
