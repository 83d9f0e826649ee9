// The base of the engine preview items: colour picking, the frame hand-off
// with its gap monitor, and registration with the published front end.

#include "app/code/obs_core/CanvasPreviewItemBase.h"
#include "app/code/obs_frontend/VXOBSApp.h"

#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tavro::test::FakeClock;
using tavro::test::LogCapture;

// The base's state, read as the platform item would.
struct CanvasPreviewItemBaseTestAccess
{
    // The pick point is kept in ten-thousandths of the picture's width and height, for example 0.5
    // becomes 5000; (-1, -1) means there is no point to sample.
    static std::pair<int, int> pick(const CanvasPreviewItemBase &item) { return {item.pickX.load(), item.pickY.load()}; }
    static bool newFrame(const CanvasPreviewItemBase &item) { return item.newFrame.load(); }
    // Writes the engine frame counter directly, so a test can choose which frame number the next
    // hand-off reports; the logging check below uses 300.
    static void setFrameCount(CanvasPreviewItemBase &item, int count) { item.obsFrameCount.store(count); }
};

namespace {

// A preview that records what the front end asks of it.
class RecordingPreviewItem : public CanvasPreviewItemBase
{
    Q_OBJECT
public:
    // Each size the front end passed to initObsSide, in call order.
    QList<QSize> initCalls;
    int shutdownCalls = 0;

    // Always reports success, so the base goes on as if an engine side had come up.
    bool initObsSide(int width, int height) override
    {
        initCalls.append(QSize(width, height));
        return true;
    }
    void shutdownObsSide() override { ++shutdownCalls; }

    // Makes the protected componentComplete callable, since no QML engine creates these items and
    // so nothing else would call it.
    void complete() { componentComplete(); }

protected:
    // Returns the node unchanged: these tests draw nothing.
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override { return node; }
};

using Access = CanvasPreviewItemBaseTestAccess;

// What the engine's graphics thread does for each frame.
void deliverFrame(RecordingPreviewItem &item)
{
    // Emitting only queues the hand-off to the item's thread (see the check after the first emit
    // in the gap-monitor test).
    emit item.frameReady();
    // Runs the queued hand-off now, so the gap monitor and newFrame see the frame before this
    // returns.
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(PreviewItemBase, ColorPickActiveSignalsAndLogsOnlyOnChange)
{
    RecordingPreviewItem item;
    QSignalSpy changed(&item, &CanvasPreviewItemBase::colorPickActiveChanged);
    LogCapture log;

    // Picking is already off, so this emits no signal and logs nothing.
    item.setColorPickActive(false);
    EXPECT_EQ(changed.count(), 0);
    item.setColorPickActive(true);
    item.setColorPickActive(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreview] colorPickActive = true")), 1);
    // This looser match counts every info line naming colorPickActive, so the repeated true was
    // not logged either.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("colorPickActive")), 1);
    // Turning picking on without a position samples the top-left pixel.
    EXPECT_EQ(Access::pick(item), std::make_pair(0, 0));
}

TEST(PreviewItemBase, PickPositionsInTenThousandthsOrNone)
{
    // NaN fails every range comparison, so a NaN in either coordinate stores no point.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double x, y;
        std::pair<int, int> stored;
    };
    // 0.33339 × 10000 = 3333.9 is stored as 3333, so the value is truncated, not rounded. Any
    // coordinate outside 0 to 1 sets both coordinates to -1, even when the other one is in range.
    const Case cases[] = {
        {0.5, 0.5, {5000, 5000}},     {1.0, 1.0, {10000, 10000}}, {0.0, 0.0, {0, 0}},
        {0.33339, 0.99999, {3333, 9999}}, {1.0001, 0.5, {-1, -1}}, {-0.1, 0.5, {-1, -1}},
        {0.5, nan, {-1, -1}},         {nan, 0.2, {-1, -1}},
    };

    RecordingPreviewItem item;
    // Updates are ignored while picking is off, so the point stays at its initial (0, 0).
    item.updatePickPosition(0.5, 0.5);
    EXPECT_EQ(Access::pick(item), std::make_pair(0, 0)) << "picking is off";

    item.setColorPickActive(true);
    for (const Case &c : cases) {
        item.updatePickPosition(c.x, c.y);
        EXPECT_EQ(Access::pick(item), c.stored) << c.x << ", " << c.y;
    }
    // This point is set while picking is on; the update after picking is turned off must not
    // replace it.
    item.updatePickPosition(0.25, 0.75);
    item.setColorPickActive(false);
    item.updatePickPosition(0.5, 0.5);
    EXPECT_EQ(Access::pick(item), std::make_pair(2500, 7500)) << "turning picking off keeps the point";
}

TEST(PreviewItemBase, FramesReachTheGuiThreadThroughOneNamedGapMonitor)
{
    FakeClock clock;
    RecordingPreviewItem item;
    LogCapture log;

    // The name is a prefix, the class name, "@" and four hex digits of the address. For 0x12345a0b
    // the digits are its low 16 bits, "5a0b".
    const QString name = CanvasPreviewItemBase::gapMonitorName("RecordingPreviewItem", &item);
    EXPECT_TRUE(name.startsWith(QStringLiteral("预览上屏 RecordingPreviewItem@")));
    EXPECT_EQ(name.size(), QStringLiteral("预览上屏 RecordingPreviewItem@").size() + 4);
    EXPECT_EQ(CanvasPreviewItemBase::gapMonitorName("PtzFramePreviewItemWin", reinterpret_cast<void *>(0x12345a0b)),
              QStringLiteral("预览上屏 PtzFramePreviewItemWin@5a0b"));

    // The FakeClock sets the gap between this first frame and the next one, 150 ms later.
    Access::setFrameCount(item, 1);
    emit item.frameReady();
    EXPECT_FALSE(Access::newFrame(item)) << "the hand-off is queued to the item's thread";
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Access::newFrame(item));

