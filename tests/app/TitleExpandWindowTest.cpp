/*
 * Tests TitleExpandWindow, a small QML window kept in a host window's caption to the left of the
 * window manager's buttons. The fixture gives each test a host at 100,200 sized 800 × 600 and a
 * 108 × 30 window built on its own engine, and deletes the window before those members go. The
 * tests cover horizontal placement and vertical centring, the queued re-binding after a second
 * show, and the guards on the native placement and host-move paths. They also cover fallback
 * strips that hide their source windows and forward its clicks, recovery from swapchain failures
 * on a 500 ms timer, and the lifecycle start-up that publishes the window to QML and shows it with
 * the host only where the caption can hold windows.
 */
#include "app/code/FrameworkWidget/RenderFailureNotifier.h"
#include "app/code/FrameworkWidget/TitleBarFallbackStrip.h"
#include "app/code/FrameworkWidget/TitleExpandWindow.h"
#include "app/code/LifecycleSteps.h"

#include "support/Eventually.h"
#include "support/LogCapture.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tavro::test::LogCapture;

class TitleExpandWindowTest : public ::testing::Test
{
protected:
    // The window is created with the fixture's engine and given its 108 × 30 size before any test
    // places it.
    void SetUp() override
    {
        host.setGeometry(100, 200, 800, 600);
        window = new TitleExpandWindow(&engine);
        window->resize(108, 30);
    }
    // Runs before the members are destroyed, so the window goes before its engine and host.
    void TearDown() override { delete window; }

