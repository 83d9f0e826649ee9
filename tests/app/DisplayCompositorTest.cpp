// Whether the display composites, followed on an X server of the test's own:
// the test plays the compositing manager that takes and gives up the
// selection, which every client of a display sees.

#include "app/code/FrameworkWidget/DisplayCompositor.h"

#include "support/LogCapture.h"
#include "support/PrivateXServer.h"
#include "support/ScopedEnv.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Last: its macros (None, Status) would rewrite the headers above.
#include <X11/Xlib.h>

namespace {

// A compositing manager as far as the selection goes: a connection of its
// own that owns "_NET_WM_CM_S0" through a window of its own.
class CompositingManager
{
public:
    explicit CompositingManager(const QByteArray &display) : display_(XOpenDisplay(display.constData()))
    {
        if (!display_)
            return;
        const Window owner = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "_NET_WM_CM_S0", False), owner, CurrentTime);
        XSync(display_, False);
    }
    // Its connection ends, and its window with it.
    ~CompositingManager()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    CompositingManager(const CompositingManager &) = delete;
    CompositingManager &operator=(const CompositingManager &) = delete;

    bool running() const { return display_ != nullptr; }

private:
    Display *display_;
};

} // namespace

TEST(DisplayCompositor, FollowsTheCompositingManagerAsItStartsAndStops)
{
    EXPECT_EQ(DisplayCompositor::selectionName(0), QByteArrayLiteral("_NET_WM_CM_S0"));
    EXPECT_EQ(DisplayCompositor::selectionName(2), QByteArrayLiteral("_NET_WM_CM_S2"));
    const tavro::test::PrivateXServer server(QSize(64, 48));
    ASSERT_FALSE(server.name().isEmpty()) << server.error().toStdString();
    const QByteArray name = server.name().toLatin1();

    DisplayCompositor compositor;
    QSignalSpy changes(&compositor, &DisplayCompositor::compositedChanged);
    ASSERT_TRUE(compositor.startOnX11Display(name));
    EXPECT_FALSE(compositor.composited());
    {
        const CompositingManager manager(name);
        ASSERT_TRUE(manager.running());
        EXPECT_TRUE(QTest::qWaitFor([&] { return compositor.composited(); }, 5000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !compositor.composited(); }, 5000));
    EXPECT_EQ(changes.count(), 3);
    compositor.stop();

    // Already running when the program starts: composited from the start;
    // after stop() its end goes unnoticed.
    const CompositingManager manager(name);
    DisplayCompositor another;
    ASSERT_TRUE(another.startOnX11Display(name));
    EXPECT_TRUE(another.composited());
    another.stop();
}

TEST(DisplayCompositor, WindowsNoDisplayShowsOrThatCannotBeWatchedAreTakenAsComposited)
{
    tavro::test::LogCapture log;
    DisplayCompositor compositor;
    // The test processes run on the offscreen platform.
    compositor.start();
    EXPECT_TRUE(compositor.composited());
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("no display to watch on the platform")), 1);
    EXPECT_FALSE(compositor.startOnX11Display(QByteArrayLiteral(":65000")));
    EXPECT_TRUE(compositor.composited());
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("cannot open the X display")), 1);
}

// Only the selection tells on X11: an X server without a compositing
// manager reached from a Wayland session's terminal (WAYLAND_DISPLAY set)
// does not composite; Qt's Wayland platforms always do.
TEST(DisplayCompositor, TheWaylandSessionsVariableDoesNotMakeAnXServerComposite)
{
    const tavro::test::PrivateXServer server(QSize(64, 48));
    ASSERT_FALSE(server.name().isEmpty()) << server.error().toStdString();
    const tavro::test::ScopedEnv display("DISPLAY", server.name().toLatin1());
    const tavro::test::ScopedEnv wayland("WAYLAND_DISPLAY", QByteArrayLiteral("wayland-0"));

    DisplayCompositor compositor;
    compositor.startOnPlatform(QStringLiteral("xcb"));
    EXPECT_FALSE(compositor.composited());
    for (const char *platform : {"wayland", "wayland-egl"}) {
        compositor.startOnPlatform(QString::fromLatin1(platform));
        EXPECT_TRUE(compositor.composited()) << platform;
        compositor.startOnPlatform(QStringLiteral("xcb"));
        EXPECT_FALSE(compositor.composited()) << platform;
    }
    compositor.stop();
}