    // The second frame after a 150 ms gap: the same monitor, under its name.
    clock.advance(150);
    deliverFrame(item);
    const QStringList stalls = log.matching(QtWarningMsg, QStringLiteral("[断流]"));
    ASSERT_EQ(stalls.size(), 1);
    EXPECT_TRUE(stalls.first().contains(name)) << stalls.first().toStdString();
    EXPECT_TRUE(stalls.first().contains(QStringLiteral(" 帧间隔 150ms"))) << stalls.first().toStdString();

    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("onFrameReady obsFrame")), 0);
    // Of the counts 1, 300 and 301, only the delivery at 300 logs its frame number.
    Access::setFrameCount(item, 300);
    deliverFrame(item);
    Access::setFrameCount(item, 301);
    deliverFrame(item);
    EXPECT_EQ(log.matching(QtInfoMsg, QStringLiteral("onFrameReady obsFrame")),
              QStringList{QStringLiteral("[CanvasPreview] onFrameReady obsFrame # 300")});
}

TEST(PreviewItemBase, RegistersWithThePublishedFrontEndOnly)
{
    QCoreApplication *app = QCoreApplication::instance();
    // No front end is published, so completing the early item registers nothing with anyone.
    app->setProperty("VXOBSAppPtr", QVariant());
    RecordingPreviewItem early;
    early.complete();

    VXOBSApp frontEnd;
    // Constructing a VXOBSApp does not make obsApp find it; only the pointer in the application
    // property does.
    EXPECT_EQ(obsApp(), nullptr);
    app->setProperty("VXOBSAppPtr", QVariant::fromValue(static_cast<void *>(&frontEnd)));
    EXPECT_EQ(obsApp(), &frontEnd);
    EXPECT_EQ(frontEnd.canvasPreviewItem(), nullptr);

    RecordingPreviewItem item;
    item.complete();
    // The item completed after the front end was published registers itself.
    EXPECT_EQ(frontEnd.canvasPreviewItem(), &item);
    EXPECT_TRUE(item.initCalls.isEmpty()) << "no output size is known yet";
    // frontEnd is destroyed at the end of this scope, so the property is cleared first to keep
    // later tests in this process from reaching it.
    app->setProperty("VXOBSAppPtr", QVariant());
}

#include "PreviewItemBaseTest.moc"
