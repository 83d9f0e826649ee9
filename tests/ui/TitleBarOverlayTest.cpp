#include "app/code/FrameworkWidget/RenderFailureNotifier.h"
#include "app/code/FrameworkWidget/TitleExpandWindow.h"

#include "support/Eventually.h"
#include "support/QmlHarness.h"

#include <QGuiApplication>
#include <QQuickItem>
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
                    Rectangle { objectName: "rect_overlay_button"; anchors.fill: parent }
                }
            })");
        ASSERT_NE(root, nullptr);
        host = qvariant_cast<QQuickWindow *>(root->property("host"));
        overlay = qvariant_cast<QQuickItem *>(root->property("overlay"));
        ASSERT_TRUE(host && overlay);
    }
    void TearDown() override
    {
        if (host)
            host->hide();
        harness.settle();
        delete window;
    }
    QQuickWindow *captionWindow() const
    {
        return qvariant_cast<QQuickWindow *>(overlay->property("captionWindow"));
    }

    QmlHarness harness;
    TitleExpandWindow *window = nullptr;
    QQuickWindow *host = nullptr;
    QQuickItem *overlay = nullptr;
};

// Where the caption cannot carry a window, the buttons are items of the
// host at its top right, above what the host draws: no window is made, and
// they move, hide and scale with the host by being part of it.
TEST_F(TitleBarOverlay, IsAnItemOfItsHostWhereTheCaptionHoldsNoWindow)
{
    make();
    EXPECT_EQ(captionWindow(), nullptr);
    for (QWindow *other : QGuiApplication::allWindows())
        EXPECT_NE(other->transientParent(), host) << other;
    EXPECT_EQ(overlay->window(), host);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    QQuickItem *button = overlay->findChild<QQuickItem *>(QStringLiteral("rect_overlay_button"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(QRectF(button->mapToScene(QPointF(0, 0)), button->size()), QRectF(800 - 28 - 12, 8, 28, 28));
    host->resize(500, 400);
    ASSERT_EVENTUALLY_EQ(button->mapToScene(QPointF(0, 0)), QPointF(500 - 28 - 12, 8));
    EXPECT_GT(overlay->z(), 0);
}

TEST_F(TitleBarOverlay, WindowsValuesPlaceLeftOfTheCaptionButtonsAndRecoverInTwoLevels)
{
    make("captionHostsWindows_: true");
    QQuickWindow *overlayWindow = captionWindow();
    ASSERT_NE(overlayWindow, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    // The buttons moved into the caption window.
    QQuickItem *button = overlay->findChild<QQuickItem *>(QStringLiteral("rect_overlay_button"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->window(), overlayWindow);
    host->show();
    // Not in the same turn as the host: its native window is not ready yet.
    EXPECT_FALSE(overlayWindow->isVisible());
    ASSERT_EVENTUALLY(overlayWindow->isVisible());
    ASSERT_EVENTUALLY_EQ(overlayWindow->transientParent(), host);
    // No caption-button bounds here: the logical formula with 136 for them.
    EXPECT_EQ(overlayWindow->x(), 100 + 800 - 28 - 136 - 12);
    host->hide();
    ASSERT_EVENTUALLY(!overlayWindow->isVisible());
    host->show();
    ASSERT_EVENTUALLY(overlayWindow->isVisible());

    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    ASSERT_EVENTUALLY_EQ(overlayWindow->property("renderRetry_").toInt(), 1);
    ASSERT_EVENTUALLY(overlayWindow->isVisible());
    EXPECT_FALSE(overlayWindow->property("recoverDelay_").value<QObject *>()->property("running").toBool());

    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    ASSERT_EVENTUALLY_EQ(overlayWindow->property("renderRetry_").toInt(), 2);
    ASSERT_NE(window->fallbackStrip(overlayWindow), nullptr);
    ASSERT_EVENTUALLY(!overlayWindow->isVisible());

    // Every overlay hears every strip; only its own click is passed on.
    QSignalSpy clicked(overlay, SIGNAL(outputFallbackClicked(int)));
    QObject other;
    emit window->sigFallbackButtonClicked(&other, 0);
    emit window->sigFallbackButtonClicked(overlayWindow, 0);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 0);
}

} // namespace
