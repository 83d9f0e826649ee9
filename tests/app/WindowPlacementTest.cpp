#include "app/code/FrameworkWidget/WindowPlacement.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QSize kPreferred(1440, 760);
const QSize kMinimum(1124, 580);
// Openbox's frame: a 20 px title bar, 1 px sides and a 5 px bottom edge.
const QMargins kFrame(1, 20, 1, 5);

struct PlacementCase
{
    const char *name;
    QList<QRect> areas;
    std::optional<QPoint> remembered;
    QRect geometry;
    bool maximised = false;
};

} // namespace

// The first area is the home screen's.
TEST(WindowPlacement, FitsTheScreenItOpensOnAndKeepsARememberedPlaceOnAScreen)
{
    const QRect laptop(0, 0, 1280, 720);
    const QRect wide(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1280, 720);
    const PlacementCase cases[] = {
        // The preferred size, centred, where the screen holds it with its frame.
        {"3840x2160", {QRect(0, 0, 3840, 2160)}, {}, QRect(1200, 707, 1440, 760)},
        {"1920x1080", {wide}, {}, QRect(240, 167, 1440, 760)},
        {"1600x900", {QRect(0, 0, 1600, 900)}, {}, QRect(80, 77, 1440, 760)},
        // The largest size that fits, frame included.
        {"1366x768", {QRect(0, 0, 1366, 768)}, {}, QRect(1, 20, 1364, 743)},
        {"1280x720", {laptop}, {}, QRect(1, 20, 1278, 695)},
        {"1366x768 under a 30 px panel", {QRect(0, 30, 1366, 738)}, {}, QRect(1, 50, 1364, 713)},
        // Too small for the minimum: maximised, at the minimum once restored.
        {"1024x600", {QRect(0, 0, 1024, 600)}, {}, QRect(1, 20, 1124, 580), true},
        {"1280x600", {QRect(0, 0, 1280, 600)}, {}, QRect(78, 20, 1124, 580), true},
        // A remembered place inside a screen stays; one partly outside moves
        // in as little as it must.
        {"kept", {wide}, QPoint(100, 120), QRect(100, 120, 1440, 760)},
        {"kept, pulled in at the left", {wide}, QPoint(-300, 120), QRect(1, 120, 1440, 760)},
        // On the screen that holds most of it, and fitted to that screen.
        {"on the second screen", {wide, second}, QPoint(2000, 100), QRect(1921, 20, 1278, 695)},
        {"straddling, mostly on the first", {wide, second}, QPoint(1000, 100), QRect(479, 100, 1440, 760)},
        // Beyond every screen (a monitor unplugged meanwhile): on the home
        // screen.
        {"beyond every screen", {wide, second}, QPoint(5000, 3000), QRect(479, 315, 1440, 760)},
        {"left of every screen", {laptop}, QPoint(-4000, 50), QRect(1, 20, 1278, 695)},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlace place = placeWindow(c.areas, c.areas.first(), kPreferred, kMinimum, kFrame, c.remembered);
        EXPECT_EQ(place.geometry, c.geometry);
        EXPECT_EQ(place.maximised, c.maximised);
        if (!c.maximised) {
            const bool inside = std::any_of(c.areas.begin(), c.areas.end(), [&](const QRect &area) {
                return area.contains(place.geometry.marginsAdded(kFrame));
            });
            EXPECT_TRUE(inside) << "the frame leaves every screen";
        }
    }
    // No screen to go by: the window as asked for.
    EXPECT_EQ(placeWindow({}, QRect(), kPreferred, kMinimum, kFrame, QPoint(7, 9)).geometry,
              QRect(QPoint(7, 9), kPreferred));
}

