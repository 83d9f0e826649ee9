#include "CompositorStandIn.h"
#include "UiTestSupport.h"

#include "support/QmlHarness.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

using tavro::test::plain;
using tavro::test::QmlHarness;

namespace {

// Popup windows are real top-level windows: on a display (Xvfb in the
// suite) they go through the X server, which is where their geometry
// matters. Chosen before the application starts.
const bool kOnDisplay = tavro::test::useDisplayWhenThereIsOne();

// The shadow margin on each side: a 100 x 40 content gives a 200 x 140 window.
constexpr int kMargin = 50;

class PopupWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        harness.setContextProperty(QStringLiteral("displayCompositor"), &compositor);
        root = qobject_cast<QQuickItem *>(harness.load(R"(
            import QtQuick
            import VXBasicComponents
            Item {
                function swap(from, to) { from.immediateClose(); to.open() }
                Rectangle { id: target; objectName: "target"; x: 150; y: 120; width: 60; height: 30 }
                VXPopup {
                    objectName: "popup"
                    width: 100
                    height: 40
                    inputTargetItem: target
                    Rectangle { objectName: "popupContent"; anchors.fill: parent; color: "red" }
                }
                VXPopup {
                    objectName: "other"
                    implicitWidth: 80
                    inputTargetItem: target
                    // Set by other views; accepted without effect.
                    onOriginItem: target
                    isDynamicUpdateGeometry: true
                }
            })",
                                                       QSize(400, 300)));
        // The swap function closes one popup immediately and opens another inside one JavaScript
        // call, which is a single event. "other" has no height and an implicit width of 80, for
        // the minimum-size checks.
        ASSERT_NE(root, nullptr);
        popup = harness.find(QStringLiteral("popup"));
        target = harness.item(QStringLiteral("target"));
        manager = harness.singleton("VXSingleton", "VXPopupManager");
        ASSERT_NE(manager, nullptr);
    }

    void TearDown() override
    {
        // Both popups are closed even if a test left them closed or never opened them.
        for (const char *name : {"popup", "other"})
            harness.call(harness.find(QString::fromLatin1(name)), "immediateClose");
    }

    void open(QObject *which) { QMetaObject::invokeMethod(which, "open"), harness.settle(); }
    void close(QObject *which) { QMetaObject::invokeMethod(which, "close"), harness.settle(); }
    bool opened(QObject *which) const { return which->property("opened").toBool(); }
    // The rectangle the popup computes for its window, in global coordinates. On a display it is
    // compared with the real window geometry.
    QRect windowGeometry(QObject *which) const
    {
        return QRect(which->property("popupWindowGlobalX").toInt(), which->property("popupWindowGlobalY").toInt(),
                     which->property("popupWindowGlobalW").toInt(), which->property("popupWindowGlobalH").toInt());
    }
    QStringList stack() const
    {
        QStringList names;
        // A null entry is listed as "null", so a dangling entry shows up in the comparison instead
        // of crashing it.
        for (const QVariant &entry : plain(manager->property("popupStack")).toList())
            names.append(entry.value<QObject *>() ? entry.value<QObject *>()->objectName() : QStringLiteral("null"));
        return names;
    }
    QRect screen() const { return target->window()->screen()->geometry(); }

    // The state change is injected as a window-system event and flushed so it is delivered now.
    // Processing events then lets the QML handlers react before the caller checks.
    static void setApplicationState(Qt::ApplicationState state)
    {
        QWindowSystemInterface::handleApplicationStateChanged(state);
        QWindowSystemInterface::flushWindowSystemEvents();
        QCoreApplication::processEvents();
    }

    tavro::test::CompositorStandIn compositor;
    QmlHarness harness;
    QQuickItem *root = nullptr;
    QObject *popup = nullptr;
    QQuickItem *target = nullptr;
    QObject *manager = nullptr;
};

} // namespace

// Expected content positions relative to the target's top-left, before offsets. For example, "top"
// gives x = (60 - 100) / 2 = -20 and y = -40; "center" gives y = (30 - 40) / 2 = -5; "leftBottom"
// gives y = 30 - 40 = -10; "topRight" gives x = 60 - 100 = -40. An unknown name such as "nonsense"
// falls back to bottomLeft at (0, 30).
TEST_F(PopupWindow, PlacementsPutTheContentBesideTheTarget)
{
    // Content 100 x 40 at a 60 x 30 target, offsets 5 and 7; the placement
    // is compared without regard to case.
    const struct
    {
        const char *placement;
        double x;
        double y;
    } rows[] = {
        {"bottomLeft", 0, 30},   {"BOTTOMLEFT", 0, 30},    {"topLeft", 0, -40},      {"top", -20, -40},
        {"bottom", -20, 30},     {"center", -20, -5},      {"leftCenter", -100, -5}, {"leftTop", -100, 0},
        {"leftBottom", -100, -10}, {"right", 60, -5},      {"rightTop", 60, 0},      {"rightBottom", 60, -10},
        {"topRight", -40, -40},  {"bottomRight", -40, 30}, {"TopRight", -40, -40},   {"nonsense", 0, 30},
    };
    popup->setProperty("inputOffsetH", 5);
    popup->setProperty("inputOffsetV", 7);
    for (const auto &row : rows) {
        popup->setProperty("inputPlacement", QString::fromLatin1(row.placement));
        open(popup);
        // The content's global point is the target's origin plus the row's position plus the
        // offsets 5 and 7. The window starts one margin up and left of it and is two margins
        // larger on each axis.
        const QPointF content = target->mapToGlobal(QPointF(row.x + 5, row.y + 7));
        EXPECT_EQ(windowGeometry(popup),
                  QRect(qRound(content.x()) - kMargin, qRound(content.y()) - kMargin, 100 + 2 * kMargin, 40 + 2 * kMargin))
            << row.placement;
        // Closed at once between rows so each open starts from a closed popup.
        harness.call(popup, "immediateClose");
    }
}