    // Waiting for exposure ensures the host has native geometry and a frame before the window is
    // placed against it.
    void showHost()
    {
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    QQmlEngine engine;
    QQuickWindow host;
    TitleExpandWindow *window = nullptr;
};

TEST_F(TitleExpandWindowTest, PlacesItselfLeftOfTheWindowManagersButtons)
{
    showHost();
    LogCapture log;
    window->setupAndShow(&host, host.geometry());
    window->onGeometryChanged(QRect(100, 200, 800, 600));
    EXPECT_EQ(window->transientParent(), &host);
    // The window's right edge sits a fixed 160 pixels left of the host's right edge: 100 + 800 −
    // 160 − 108 = 632.
    EXPECT_EQ(window->x(), 100 + 800 - 160 - window->width());
    // The vertical position is whatever titleBarButtonY gives for a client top of 200.
    EXPECT_EQ(window->y(), window->titleBarButtonY(&host, 200, window->height()));
    // One warning per process, however often it is placed.
    window->onGeometryChanged(QRect(120, 200, 800, 600));
    // Moving the host 20 pixels to the right moves the window to 652.
    EXPECT_EQ(window->x(), 120 + 800 - 160 - window->width());
    // EXPECT_LE also accepts no warning at all.
    EXPECT_LE(log.count(QtWarningMsg, QStringLiteral("DWMWA_CAPTION_BUTTON_BOUNDS unavailable")), 1);
}

TEST_F(TitleExpandWindowTest, ShowingAgainRebindsAndReplacesOneTurnLater)
{
    showHost();
    window->setupAndShow(&host, host.geometry());
    // Hiding, dropping the transient parent and moving to the origin undoes everything the first
    // set-up did.
    window->hide();
    window->setTransientParent(nullptr);
    window->setPosition(0, 0);
    window->show();
    // The native windows exist only after the show: the re-bind is queued.
    EXPECT_EQ(window->transientParent(), nullptr);
    ASSERT_EVENTUALLY_EQ(window->transientParent(), &host);
    // The re-bind also restores the position in the caption.
    ASSERT_EVENTUALLY_EQ(window->x(), host.x() + host.width() - 160 - window->width());
}

TEST_F(TitleExpandWindowTest, CentresInTheVisibleCaption)
{
    // Without a host, the result is 0.
    EXPECT_EQ(window->titleBarButtonY(nullptr, 50, 30), 0);
    showHost();
    // The visible top is the top of the host's frame, clipped to the screen's available area.
    const int top = std::max(host.frameGeometry().y(), host.screen()->availableGeometry().top());
    struct Case
    {
        int clientY;
        int childHeight;
        int expected;
    };
    // A 40-pixel caption centres a 30-pixel child at (40 − 30) / 2 = 5. A 41-pixel caption gives
    // 5.5, which rounds down to 5. With no caption, the child sits at the top. A client top above
    // the visible top is returned unchanged.
    const Case cases[] = {
        {top + 40, 30, top + 5},
        {top + 41, 30, top + 5},
        {top, 30, top},
        {top - 10, 30, top - 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clientY);
        EXPECT_EQ(window->titleBarButtonY(&host, c.clientY, c.childHeight), c.expected);
    }
}

TEST_F(TitleExpandWindowTest, NativePlacementOnlyDecidesForMissingOrMinimisedWindows)
{
    // In these cases the call declines, leaving placement to the caller: a null window, a window
    // not yet shown, an empty caption rectangle, or a visible host.
    EXPECT_FALSE(window->placeInHostCaption(nullptr, &host, 24));
    EXPECT_FALSE(window->placeInHostCaption(window, &host, 24));
    showHost();
    window->show();
    EXPECT_FALSE(window->placeInHostCaption(window, &host, QRect(), 24));
    EXPECT_FALSE(window->placeInHostCaption(window, &host, 24));
    const QPoint before = window->position();
    host.showMinimized();
    // Once the host is minimised, the call decides, but does not move the window.
    EXPECT_TRUE(window->placeInHostCaption(window, &host, QRect(0, 0, 800, 600), 24));
    EXPECT_EQ(window->position(), before);
}

TEST_F(TitleExpandWindowTest, HostMovesNeedALiveHostAndAVisibleWindow)
{
    // Before any set-up there is no host, and after hiding there is no visible window, so neither
    // move is handled.
    EXPECT_FALSE(window->onHostMoving(QRect(0, 0, 800, 600)));
    showHost();
    window->setupAndShow(&host, host.geometry());
    window->hide();
    EXPECT_FALSE(window->onHostMoving(QRect(0, 0, 800, 600)));
}

TEST_F(TitleExpandWindowTest, FallbackStripsStandInForTheirSources)
{
    showHost();
    // The source stands for a window whose content the strip replaces.
    QQuickWindow source;
    source.setGeometry(300, 200, 108, 30);
    source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
    const QStringList icons{QStringLiteral("a"), QStringLiteral("b")};
    {
        LogCapture log;
        // An empty icon list and a null source are each refused with a warning, and no strip is
        // created.
        window->activateFallbackStrip(&source, &host, {}, Qt::red);
        window->activateFallbackStrip(nullptr, &host, icons, Qt::red);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("activateFallbackStrip: invalid args")), 2);
        EXPECT_EQ(window->fallbackStrip(&source), nullptr);
    }
    window->activateFallbackStrip(&source, &host, icons, Qt::red);
    TitleBarFallbackStrip *strip = window->fallbackStrip(&source);
    ASSERT_NE(strip, nullptr);
    window->activateFallbackStrip(&source, &host, icons, Qt::red);
    // Activating again for the same source reuses its strip rather than adding one.
    EXPECT_EQ(window->findChildren<TitleBarFallbackStrip *>().size(), 1);
    EXPECT_FALSE(source.isVisible());
    source.show();
    // Once its strip is active, the source is hidden again straight after any show.
    EXPECT_FALSE(source.isVisible());

    ASSERT_EVENTUALLY(strip->window() && strip->window()->isVisible());
    EXPECT_EQ(strip->window()->transientParent(), &host);
    // The hidden source still moves, and the strip with it.
    source.setPosition(320, 210);
    const double ratio = source.devicePixelRatio();
    ASSERT_EVENTUALLY(source.x() == 320
                && strip->rect().topLeft() == QPoint(qRound(source.frameGeometry().x() * ratio),
                                                     qRound(source.frameGeometry().y() * ratio)));

    // A click in the strip is re-emitted with the source window and the button index.
    QSignalSpy clicked(window, &TitleExpandWindow::sigFallbackButtonClicked);
    const QPointF onSecond = strip->buttonCell(1).center();
    strip->handleLeftButtonDown(onSecond);
    strip->handleLeftButtonUp(onSecond);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].value<QObject *>(), &source);
    EXPECT_EQ(clicked[0][1].toInt(), 1);

    host.hide();
    // Hiding the host also hides the strip.
    EXPECT_FALSE(strip->window()->isVisible());
}

TEST_F(TitleExpandWindowTest, AStripGoesWithItsSource)
{
    showHost();
    // The source has no parent, so the test deletes it itself. QPointer turns null once the strip
    // is destroyed.
    auto *source = new QQuickWindow;
    window->activateFallbackStrip(source, &host, {QStringLiteral("a")}, Qt::red);
    QPointer<TitleBarFallbackStrip> strip = window->fallbackStrip(source);
    ASSERT_TRUE(strip);
    delete source;
    ASSERT_EVENTUALLY(strip.isNull());
}