// The sidebar's toggle asks the window to grow by what takes it past 1328:
// on a laptop's screen with openbox's frame it grows only as far as the
// screen holds it, moved in from the right edge as little as it must.
TEST(WindowPlacement, AWindowGrowsOnlyAsFarAsItsScreenHoldsIt)
{
    const QRect laptop(0, 0, 1280, 720);
    const QRect wider(0, 0, 1366, 768);
    const QRect wide(0, 0, 1920, 1080);
    const struct
    {
        const char *name;
        QRect area;
        QRect before;
        int width;
        QRect after;
    } rows[] = {
        // Fitted to a 1280 screen: no room at all; a window already wider
        // than its screen does not grow either, nor leave the screen's top
        // left.
        {"fitted to 1280x720", laptop, QRect(1, 20, 1278, 695), 1329, QRect(1, 20, 1278, 695)},
        {"wider than 1280x720", laptop, QRect(1, 20, 1440, 695), 1640, QRect(1, 20, 1440, 695)},
        // Fitted to a 1366 screen: already past 1328; narrower at its right
        // edge, it grows and moves left.
        {"at the right edge of 1366x768", wider, QRect(150, 20, 1200, 695), 1329, QRect(36, 20, 1329, 695)},
        {"past the width of 1366x768", wider, QRect(150, 20, 1200, 695), 1440, QRect(1, 20, 1364, 695)},
        {"room on 1920x1080", wide, QRect(100, 100, 1200, 760), 1329, QRect(100, 100, 1329, 760)},
        {"at the right edge of 1920x1080", wide, QRect(700, 100, 1200, 760), 1329, QRect(590, 100, 1329, 760)},
        // Narrower: as asked.
        {"narrower", laptop, QRect(1, 20, 1278, 695), 1124, QRect(1, 20, 1124, 695)},
        // No screen to go by: as asked.
        {"no screen", QRect(), QRect(7, 9, 1200, 700), 1400, QRect(7, 9, 1400, 700)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QRect after = resizedWithin(row.area, row.before, kFrame, row.width);
        EXPECT_EQ(after, row.after);
        if (!row.area.isEmpty() && row.area.width() >= row.after.marginsAdded(kFrame).width()) {
            EXPECT_TRUE(row.area.contains(after.marginsAdded(kFrame))) << "the frame leaves the screen";
        }
    }
    EXPECT_EQ(widestWithin(laptop, kFrame), 1278);
    EXPECT_EQ(widestWithin(wider, kFrame), 1364);
}

// On the offscreen platform's one screen, frame-less: the start size, and a
// return from mini mode in each state the window had.
class MainWindowPlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        area = QGuiApplication::primaryScreen()->availableGeometry();
        window.setMinimumSize(QSize(300, 200));
    }
    void TearDown() override { window.hide(); }

    QRect area;
    QQuickWindow window;
};

TEST_F(MainWindowPlacementTest, StartsAtTheLargestSizeTheScreenHolds)
{
    const QSize room = area.size().shrunkBy(MainWindowPlacement::kAssumedFrame);
    const struct
    {
        QSize preferred;
        QSize minimum;
        QSize size;
        bool maximised;
    } rows[] = {
        {QSize(400, 300), QSize(300, 200), QSize(400, 300), false},
        {area.size(), QSize(300, 200), room, false},
        {area.size(), room + QSize(1, 0), room + QSize(1, 0), true},
    };
    for (const auto &row : rows) {
        QQuickWindow started;
        started.setMinimumSize(row.minimum);
        MainWindowPlacement placement(&started, row.preferred);
        placement.applyAtStart();
        EXPECT_EQ(bool(started.windowStates() & Qt::WindowMaximized), row.maximised) << row.preferred.width();
        if (!row.maximised) {
            EXPECT_EQ(started.size(), row.size) << row.preferred.width();
        }
    }
}

TEST_F(MainWindowPlacementTest, LeavingMiniModeRestoresTheStateAndAPlaceOnTheScreen)
{
    auto *placement = new MainWindowPlacement(&window, QSize(400, 300));

    // A normal window whose screen went away comes back inside this one.
    window.setGeometry(QRect(area.right() + 500, area.top() + 40, 350, 250));
    window.show();
    const QMargins frame = window.frameMargins();
    placement->remember(QWindow::Windowed);
    window.hide();
    placement->restore();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowStates(), Qt::WindowNoState);
    EXPECT_EQ(window.geometry(), QRect(area.right() + 1 - frame.right() - 350, area.top() + 40, 350, 250));

    // Maximised and full-screen windows come back so.
    for (const auto &[state, visibility] :
         {std::pair{Qt::WindowMaximized, QWindow::Maximized}, std::pair{Qt::WindowFullScreen, QWindow::FullScreen}}) {
        window.setWindowStates(state);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.visibility() == visibility; }, 5000));
        placement->remember(visibility);
        window.hide();
        placement->restore();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.visibility(), visibility);
        window.showNormal();
    }
}
