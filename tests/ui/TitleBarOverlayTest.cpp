#include "app/code/FrameworkWidget/RenderFailureNotifier.h"
#include "app/code/FrameworkWidget/TitleExpandWindow.h"

#include "support/Eventually.h"
#include "support/QmlHarness.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tavro::test::QmlHarness;

namespace {

// A host window and an overlay on it; `platform` sets the platform values
// (empty: the running platform's).
class TitleBarOverlay : public ::testing::Test
{
protected:
    void make(const QByteArray &platform = {})
    {
        window = new TitleExpandWindow(&harness.engine());
        harness.setContextProperty(QStringLiteral("titleExpandWindow"), window);
        harness.setContextProperty(QStringLiteral("renderFailureNotifier"), RenderFailureNotifier::getInstance());
        QObject *root = harness.load(R"(
            import QtQuick
            import QtQuick.Window
            import View
            Item {
                property Window host: Window { x: 100; y: 200; width: 800; height: 600 }
                property var overlay: TitleBarOverlay {
                    hostWindow: host
                    fallbackIcons: ["qrc:/res2/data/image/icon/more_big.svg"]
                    )" + platform + R"(
                }
            })");
        ASSERT_NE(root, nullptr);
        host = qvariant_cast<QQuickWindow *>(root->property("host"));
        overlay = qvariant_cast<QQuickWindow *>(root->property("overlay"));
        ASSERT_TRUE(host && overlay);
    }
    void TearDown() override
    {
        if (host)
            host->hide();
        harness.settle();
        delete window;
    }

    QmlHarness harness;
    TitleExpandWindow *window = nullptr;
    QQuickWindow *host = nullptr;
    QQuickWindow *overlay = nullptr;
};

TEST_F(TitleBarOverlay, AppearsOneTurnAfterItsHostInPlaceAndHidesWithItAtOnce)
{
    make();
    host->show();
    // Not in the same turn as the host: its native window is not ready yet.
    EXPECT_FALSE(overlay->isVisible());
    ASSERT_EVENTUALLY(overlay->isVisible());
    EXPECT_EQ(overlay->x(), 100 + 800 - 28 - 12);
    // Centred in the caption, whatever the frame the display reports.
    EXPECT_LE(overlay->y(), host->y());
    EXPECT_GE(overlay->y(), host->frameGeometry().top());
    EXPECT_EQ(overlay->transientParent(), host);
    host->setX(300);
    ASSERT_EVENTUALLY_EQ(overlay->x(), 300 + 800 - 28 - 12);
    QSignalSpy hostHidden(host, &QWindow::visibleChanged);
    QSignalSpy overlayHidden(overlay, &QWindow::visibleChanged);
    host->hide();
    ASSERT_EVENTUALLY_EQ(hostHidden.count(), 1);
    ASSERT_EVENTUALLY(!overlay->isVisible());
}

TEST_F(TitleBarOverlay, WindowsValuesPlaceLeftOfTheCaptionButtonsAndRecoverInTwoLevels)
{
    make("isWindows_: true");
    host->show();
    ASSERT_EVENTUALLY(overlay->isVisible());
    // No caption-button bounds here: the logical formula with 136 for them.
    EXPECT_EQ(overlay->x(), 100 + 800 - 28 - 136 - 12);

    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    ASSERT_EVENTUALLY_EQ(overlay->property("renderRetry_").toInt(), 1);
    ASSERT_EVENTUALLY(overlay->isVisible());
    EXPECT_FALSE(overlay->property("recoverDelay_").value<QObject *>()->property("running").toBool());

    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    ASSERT_EVENTUALLY_EQ(overlay->property("renderRetry_").toInt(), 2);
    ASSERT_NE(window->fallbackStrip(overlay), nullptr);
    ASSERT_EVENTUALLY(!overlay->isVisible());

    // Every overlay hears every strip; only its own click is passed on.
    QSignalSpy clicked(overlay, SIGNAL(outputFallbackClicked(int)));
    QObject other;
    emit window->sigFallbackButtonClicked(&other, 0);
    emit window->sigFallbackButtonClicked(overlay, 0);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 0);
}

} // namespace