TEST_F(PopupWindow, TheWindowIsTheContentWithTheShadowMarginAndShowsItThere)
{
    open(popup);
    ASSERT_TRUE(opened(popup));
    // window_ is the popup's own QQuickWindow, read through the unwrapped property.
    auto *window = qobject_cast<QQuickWindow *>(plain(popup->property("window_")).value<QObject *>());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(200, 140));
    EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
    // A fully transparent window colour, so only the drawn shadow and content show in the margin.
    EXPECT_EQ(window->color().alpha(), 0);
    if (kOnDisplay) {
        // The X server applies the geometry asynchronously, so the real window is polled until it
        // matches the computed rectangle.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == windowGeometry(popup); }, 5000));
        EXPECT_EQ(window->position(), windowGeometry(popup).topLeft());
    }
    QQuickItem *content = harness.item(QStringLiteral("popupContent"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->window(), window);
    // The content sits one margin in from the window's top-left corner and keeps its 100 x 40
    // size.
    EXPECT_EQ(content->mapToScene(QPointF(0, 0)), QPointF(kMargin, kMargin));
    EXPECT_EQ(content->size(), QSizeF(100, 40));

    // Without a width of its own the popup takes its implicit width, and at
    // least 1 px.
    QObject *other = harness.find(QStringLiteral("other"));
    // onOriginItem keeps the value it is given and can be read back.
    EXPECT_EQ(plain(other->property("onOriginItem")).value<QObject *>(), target);
    harness.call(popup, "immediateClose");
    open(other);
    // With no width of its own and no height, "other" takes its implicit width of 80 and the 1 px
    // minimum height, each plus two margins.
    EXPECT_EQ(windowGeometry(other).size(), QSize(80 + 2 * kMargin, 1 + 2 * kMargin));
}

// Without a compositor the shadow margin would show black: the window is
// the panel alone, on a ground of the panel's own colour. The popup takes
// the display's state as it opens, so an open one keeps its place.
TEST_F(PopupWindow, WithoutACompositorTheWindowIsThePanelOnAnOpaqueGround)
{
    // popup_ground is the opaque backdrop used only when there is no compositor.
    QQuickItem *ground = harness.item(QStringLiteral("popup_ground"));
    ASSERT_NE(ground, nullptr);
    auto *window = qobject_cast<QQuickWindow *>(plain(popup->property("window_")).value<QObject *>());
    ASSERT_NE(window, nullptr);
    // On a display a window shown before takes a new size in steps, width
    // and height apart, and its size properties and the ground that fills it
    // follow only as the window system confirms each step, which a loaded
    // machine does late: the size is read once the steps are done.
    const auto settlesAt = [&](QSize size) {
        return QTest::qWaitFor(
            [&] {
                // The ground's size counts only while it is visible, because a hidden ground need
                // not follow the window.
                return window->size() == size && windowGeometry(popup).size() == size
                       && (!ground->isVisible() || ground->size() == QSizeF(size));
            },
            5000);
    };
    open(popup);
    EXPECT_TRUE(settlesAt(QSize(200, 140))) << window->width() << "x" << window->height();
    EXPECT_FALSE(ground->isVisible());
    harness.call(popup, "immediateClose");

    // Compositing is off before the next opening, so that opening sizes the window to the content
    // alone.
    compositor.setComposited(false);
    open(popup);
    // With no offsets set, the content sits at the target's bottom-left; with no margin, the
    // window's top-left is that same point.
    const QPoint content = target->mapToGlobal(QPointF(0, 30)).toPoint();
    EXPECT_TRUE(settlesAt(QSize(100, 40))) << window->width() << "x" << window->height();
    EXPECT_EQ(windowGeometry(popup), QRect(content, QSize(100, 40)));
    EXPECT_EQ(harness.item(QStringLiteral("popupContent"))->mapToScene(QPointF(0, 0)), QPointF(0, 0));
    EXPECT_TRUE(ground->isVisible());
    EXPECT_EQ(ground->size(), QSizeF(100, 40));
    QObject *background = plain(popup->property("background")).value<QObject *>();
    const QColor groundColour = ground->property("color").value<QColor>();
    EXPECT_EQ(groundColour.alpha(), 255);
    // The ground is fully opaque and takes the background's colour, so nothing black shows where
    // the shadow would have been.
    EXPECT_EQ(groundColour, background->property("color").value<QColor>());

    // The open popup keeps its size; the next opening takes the new state.
    compositor.setComposited(true);
    harness.settle();
    // Restoring compositing while open changes nothing; the panel-only window and its ground stay
    // until the next opening.
    EXPECT_EQ(window->size(), QSize(100, 40));
    EXPECT_TRUE(ground->isVisible());
    harness.call(popup, "immediateClose");
    open(popup);
    EXPECT_TRUE(settlesAt(QSize(200, 140))) << window->width() << "x" << window->height();
    EXPECT_FALSE(ground->isVisible());
}

