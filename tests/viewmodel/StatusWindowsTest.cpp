// The two status windows as the program opens them on its first event-loop
// turn: from the configuration file, placed in their corners, dragged with
// the mouse. On the display where there is one (Xvfb in the suite), since
// flags, transparency and positions are the window system's business.

#include "VXFFmpegHelper.h"
#include "app/code/FrameworkWidget/DisplayCompositor.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/AppConfig.h"
#include "app/code/view_model/LatencyStatus/LatencyStatusVM.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "app/code/view_model/LatencyStatus/StatusWindows.h"
#include "app/code/view_model/NetworkStatus/NetworkStatusVM.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using tavro::test::FakeClock;
using tavro::test::LogCapture;

namespace {

[[maybe_unused]] const bool kOnDisplay = tavro::test::useDisplayWhenThereIsOne();

void writeConfig(const QByteArray &json)
{
    {
        QFile file(FileStoreManager::getConfigPath() + QStringLiteral("appConfig.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }
    // The configuration is read once per process; an earlier test read it.
    AppConfig::reloadForTests();
}

// Runs the event loop until the condition holds; the window system answers
// moves and resizes asynchronously.
bool waitUntil(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

QPoint bottomRight(const QQuickView *view)
{
    const QRect area = view->screen()->availableGeometry();
    return {area.x() + area.width() - view->width() - 16, area.y() + area.height() - view->height() - 16};
}

QPoint bottomLeft(const QQuickView *view)
{
    const QRect area = view->screen()->availableGeometry();
    return {area.x() + 16, area.y() + area.height() - view->height() - 16};
}

// Presses the left button at a point of the window and moves the mouse by
// the offset. Returns whether the window followed; the button is released
// where the mouse then is.
bool dragFrom(QQuickView *view, QPoint at, QPoint by)
{
    const QPoint start = view->position();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(view, at + by);
    const bool followed = waitUntil([&] { return view->position() == start + by; });
    // A window that followed has the mouse where it was pressed.
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, followed ? at : at + by);
    if (!followed)
        ADD_FAILURE() << "the window stays at " << view->x() << "," << view->y();
    return followed;
}

QPoint windowPoint(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

class StatusWindows : public ::testing::Test
{
protected:
    // Each test opens the windows as the program's first event-loop turn
    // does: no network view model and the tracker off, whatever an earlier
    // test of the process made or switched on; its windows go with it.
    void SetUp() override { forgetStatusState(); }
    void TearDown() override
    {
        delete latencyStatusWindow();
        delete networkStatusWindow();
        forgetStatusState();
    }

    static void forgetStatusState()
    {
        NetworkStatusVM::destroyForTests();
        LatencyTracker::getInstance().resetForTests();
    }

    // Opens the window and waits until it sits in its corner.
    QQuickView *openPlaced(QQuickView *(*open)(), QPoint (*corner)(const QQuickView *))
    {
        QQuickView *view = open();
        if (!view)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return view->isExposed() && view->position() == corner(view); }))
            << "at " << view->x() << "," << view->y();
        return view;
    }

    // The QML warnings of the status views.
    int viewWarnings() const { return log.count(QtWarningMsg, QStringLiteral("qrc:/qml/Page/")); }

    LogCapture log;
};

struct ScaleCase
{
    const char *name;
    const char *config;
    double scale;
};

void PrintTo(const ScaleCase &c, std::ostream *out)
{
    *out << c.name;
}

class StatusWindowScale : public StatusWindows, public ::testing::WithParamInterface<ScaleCase>
{
};

} // namespace

TEST_F(StatusWindows, StayClosedWhileTheConfigurationLeavesThemOff)
{
    writeConfig(R"({"enableLatencyStatusWindow": false})");
    EXPECT_EQ(openLatencyStatusWindow(), nullptr);
    EXPECT_EQ(openNetworkStatusWindow(), nullptr);
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
    EXPECT_FALSE(NetworkStatusVM::exists());

    // The tracker stays off and the capture framework does not reach it.
    LatencyTracker &tracker = LatencyTracker::getInstance();
    EXPECT_FALSE(tracker.isEnabled());
    ::reportDecodeTime(2500);
    EXPECT_DOUBLE_EQ(tracker.decodeMs(), -1.0);
}

TEST_P(StatusWindowScale, OpenOnceInTheirCornersAtTheConfiguredScale)
{
    writeConfig(GetParam().config);
    const double scale = GetParam().scale;

    QQuickView *latency = openPlaced(&openLatencyStatusWindow, &bottomRight);
    ASSERT_NE(latency, nullptr);
    QQuickView *network = openPlaced(&openNetworkStatusWindow, &bottomLeft);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(openLatencyStatusWindow(), latency);
    EXPECT_EQ(openNetworkStatusWindow(), network);
    EXPECT_EQ(latencyStatusWindow(), latency);

    EXPECT_DOUBLE_EQ(latency->rootContext()->contextProperty("latencyScale").toDouble(), scale);
    EXPECT_DOUBLE_EQ(latency->rootObject()->property("ui").toDouble(), scale);
    EXPECT_DOUBLE_EQ(network->rootContext()->contextProperty("netStatusScale").toDouble(), scale);
    EXPECT_DOUBLE_EQ(network->rootObject()->property("ui").toDouble(), scale);
    EXPECT_EQ(latency->rootContext()->contextProperty("latencyVM").value<QObject *>(), LatencyStatusVM::getInstance());
    EXPECT_EQ(network->rootContext()->contextProperty("networkStatusVM").value<QObject *>(),
              NetworkStatusVM::getInstance());

    for (QQuickView *view : {latency, network}) {
        const Qt::WindowFlags flags = view->flags();
        for (const Qt::WindowType flag :
             {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::NoDropShadowWindowHint})
            EXPECT_TRUE(flags.testFlag(flag)) << flag;
        EXPECT_EQ(view->color(), QColor(Qt::transparent));
        // The view draws an opaque ground while the display does not
        // composite.
        EXPECT_EQ(view->rootContext()->contextProperty("displayCompositor").value<QObject *>(),
                  DisplayCompositor::getInstance());
        // The window follows its content.
        EXPECT_EQ(view->size(), view->rootObject()->size().toSize());
    }
    EXPECT_EQ(viewWarnings(), 0);

    // Opening the latency window switched the tracker and its hooks on and
    // filled the rows at once.
    LatencyTracker &tracker = LatencyTracker::getInstance();
    EXPECT_TRUE(tracker.isEnabled());
    ::reportDecodeTime(2500);
    EXPECT_DOUBLE_EQ(tracker.decodeMs(), 2.5);
    EXPECT_EQ(LatencyStatusVM::getInstance()->rows().size(), LatencyTracker::kStageCount);
}

INSTANTIATE_TEST_SUITE_P(
    , StatusWindowScale,
    ::testing::Values(
        ScaleCase{"Absent", R"({"enableLatencyStatusWindow": true, "enableNetworkStatusWindow": true})", 1.5},
        ScaleCase{"TooLarge",
                  R"({"enableLatencyStatusWindow": true, "enableNetworkStatusWindow": true,
                      "latencyStatusWindowScale": 10, "networkStatusWindowScale": 10})",
                  4.0},
        ScaleCase{"TooSmall",
                  R"({"enableLatencyStatusWindow": true, "enableNetworkStatusWindow": true,
                      "latencyStatusWindowScale": 0.2, "networkStatusWindowScale": 0.2})",
                  0.5}),
    [](const ::testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

TEST_F(StatusWindows, LatencyRowItemsStayWhenTheRowsAreReplaced)
{
    writeConfig(R"({"enableLatencyStatusWindow": true})");
    FakeClock clock;
    QQuickView *view = openLatencyStatusWindow();
    ASSERT_NE(view, nullptr);
    auto *repeater = view->rootObject()->findChild<QObject *>(QStringLiteral("stageRepeater"));
    ASSERT_NE(repeater, nullptr);
    const auto rowItems = [repeater] {
        QList<QQuickItem *> items;
        for (int i = 0; i < repeater->property("count").toInt(); ++i) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            items << item;
        }
        return items;
    };
    const QList<QQuickItem *> before = rowItems();
    ASSERT_EQ(before.size(), LatencyTracker::kStageCount);
    EXPECT_FALSE(before.at(3)->property("active").toBool());

    LatencyStatusVM *vm = LatencyStatusVM::getInstance();
    const QVariantList oldRows = vm->rows();
    LatencyTracker::getInstance().mark(3, clock.wallNow() - 20);
    clock.advance(1000);
    vm->refresh();
    ASSERT_NE(vm->rows(), oldRows);
    EXPECT_EQ(rowItems(), before);
    EXPECT_TRUE(before.at(3)->property("active").toBool());
}

