/*
 * Qt Quick tests, run under GoogleTest, for the basic VX components and the demo gallery. They
 * cover hit testing, hover and hold on the ring control, arrow geometry and content padding of the
 * bubble, and folder-dialog path reporting. Each test loads QML through QmlHarness, drives it with
 * pointer events, property writes or direct QML function calls, and checks properties and signals.
 * The last test starts the gallery with the real global and switch view models published as
 * context properties, then walks every page in both theme modes.
 */
#include "UiTestSupport.h"

#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/global/VXSwitchViewModel.h"

#include "support/QmlHarness.h"

#include <QPointF>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tavro::test::plain;
using tavro::test::QmlHarness;

namespace {

// Segment numbers: -1 outside, 0 up, 1 right, 2 down, 3 left.
class RingControl : public ::testing::Test
{
protected:
    // Loads a fresh 160 px ring for each test.
    void SetUp() override
    {
        ring = qobject_cast<QQuickItem *>(harness.load(R"(
            import QtQuick
            import VXBasicComponents
            VXRingControl { objectName: "ring" })"));
        ASSERT_NE(ring, nullptr);
    }

    // A point at a distance and angle (degrees from 3 o'clock, clockwise)
    // from the centre.
    QPointF at(double distance, double degrees) const
    {
        // Here y is added, so angles run clockwise from 3 o'clock around the centre (80, 80). -90
        // is straight up.
        const double radians = degrees * M_PI / 180;
        return QPointF(80 + distance * std::cos(radians), 80 + distance * std::sin(radians));
    }

    // Calls the ring's own segmentAt function and takes its result as an int.
    int segmentAt(QPointF p) { return harness.call(ring, "segmentAt", {p.x(), p.y()}).toInt(); }

    QmlHarness harness;
    QQuickItem *ring = nullptr;
};

} // namespace

TEST_F(RingControl, HitTestFollowsTheAnnulusSectors)
{
    // Sectors are 90 degrees centred on each axis, and each one includes its clockwise edge. Right
    // covers just past -45 up to 45, so 45 gives 1 and -45 gives 0. Likewise 224 is left while 226
    // (-134) is up. Only distances from 55 to 80 px, both ends included, hit a segment. 54.5, 80.5
    // and the centre give -1.
    EXPECT_EQ(ring->size(), QSizeF(160, 160));
    const struct
    {
        double distance;
        double degrees;
        int segment;
    } rows[] = {
        {70, 0, 1},    {70, 90, 2},    {70, 180, 3},   {70, -90, 0},
        // Shared edges: the lower bound belongs to the next segment.
        {70, 45, 1},   {70, 135, 2},   {70, -45, 0},   {70, -135, 3},
        {70, 46, 2},   {70, -44, 1},   {70, 224, 3},   {70, 226, 0},
        // The ring's own radii are inside, beyond them outside.
        {55, 0, 1},    {80, 90, 2},    {54.5, 0, -1},  {80.5, 0, -1},
        {0, 0, -1},
    };
    for (const auto &row : rows)
        EXPECT_EQ(segmentAt(at(row.distance, row.degrees)), row.segment)
            << row.distance << " px at " << row.degrees << " degrees";
}

TEST_F(RingControl, HoverReportsChangesAndMinusOneOnLeaving)
{
    QSignalSpy hovered(ring, SIGNAL(segmentHovered(int)));
    // The moves at 0 and 10 degrees fall in the same right segment, so only one signal fires for
    // them.
    harness.move(ring, at(70, 0));
    harness.move(ring, at(70, 10));
    harness.move(ring, at(70, 90));
    // 10 px from the centre is inside the hole, so it reports -1 before left is entered.
    harness.move(ring, at(10, 0));
    harness.move(ring, at(70, 180));
    EXPECT_EQ(ring->property("hoveredSegment").toInt(), 3);
    // Leaving the item reports -1 and resets hoveredSegment.
    harness.leave();
    QList<int> segments;
    for (const QList<QVariant> &arguments : hovered)
        segments.append(arguments.at(0).toInt());
    EXPECT_EQ(segments, QList<int>({1, 2, -1, 3, -1}));
    EXPECT_EQ(ring->property("hoveredSegment").toInt(), -1);
}

// The held segment repeats even after the pointer moved to another one; the
// timers are fired by hand instead of waited for.
TEST_F(RingControl, LongPressRepeatsTheSegmentWhereTheHoldBegan)
{
    QObject *holdTimer = ring->findChild<QObject *>(QStringLiteral("holdTimer_"));
    QObject *repeatTimer = ring->findChild<QObject *>(QStringLiteral("repeatTimer_"));
    ASSERT_TRUE(holdTimer && repeatTimer);
    // Hold starts after 800 ms, then repeats every 100 ms.
    EXPECT_EQ(holdTimer->property("interval").toInt(), 800);
    EXPECT_EQ(repeatTimer->property("interval").toInt(), 100);
    EXPECT_TRUE(repeatTimer->property("repeat").toBool());

    QSignalSpy pressed(ring, SIGNAL(segmentPressed(int)));
    QSignalSpy longPress(ring, SIGNAL(segmentLongPress(int)));
    QSignalSpy clicked(ring, SIGNAL(segmentClicked(int)));
    // Pressing at the top emits segmentPressed(0) right away and starts only the hold timer.
    harness.move(ring, at(70, -90));
    harness.press(ring, at(70, -90));
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(holdTimer->property("running").toBool());
    EXPECT_FALSE(repeatTimer->property("running").toBool());

    // Invoking triggered runs the timer's handler without waiting. Here the hold only starts the
    // repeat timer and emits no long press by itself.
    QMetaObject::invokeMethod(holdTimer, "triggered");
    EXPECT_TRUE(repeatTimer->property("running").toBool());
    EXPECT_TRUE(longPress.isEmpty());
    // After moving to the right segment, the repeats still report segment 0, where the hold began.
    harness.move(ring, at(70, 0));
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(repeatTimer, "triggered");
    ASSERT_EQ(longPress.size(), 3);
    for (const QList<QVariant> &arguments : longPress)
        EXPECT_EQ(arguments.at(0).toInt(), 0);

    harness.release(ring, at(70, 0));
    EXPECT_FALSE(holdTimer->property("running").toBool());
    EXPECT_FALSE(repeatTimer->property("running").toBool());
    // A repeat fired after release emits nothing.
    QMetaObject::invokeMethod(repeatTimer, "triggered");
    EXPECT_EQ(longPress.size(), 3);
    // The click is reported where it ended.
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);