TEST_F(PopupWindow, TheContentStaysOnTheTargetsScreen)
{
    const QRect area = screen();
    // The bottomLeft point with zero offsets, from which each row's offsets are derived.
    const QPointF origin = target->mapToGlobal(QPointF(0, 30)); // bottomLeft
    const struct
    {
        const char *edge;
        double offsetH;
        double offsetV;
        double x; // expected content position, relative to the screen
        double y;
    } rows[] = {
        {"right", area.right() + 1 - origin.x() - 50, 0, area.width() - 100.0, origin.y() - area.y()},
        {"left", area.x() - origin.x() - 30, 0, 0, origin.y() - area.y()},
        {"bottom", 0, area.bottom() + 1 - origin.y() - 10, origin.x() - area.x(), area.height() - 40.0},
        {"top", 0, area.y() - origin.y() - 25, origin.x() - area.x(), 0},
    };
    for (const auto &row : rows) {
        popup->setProperty("inputOffsetH", row.offsetH);
        popup->setProperty("inputOffsetV", row.offsetV);
        open(popup);
        // The content's corner is the window's corner plus one margin on each axis, compared with
        // the screen origin plus the row's expected position.
        EXPECT_EQ(windowGeometry(popup).topLeft() + QPoint(kMargin, kMargin),
                  area.topLeft() + QPoint(qRound(row.x), qRound(row.y)))
            << row.edge;
        harness.call(popup, "immediateClose");
    }
}

TEST_F(PopupWindow, TheFadeOutLeavesTheStackOnlyWhenItEnds)
{
    open(popup);
    EXPECT_EQ(stack(), QStringList({"popup"}));
    QObject *background = plain(popup->property("background")).value<QObject *>();
    ASSERT_NE(background, nullptr);
    // The fade-out is only measured from a finished fade-in, at full opacity.
    EXPECT_TRUE(QTest::qWaitFor([&] { return background->property("opacity").toDouble() == 1.0; }, 5000));

    close(popup);
    // Closing starts the fade. The popup stays opened and in the stack until the fade ends, and
    // then leaves both with its opacity at 0.
    EXPECT_TRUE(opened(popup));
    EXPECT_EQ(stack(), QStringList({"popup"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened(popup); }, 5000));
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(background->property("opacity").toDouble(), 0.0);
}

TEST_F(PopupWindow, ImmediateCloseAndOpenInOneEventLeaveOnePopup)
{
    QObject *other = harness.find(QStringLiteral("other"));
    open(popup);
    // Closing one popup and opening the other in the same event leaves only the second one listed
    // and opened.
    harness.call(root, "swap", {QVariant::fromValue(popup), QVariant::fromValue(other)});
    EXPECT_EQ(stack(), QStringList({"other"}));
    EXPECT_FALSE(opened(popup));
    EXPECT_TRUE(opened(other));

    // Reopened during its fade-out, it stays shown and listed once.
    harness.call(root, "swap", {QVariant::fromValue(other), QVariant::fromValue(popup)});
    // Closing starts the fade-out; opening during it keeps the popup shown, raises it back to full
    // opacity and lists it once.
    close(popup);
    open(popup);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return plain(popup->property("background")).value<QObject *>()->property("opacity").toDouble() == 1.0;
    }, 5000));
    EXPECT_TRUE(opened(popup));
    EXPECT_EQ(stack(), QStringList({"popup"}));
}

TEST_F(PopupWindow, OnlyLeavingTheActiveStateClosesIt)
{
    // Never active (no window manager): other changes keep it open.
    setApplicationState(Qt::ApplicationInactive);
    // The application starts inactive, as without a window manager, so the popup opens in a state
    // that was never active.
    open(popup);
    setApplicationState(Qt::ApplicationHidden);
    EXPECT_TRUE(opened(popup));
    EXPECT_EQ(stack(), QStringList({"popup"}));

    // Only a change from active to inactive closes the popup and empties the stack.
    setApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(opened(popup));
    setApplicationState(Qt::ApplicationInactive);
    EXPECT_FALSE(opened(popup));
    EXPECT_TRUE(stack().isEmpty());
}