TEST_F(StatusWindows, TheClearButtonResetsWithoutDraggingAndAPressElsewhereDrags)
{
    writeConfig(R"({"enableLatencyStatusWindow": true, "enableNetworkStatusWindow": true})");
    FakeClock clock;
    QQuickView *view = openPlaced(&openLatencyStatusWindow, &bottomRight);
    ASSERT_NE(view, nullptr);
    LatencyStatusVM *vm = LatencyStatusVM::getInstance();
    for (int i = 0; i < 3; ++i)
        LatencyTracker::getInstance().countCaptureDrop();
    clock.advance(1000);
    vm->refresh();
    ASSERT_EQ(vm->captureDropTotal(), 3);

    auto *clear = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("noDrag_pacerClear"));
    ASSERT_NE(clear, nullptr);
    const QPoint start = view->position();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, windowPoint(clear));
    EXPECT_EQ(vm->captureDropTotal(), 0);
    EXPECT_EQ(LatencyTracker::getInstance().takeCaptureDropStats().total, 0);
    // A press on the button and a move do not drag either.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, windowPoint(clear));
    QTest::mouseMove(view, windowPoint(clear) + QPoint(30, 0));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, windowPoint(clear) + QPoint(30, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->position(), start);

    // The window's own margin is no button: the window follows the mouse.
    EXPECT_TRUE(dragFrom(view, QPoint(4, 4), QPoint(-40, -30)));

    // The network window has no buttons: a press on its figures drags it.
    QQuickView *network = openPlaced(&openNetworkStatusWindow, &bottomLeft);
    ASSERT_NE(network, nullptr);
    auto *figures = network->rootObject()->findChild<QQuickItem *>(QStringLiteral("bandwidth"));
    ASSERT_NE(figures, nullptr);
    EXPECT_TRUE(dragFrom(network, windowPoint(figures), QPoint(25, -15)));
}