TEST_F(TitleExpandWindowTest, RecoversFirstByRecreatingThenByAStrip)
{
    showHost();
    window->setupAndShow(&host, host.geometry());
    // The set-up provides the recovery timer.
    QTimer *timer = window->recoverTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 500);

    // Hidden: nothing starts.
    window->hide();
    // Emitting on the singleton stands in for a real render failure.
    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    EXPECT_FALSE(timer->isActive());
    window->show();

    QSignalSpy fired(timer, &QTimer::timeout);
    // Two failures before the timeout still count as one retry.
    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    ASSERT_TRUE(fired.wait(5000));
    EXPECT_EQ(window->renderRetry(), 1);
    EXPECT_TRUE(window->isVisible());
    // The timer stays stopped after firing until another failure starts it.
    EXPECT_FALSE(timer->isActive());

    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    ASSERT_TRUE(fired.wait(5000));
    EXPECT_EQ(window->renderRetry(), 2);
    // Without its page there are no icons to draw: the strip is refused.
    EXPECT_EQ(window->fallbackStrip(window), nullptr);

    // After the second retry, a further failure starts nothing.
    emit RenderFailureNotifier::getInstance()->sigSwapchainCreateFailed();
    EXPECT_FALSE(timer->isActive());
}

// Stands in for the main window's close handler and records whether the caption window was still
// visible when that handler ran.
class CloseHandlerStandIn : public QObject
{
    Q_OBJECT
public:
    explicit CloseHandlerStandIn(QWindow *titleWindow) : titleWindow(titleWindow) {}
    bool ran = false;
    bool titleShown = true;
public slots:
    void onClosing()
    {
        ran = true;
        // Taken at the moment the handler runs, not later.
        titleShown = titleWindow->isVisible();
    }

private:
    QWindow *titleWindow;
};

// The service reaches QML before the first page loads. Where the caption can
// carry it, the caption window shows with the main window, transient for it,
// and closes before the close handler runs; elsewhere it is never shown.
TEST_F(TitleExpandWindowTest, StartUpPublishesTheServiceAndShowsTheCaptionWindowOnlyWhereItFits)
{
    // A separate engine stands for the program's.
    QQmlEngine appEngine;
    // The window created by createTitleBarWindow is found as the one not in this snapshot.
    const QWindowList before = QGuiApplication::allWindows();
    lifecycle::createTitleBarWindow(appEngine);
    TitleExpandWindow *titleWindow = nullptr;
    for (QWindow *w : QGuiApplication::allWindows())
        if (!before.contains(w))
            titleWindow = qobject_cast<TitleExpandWindow *>(w);
    ASSERT_NE(titleWindow, nullptr);
    // The program keeps it for its whole run; here it goes before its engine.
    const std::unique_ptr<TitleExpandWindow> owned(titleWindow);
    EXPECT_EQ(appEngine.rootContext()->contextProperty(QStringLiteral("titleExpandWindow")).value<QObject *>(),
              titleWindow);
    // Attaching happens before the host shows, so the window can react to that show.
    lifecycle::attachTitleBarWindow(host);
    // Stands where the main window's close handler is connected: after.
    CloseHandlerStandIn closeHandler(titleWindow);
    // Connected after attachTitleBarWindow, so on this same-thread connection the slot runs after
    // any handler attached earlier.
    QObject::connect(&host, SIGNAL(closing(QQuickCloseEvent*)), &closeHandler, SLOT(onClosing()));
    showHost();
    if (!TitleExpandWindow::captionHostsWindows()) {
        // The set-up runs one turn after the host shows, if at all.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(titleWindow->isVisible());
        // The QML page is never loaded where the caption cannot hold windows.
        EXPECT_EQ(titleWindow->source(), QUrl());
        return;
    }
    ASSERT_EVENTUALLY(titleWindow->isVisible());
    EXPECT_EQ(titleWindow->transientParent(), &host);

    host.close();
    ASSERT_EVENTUALLY(closeHandler.ran);
    // The caption window had already closed when the close handler ran.
    EXPECT_FALSE(closeHandler.titleShown);
}

} // namespace

#include "TitleExpandWindowTest.moc"