    // A release before the hold time repeats nothing.
    harness.press(ring, at(70, 90));
    harness.release(ring, at(70, 90));
    EXPECT_FALSE(holdTimer->property("running").toBool());
}

// The arrow's first base point, tip and second base point on each edge,
// with the position along the edge counted clockwise.
TEST(VXBubble, ArrowStartsClockwiseAlongItsEdge)
{
    // The arrow's start is 8 plus the position times the free length, unless a non-negative offset
    // is given, in which case it is 8 plus the offset, capped at the far end. Top at 0.5: 8 + 84 =
    // 92. Offset 20 gives 28. Offset 500 caps at 8 + 168 = 176. Right at 1: 8 + 76 = 84. The base
    // points sit 8 px in from the edge, the tip sits on the edge 8 px along, and the second base
    // point 16 px along.
    QmlHarness harness;
    QObject *bubble = harness.load(R"(
        import QtQuick
        import VXBasicComponents
        VXBubble { width: 200; height: 108 })");
    ASSERT_NE(bubble, nullptr);
    // Radius 8, arrow 16 x 8. Top and bottom: body 200 wide, free length
    // 200 - 16 - 16 = 168; left and right: body 108 tall, free 76.
    const struct
    {
        const char *direction;
        double position;
        double offset;
        double start;
        QList<QPointF> points;
    } rows[] = {
        {"top", 0.5, -1, 92, {{92, 8}, {100, 0}, {108, 8}}},
        {"top", 0, -1, 8, {{8, 8}, {16, 0}, {24, 8}}},
        {"top", 0.5, 20, 28, {{28, 8}, {36, 0}, {44, 8}}},
        // An offset beyond the edge stops at its end.
        {"top", 0.5, 500, 176, {{176, 8}, {184, 0}, {192, 8}}},
        {"right", 0, -1, 8, {{192, 8}, {200, 16}, {192, 24}}},
        {"right", 1, -1, 84, {{192, 84}, {200, 92}, {192, 100}}},
        {"bottom", 0, -1, 8, {{192, 100}, {184, 108}, {176, 100}}},
        {"bottom", 0.25, -1, 50, {{150, 100}, {142, 108}, {134, 100}}},
        {"left", 0, -1, 8, {{8, 100}, {0, 92}, {8, 84}}},
        {"left", 0.5, 10, 18, {{8, 90}, {0, 82}, {8, 74}}},
    };
    // Bottom is measured from the right end and left from the bottom end. Bottom at 0.25 gives 8 +
    // 42 = 50, which is x = 200 - 50 = 150. Left with offset 10 gives 18, which is y = 108 - 18 =
    // 90.
    for (const auto &row : rows) {
        bubble->setProperty("inputArrowDirection", QString::fromLatin1(row.direction));
        bubble->setProperty("inputArrowPosition", row.position);
        bubble->setProperty("inputArrowOffset", row.offset);
        EXPECT_DOUBLE_EQ(bubble->property("arrowStart_").toDouble(), row.start)
            << row.direction << " " << row.position << " " << row.offset;
        QList<QPointF> points;
        for (const QVariant &point : plain(bubble->property("arrowPoints_")).toList())
            points.append(point.toPointF());
        EXPECT_EQ(points, row.points) << row.direction << " " << row.position << " " << row.offset;
    }
}

TEST(VXBubble, ChildrenSitInsideThePaddingBesideTheArrow)
{
    QmlHarness harness;
    QObject *bubble = harness.load(R"(
        import QtQuick
        import VXBasicComponents
        VXBubble {
            width: 200; height: 100
            inputArrowDirection: "left"
            Item { objectName: "content"; anchors.fill: parent }
        })");
    QQuickItem *content = harness.item(QStringLiteral("content"));
    ASSERT_NE(content, nullptr);
    // With the arrow on the left, the content starts after 8 px of arrow and 8 px of padding, and
    // 8 px down from the top.
    EXPECT_EQ(content->mapToItem(qobject_cast<QQuickItem *>(bubble), QPointF()), QPointF(16, 8));
    // Width loses the 16 px on the left and 8 px on the right, and height loses 8 px at the top
    // and 8 px at the bottom.
    EXPECT_EQ(content->size(), QSizeF(200 - 16 - 8, 100 - 16));
}

TEST(VXFolderDialog, ReportsTheChosenFolderAsALocalPath)
{
    QmlHarness harness;
    QObject *chooser = harness.load(R"(
        import QtQuick
        import VXBasicComponents
        VXFolderDialog { objectName: "chooser" })");
    ASSERT_NE(chooser, nullptr);
    QSignalSpy changed(chooser, SIGNAL(targetPathChanged(QString)));
    const QString spaced = QStringLiteral("/home/u/My Videos");
    const QString unicode = QStringLiteral("/home/u/Vidéos/录像 2024");
    const struct
    {
        QUrl url;
        QString path;
    } rows[] = {
        {QUrl(QStringLiteral("file:///home/u")), QStringLiteral("/home/u")},
        {QUrl::fromLocalFile(spaced), spaced},
        {QUrl::fromLocalFile(unicode), unicode},
        {QUrl(QStringLiteral("file:///home/u/100%25%20done")), QStringLiteral("/home/u/100% done")},
        {QUrl(QStringLiteral("file:///")), QStringLiteral("/")},
    };
    for (const auto &row : rows) {
        changed.clear();
        // accept_ takes the chosen URL directly, without opening the dialog.
        harness.call(chooser, "accept_", {QVariant::fromValue(row.url)});
        // The URL becomes a local path: percent escapes are decoded, so "100%25%20done" becomes
        // "100% done". Spaces and non-ASCII names pass through unchanged, and the root URL gives
        // "/".
        EXPECT_EQ(chooser->property("inputTargetPath").toString(), row.path) << row.url.toString().toStdString();
        // Each accept emits exactly one targetPathChanged carrying the same path.
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed.at(0).at(0).toString(), row.path);
    }
    QQuickItem *select = harness.item(QStringLiteral("chooser_select"));
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->size(), QSizeF(80, 32));
    EXPECT_EQ(select->property("inputText").toString(), QStringLiteral("Select"));
}

// The gallery with the objects start-up publishes, in both themes.
TEST(Gallery, LoadsWithTheRealViewModels)
{
    // The view models are published under the context names the QML looks up, and they must
    // outlive the harness.
    GlobalViewModel viewModel;
    VXSwitchViewModel switches;
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &viewModel);
    harness.setContextProperty(QStringLiteral("cppSwitchViewModel"), &switches);
    QObject *gallery = harness.loadUrl(QUrl(QStringLiteral("qrc:/qml/Demo/Main.qml")), QSize(1100, 800));
    ASSERT_NE(gallery, nullptr);
    const QStringList pages = plain(gallery->property("pageNames")).toStringList();
    ASSERT_FALSE(pages.isEmpty());
    // Each page is shown in both theme modes, 0 and 1, and settle gives each page time to load
    // before the next one.
    for (int mode : {0, 1}) {
        viewModel.setProperty("themeModeId", mode);
        for (int page = 0; page < pages.size(); ++page) {
            gallery->setProperty("currentPage", page);
            harness.settle();
        }
    }

    // The switch page drives the switch view model.
    gallery->setProperty("currentPage", int(pages.indexOf(QStringLiteral("Switch"))));
    harness.settle();
    QQuickItem *darkSwitch = harness.item(QStringLiteral("demoDarkSwitch_toggle"));
    ASSERT_NE(darkSwitch, nullptr);
    // Clicking the dark toggle turns dark mode on in the switch view model and turns auto mode
    // off.
    harness.click(darkSwitch);
    EXPECT_TRUE(switches.property("isDarkMode_").toBool());
    EXPECT_FALSE(switches.property("isAutoMode_").toBool());
    // ...and shows its own source.
    EXPECT_TRUE(harness.property(QStringLiteral("demoSource"), "text")
                    .toString()
                    .contains(QLatin1String("signal toggled(bool checked)")));
}
