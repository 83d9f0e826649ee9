// The canvas and PTZ preview items without a window: the frame slot's lock,
// the Qt side's retry rhythm, the picker's box, the PTZ placement, and the
// engine side on the running engine (set-up sizes, hot swap, debounce, the
// frame path's lock and latency marks, tick statistics, shut-down, and every
// kind of canvas change reaching the copied picture).

#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/obs_core/CanvasChange.h"
#include "app/code/obs_core/ObsInjectPacer.h"
#include "app/code/obs_core/VXOBSManager.h"
#include "app/code/obs_core/win/CanvasPreviewItemWin.h"
#include "app/code/obs_core/win/PtzFramePreviewItemWin.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"

#include "frameworks/qt/tool/WallClock.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/ObsEngine.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

extern "C" {
#include <libavutil/frame.h>
}

#include <graphics/vec4.h>
#include <obs.hpp>

#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct CanvasPreviewItemWinTestAccess
{
    static void setQtSideReady(CanvasPreviewItemWin &item, bool ready) { item.qtSideReady.store(ready); }
    static void setFrameCount(CanvasPreviewItemWin &item, int count) { item.obsFrameCount.store(count); }
    static std::shared_ptr<PreviewFrameSlot> slot(CanvasPreviewItemWin &item)
    {
        std::lock_guard lock(item.slotMutex);
        return item.sharedTex_;
    }
    static QSize slotSize(CanvasPreviewItemWin &item)
    {
        return {item.sharedTexWidth.load(), item.sharedTexHeight.load()};
    }
    static QTimer *resizeTimer(CanvasPreviewItemWin &item) { return item.resizeTimer; }
    static void fireResizeTimer(CanvasPreviewItemWin &item)
    {
        item.resizeTimer->stop();
        item.onResizeDebounce();
    }
    static void tick(CanvasPreviewItemWin &item, std::int64_t injected)
    {
        item.recordTick(vx::wallclock::nowMs(), injected);
    }
    static int engineTicks(CanvasPreviewItemWin &item) { return item.obsFrameCount.load(); }
};

namespace {

using Access = CanvasPreviewItemWinTestAccess;
using tavro::test::FakeClock;
using tavro::test::LogCapture;
using tavro::test::ObsEngine;

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Marks the canvas changed every few milliseconds until it goes, as a
// camera or a moving source would.
class KeepCanvasChanging
{
public:
    KeepCanvasChanging()
        : thread_([this] {
            while (!stop_.load()) {
                canvas_change::markChanged();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~KeepCanvasChanging()
    {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

// --- plain pieces ------------------------------------------------------------------

TEST(PreviewRedrawGate, DrawsOnChangesProbesRarelyAndRetriesWhatWasMissed)
{
    using Action = canvas_change::RedrawGate::Action;
    struct Step
    {
        std::uint64_t stamp;
        bool animated;
        std::int64_t nowMs;
        bool missedBefore;
        Action expected;
    };
    // The stamp is the one the picture in hand was rendered with.
    const Step steps[] = {
        {5, false, 0, false, Action::Draw},      // the first tick always draws
        {5, false, 33, false, Action::Skip},     // nothing changed
        {6, false, 66, false, Action::Draw},     // a signal or a camera frame
        {6, false, 99, false, Action::Skip},
        {6, true, 133, false, Action::Draw},     // content animating by itself
        {6, true, 166, false, Action::Draw},
        {6, false, 200, false, Action::Skip},
        {6, false, 5165, false, Action::Skip},   // the probe interval after the last copy
        {6, false, 5166, false, Action::Probe},
        {6, false, 5200, false, Action::Skip},
        {6, false, 5233, true, Action::Draw},     // the last picture did not arrive
        {6, false, 5266, false, Action::Skip},
        {7, false, 5300, true, Action::Draw},     // a miss and a change at once: one picture
        {7, false, 5333, false, Action::Skip},
    };
    canvas_change::RedrawGate gate;
    for (const Step &step : steps) {
        if (step.missedBefore)
            gate.missed();
        EXPECT_EQ(gate.onTick(step.stamp, step.animated, step.nowMs), step.expected) << "at " << step.nowMs;
    }
}

TEST(PreviewFrameSlot, KeysAlternateBetweenTheEngineAndQt)
{
    const auto slot = PreviewFrameSlot::create(4, 2);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->stride(), 16);
    // A new slot is free for the engine only.
    EXPECT_EQ(slot->acquireSync(1, 0), PreviewFrameSlot::kWaitTimeout);
    ASSERT_EQ(slot->acquireSync(0, 0), PreviewFrameSlot::kOk);
    // Held: nobody else gets it, whatever the key.
    EXPECT_EQ(slot->acquireSync(0, 0), PreviewFrameSlot::kWaitTimeout);
    EXPECT_EQ(slot->releaseSync(1), PreviewFrameSlot::kOk);
    // A frame waits for Qt: the engine drops its next one.
    EXPECT_EQ(slot->acquireSync(0, 0), PreviewFrameSlot::kWaitTimeout);
    ASSERT_EQ(slot->acquireSync(1, 100), PreviewFrameSlot::kOk);
    EXPECT_EQ(slot->releaseSync(0), PreviewFrameSlot::kOk);
    EXPECT_EQ(slot->releaseSync(0), PreviewFrameSlot::kInvalidCall);

    EXPECT_FALSE(PreviewFrameSlot::create(0, 2));
    EXPECT_NE(PreviewFrameSlot::create(4, 2)->generation(), slot->generation());
}

TEST(PreviewFrameSlot, QtWaitEndsAtItsDeadlineOrWhenTheEngineReleases)
{
    const auto slot = PreviewFrameSlot::create(2, 2);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(slot->acquireSync(1, 100), PreviewFrameSlot::kWaitTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));

    ASSERT_EQ(slot->acquireSync(0, 0), PreviewFrameSlot::kOk);
    std::thread engine([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        slot->releaseSync(1);
    });
    EXPECT_EQ(slot->acquireSync(1, 5000), PreviewFrameSlot::kOk);
    engine.join();
}

// The engine lends the slot its mapped staging surface and gives it back
// only once the slot is retired: a retire waits for the side that holds
// the slot, and afterwards neither side gets it.
TEST(PreviewFrameSlot, RetireWaitsForTheHolderAndEndsBothSides)
{
    const auto slot = PreviewFrameSlot::create(4, 2);
    EXPECT_EQ(slot->pixels(), nullptr);
    ASSERT_EQ(slot->acquireSync(0, 0), PreviewFrameSlot::kOk);
    const std::vector<std::uint8_t> surface(2 * 24, 7);
    slot->lend(surface.data(), 24);
    EXPECT_EQ(slot->pixels(), surface.data());
    EXPECT_EQ(slot->stride(), 24);
    slot->releaseSync(1);

    // Qt holds the picture: a retire with a short deadline gives up, one
    // with a long deadline waits for Qt's release.
    ASSERT_EQ(slot->acquireSync(1, 0), PreviewFrameSlot::kOk);
    EXPECT_FALSE(slot->retire(20));
    std::atomic<bool> retired{false};
    std::thread engine([&] { retired = slot->retire(60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(retired.load()) << "retired while Qt read the picture";
    EXPECT_EQ(slot->pixels(), surface.data());
    slot->releaseSync(0);
    engine.join();
    EXPECT_TRUE(retired.load());
    EXPECT_EQ(slot->pixels(), nullptr);
    EXPECT_EQ(slot->acquireSync(0, 0), PreviewFrameSlot::kWaitTimeout);
    EXPECT_EQ(slot->acquireSync(1, 0), PreviewFrameSlot::kWaitTimeout);

    // A slot of its own buffer shows rows of its width.
    const auto own = PreviewFrameSlot::create(4, 2);
    ASSERT_EQ(own->acquireSync(0, 0), PreviewFrameSlot::kOk);
    const std::uint8_t *buffer = own->buffer();
    EXPECT_EQ(own->pixels(), buffer);
    EXPECT_EQ(own->stride(), 16);
}

TEST(PreviewRetry, AttemptsFollowTheRhythmUntilTheHardStop)
{
    canvas_preview::InitRetry retry;
    std::vector<int> attempts;
    for (int paint = 1; paint <= 5000; ++paint) {
        if (!retry.shouldAttempt(paint))
            continue;
        attempts.push_back(paint);
        retry.fail();
    }
    std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int paint = 120; expected.size() < 30; paint += 120)
        expected.push_back(paint);
    EXPECT_EQ(attempts, expected);
    EXPECT_TRUE(retry.hardFailed());
    EXPECT_EQ(retry.failures(), 30);

    retry.reset();
    EXPECT_TRUE(retry.shouldAttempt(7));
    for (int i = 0; i < 12; ++i)
        retry.fail();
    EXPECT_FALSE(retry.shouldAttempt(7));
    retry.succeed();
    EXPECT_EQ(retry.failures(), 0);
    EXPECT_TRUE(retry.shouldAttempt(7));
}

TEST(PreviewPicker, BoxIsFiveByFiveCutAtTheEdges)
{
    struct Case
    {
        int x, y;
        QRect box;
    };
    const Case cases[] = {
        {10000, 10000, QRect(1437, 807, 3, 3)},
        {5000, 5000, QRect(718, 403, 5, 5)},
        {0, 0, QRect(0, 0, 3, 3)},
        {-1, -1, QRect()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(canvas_preview::pickBox(c.x, c.y, 1440, 810), c.box) << c.x << "," << c.y;
}

TEST(PreviewPicker, AveragesTheBoxIntoTheSampledColour)
{
    // 6 x 2 BGRA: the left 3 x 2 mid-grey, the right half blue-ish.
    std::vector<std::uint8_t> pixels(6 * 2 * 4);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 6; ++column) {
            std::uint8_t *p = &pixels[(row * 6 + column) * 4];
            const bool grey = column < 3;
            p[0] = grey ? 128 : 200;
            p[1] = grey ? 128 : 10;
            p[2] = grey ? 128 : 20 + column;
            p[3] = 7;
        }
    }
    const auto grey = canvas_preview::describeColour(canvas_preview::averageBox(pixels.data(), 24, QRect(0, 0, 3, 2)));
    EXPECT_EQ(grey.h, -1);
    EXPECT_EQ(grey.s, 0);
    EXPECT_EQ(grey.l, 128);
    EXPECT_EQ(grey.hex, QStringLiteral("#808080"));
    // Red 23, 24, 25 averages to 24 by integer division; the hex is upper case.
    const QColor right = canvas_preview::averageBox(pixels.data(), 24, QRect(3, 0, 3, 2));
    EXPECT_EQ(right, QColor(24, 10, 200));
    EXPECT_EQ(canvas_preview::describeColour(right).hex, QStringLiteral("#180AC8"));
}

TEST(PreviewSize, SharedTextureFollowsThePixelSizeOrTheOutputsAspect)
{
    struct Case
    {
        QSizeF item;
        qreal dpr;
        int outW, outH;
        QSize expected;
    };
    const Case cases[] = {
        {{0, 0}, 1.0, 1920, 1080, {832, 468}},
        {{0, 0}, 1.0, 1080, 1920, {263, 468}},
        {{0, 0}, 1.0, 1920, 0, {832, 468}},
        {{960, 0}, 1.0, 1920, 1080, {832, 468}},
        {{960, 540}, 1.5, 1920, 1080, {1440, 810}},
        {{100.7, 50.9}, 1.0, 1920, 1080, {100, 50}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(canvas_preview::sharedTextureSize(c.item, c.dpr, c.outW, c.outH), c.expected)
            << c.item.width() << "x" << c.item.height() << "@" << c.dpr;
    }
}

TEST(PtzPlacement, QuarterTurnsSwapTheExtentAndFlipsScale)
{
    struct Case
    {
        float rotation;
        bool hFlip, vFlip;
        float outW, outH;
        bool transformed;
        float scaleX, scaleY;
    };
    const Case cases[] = {
        {0, false, false, 1920, 1080, false, 1, 1},
        {90, false, false, 1080, 1920, true, 1, 1},
        {180, false, false, 1920, 1080, true, 1, 1},
        {270, false, false, 1080, 1920, true, 1, 1},
        {0, true, false, 1920, 1080, true, -1, 1},
        {0, false, true, 1920, 1080, true, 1, -1},
        {90, true, true, 1080, 1920, true, -1, -1},
    };
    for (const Case &c : cases) {
        const auto place = ptz_preview::placement(1920, 1080, c.rotation, c.hFlip, c.vFlip);
        EXPECT_EQ(place.outW, c.outW) << c.rotation;
        EXPECT_EQ(place.outH, c.outH) << c.rotation;
        EXPECT_EQ(place.transformed, c.transformed) << c.rotation << c.hFlip << c.vFlip;
        EXPECT_EQ(place.scaleX, c.scaleX);
        EXPECT_EQ(place.scaleY, c.scaleY);
    }
}

TEST(PreviewTicks, FirstTickRecordsThenStallsAndOneLinePerFiveSeconds)
{
    FakeClock clock;
    LogCapture log;
    CanvasPreviewItemWin item;
    Access::tick(item, 0);
    EXPECT_TRUE(log.entries().isEmpty());

    clock.advance(33);
    Access::tick(item, 1);
    clock.advance(200);
    Access::tick(item, 4);
    EXPECT_EQ(log.count(QtWarningMsg,
                        QStringLiteral("[渲染卡顿] who=CanvasPreviewItemWin OBS 渲染 tick 间隔 200ms（正常约 33ms），本拍注入帧数 3")),
              1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[渲染卡顿]")), 1);

    // The window starts at the second tick (t = 33): 5 s later one line.
    for (int i = 0; i < 200; ++i) {
        clock.advance(25);
        Access::tick(item, 4);
    }
    const QStringList stats = log.matching(QtInfoMsg, QStringLiteral("[渲染] who="));
    ASSERT_EQ(stats.size(), 1);
    EXPECT_EQ(stats.first().toStdString(), "[渲染] who=CanvasPreviewItemWin 194 拍/5000ms，最大 tick 间隔 200ms，无新帧 192 拍");
}

// --- on the running engine ------------------------------------------------------------

namespace {

class PreviewEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        std::string error;
        ASSERT_TRUE(engine.start(&error)) << error;
        ASSERT_TRUE(engine.loadModules(&error)) << error;
        LatencyTracker::getInstance().setEnabled(true);
    }

    ObsEngine engine;
};

} // namespace

TEST_F(PreviewEngine, ResizeSwapsTheSlotAndKeepsOneCallback)
{
    LogCapture log;
    CanvasPreviewItemWin item;
    std::atomic<int> announced{0};
    QObject::connect(&item, &CanvasPreviewItemBase::frameReady, [&] { ++announced; });
    ASSERT_TRUE(item.initObsSide(1920, 1080));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] initObsSide: INIT widget= 0 x 0 dpr= 1 sharedTex= 832 x 468")), 1);
    const auto first = Access::slot(item);
    ASSERT_TRUE(first);
    EXPECT_EQ(QSize(first->width(), first->height()), QSize(832, 468));

    item.setSize(QSizeF(640, 360));
    ASSERT_TRUE(item.initObsSide(1920, 1080));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("initObsSide: RESIZE")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] resize: hot-swap OK, sharedTex= 640 x 360")), 1);
    const auto second = Access::slot(item);
    EXPECT_NE(second->generation(), first->generation());
    EXPECT_EQ(Access::slotSize(item), QSize(640, 360));
    // The old slot is retired: a Qt side still holding it reads nothing of
    // the staging surface it was lent, which goes back to the engine.
    EXPECT_EQ(first->acquireSync(0, 0), PreviewFrameSlot::kWaitTimeout);
    EXPECT_EQ(first->acquireSync(1, 0), PreviewFrameSlot::kWaitTimeout);

    // One registration: frames arrive at the engine's rate, not twice it.
    ASSERT_TRUE(eventually([&] { return announced.load() >= 1; }));
    announced = 0;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return announced.load() >= 30; }));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(700));

    item.shutdownObsSide();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] OBS side shut down")), 1);
    EXPECT_FALSE(Access::slot(item));
    EXPECT_EQ(second->acquireSync(0, 0), PreviewFrameSlot::kWaitTimeout);
}

TEST_F(PreviewEngine, ResizeBurstsAreDebouncedIntoOneReinit)
{
    LogCapture log;
    CanvasPreviewItemWin item;
    // Before the engine side is set up a resize does nothing.
    item.setSize(QSizeF(300, 200));
    EXPECT_FALSE(Access::resizeTimer(item));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("geometryChange")), 0);

    ASSERT_TRUE(item.initObsSide(1920, 1080));
    EXPECT_EQ(Access::slotSize(item), QSize(300, 200));
    // A new geometry with the same pixel size logs nothing.
    item.setSize(QSizeF(300.4, 200.2));
    EXPECT_FALSE(Access::resizeTimer(item));

    for (int i = 1; i <= 10; ++i)
        item.setSize(QSizeF(300 + 10 * i, 200 + 5 * i));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] geometryChange:")), 10);
    QTimer *timer = Access::resizeTimer(item);
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 300);
    EXPECT_GT(timer->remainingTime(), 200);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("resize debounce")), 0);

    Access::fireResizeTimer(item);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] resize debounce: reinit sharedTex")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("initObsSide: RESIZE")), 1);
    EXPECT_EQ(Access::slotSize(item), QSize(400, 250));
}

TEST_F(PreviewEngine, FrameWaitingForQtMakesTheEngineDropItsNext)
{
    LogCapture log;
    CanvasPreviewItemWin item;
    std::atomic<int> announced{0};
    QObject::connect(&item, &CanvasPreviewItemBase::frameReady, [&] { ++announced; });
    ASSERT_TRUE(item.initObsSide(320, 180));

    // A hidden item neither draws nor announces, while a visible one does.
    CanvasPreviewItemWin hidden;
    std::atomic<int> hiddenAnnounced{0};
    QObject::connect(&hidden, &CanvasPreviewItemBase::frameReady, [&] { ++hiddenAnnounced; });
    hidden.setVisible(false);
    ASSERT_TRUE(hidden.initObsSide(320, 180));

    // Without the Qt side every tick announces, to get it set up.
    ASSERT_TRUE(eventually([&] { return announced.load() >= 3; }));
    hidden.shutdownObsSide();
    EXPECT_EQ(hiddenAnnounced.load(), 0);
    EXPECT_FALSE(Access::slot(item)->acquireSync(1, 0) == PreviewFrameSlot::kOk);

    Access::setQtSideReady(item, true);
    const int before = announced.load();
    ASSERT_TRUE(eventually([&] { return announced.load() > before; }));
    const int copied = announced.load();
    const KeepCanvasChanging changing;
    // A change shows from the render after it: every tick from then on has
    // a new picture to copy.
    const int changingFrom = Access::engineTicks(item);
    ASSERT_TRUE(eventually([&] { return Access::engineTicks(item) >= changingFrom + 3; }));
    // The frame waits (key 1): the following ticks drop theirs, logging on
    // the 300th. A starved engine can render a 300th tick before the next
    // change and skip it without a word, so the count is put back until a
    // 300th tick drops its frame.
    const QString dropped = QStringLiteral("[CanvasPreviewWin] onObsFrame # 300 AcquireSync(0,0) skipped hr=0x 102");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool logged = false;
    while (!logged && std::chrono::steady_clock::now() < giveUp) {
        Access::setFrameCount(item, 299);
        logged = log.waitFor(dropped, 1, 1000);
    }
    ASSERT_TRUE(logged) << log.matching(QtWarningMsg, QString()).join('\n').toStdString();
    EXPECT_EQ(announced.load(), copied);

    // Qt takes it: the engine writes again.
    const auto slot = Access::slot(item);
    ASSERT_EQ(slot->acquireSync(1, 1000), PreviewFrameSlot::kOk);
    slot->releaseSync(0);
    ASSERT_TRUE(eventually([&] { return announced.load() > copied; }));

    Access::setQtSideReady(item, false);
    item.shutdownObsSide();
}

TEST_F(PreviewEngine, CanvasMarksStagesOncePerPtsAndPtzNone)
{
    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.takeStageStats();
    {
        PtzFramePreviewItemWin ptz;
        ASSERT_TRUE(ptz.initObsSide(320, 180));
        Access::setQtSideReady(ptz, true);
        OBSSourceAutoRelease picture = obs_source_create("image_source", "blank", nullptr, nullptr);
        ptz.setSource(picture, 0, false, false);
        CanvasPreviewItemWin canvas;
        std::atomic<int> announced{0};
        QObject::connect(&canvas, &CanvasPreviewItemBase::frameReady, [&] { ++announced; });
        ASSERT_TRUE(canvas.initObsSide(320, 180));
        Access::setQtSideReady(canvas, true);

        lastObsFrameEntryPts.store(1000);
        const KeepCanvasChanging changing;
        ASSERT_TRUE(eventually([&] { return announced.load() >= 1; }));
        // Keep the engine copying while the pts stays.
        for (int i = 0; i < 3; ++i) {
            const int seen = announced.load();
            const auto slot = Access::slot(canvas);
            ASSERT_EQ(slot->acquireSync(1, 1000), PreviewFrameSlot::kOk);
            slot->releaseSync(0);
            ASSERT_TRUE(eventually([&] { return announced.load() > seen; }));
        }
        for (int stage : {8, 9, 10}) {
            EXPECT_EQ(tracker.markCount(stage), 1u) << stage;
            EXPECT_EQ(tracker.lastKey(stage), 1000) << stage;
        }
        lastObsFrameEntryPts.store(2000);
        const auto slot = Access::slot(canvas);
        ASSERT_EQ(slot->acquireSync(1, 1000), PreviewFrameSlot::kOk);
        slot->releaseSync(0);
        ASSERT_TRUE(eventually([&] { return tracker.markCount(10) == 2; }));
        EXPECT_EQ(tracker.lastKey(10), 2000);

        ptz.setSource(nullptr, 0, false, false);
        Access::setQtSideReady(ptz, false);
        Access::setQtSideReady(canvas, false);
    }
    // The PTZ item drew and copied without marking: every mark came from the canvas.
    EXPECT_EQ(tracker.markCount(8), 2u);
    lastObsFrameEntryPts.store(0);
}

TEST_F(PreviewEngine, PtzValiditySignalsOnceOnEachChange)
{
    QTemporaryDir folder;
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString file = folder.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(image.save(file));

    PtzFramePreviewItemWin::resetRenderLogForTests();
    LogCapture log;
    PtzFramePreviewItemWin ptz;
    QSignalSpy changed(&ptz, &PtzFramePreviewItemWin::hasValidSourceChanged);
    std::atomic<int> announced{0};
    QObject::connect(&ptz, &CanvasPreviewItemBase::frameReady, [&] { ++announced; });
    ASSERT_TRUE(ptz.initObsSide(320, 180));
    Access::setQtSideReady(ptz, true);

    // No file yet: a 0 x 0 source stays invalid and shows nothing.
    OBSSourceAutoRelease picture = obs_source_create("image_source", "late", nullptr, nullptr);
    ptz.setSource(picture, 90, false, false);
    ptz.setSource(picture, 90, false, false);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[PtzFramePreviewWin] setSource:")), 1);
    // Only the first renders after a reset are logged (then one in 300): on
    // a busy machine the engine may have rendered more than that by now.
    PtzFramePreviewItemWin::resetRenderLogForTests();
    ASSERT_TRUE(log.waitFor(QStringLiteral("[PtzFramePreviewWin] renderToTexrender: source size 0x0, skip"), 1, 20000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ptz.hasValidSource());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(announced.load(), 0);

    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "file", file.toUtf8().constData());
    obs_source_update(picture, settings);
    ASSERT_TRUE(eventually([&] { return changed.count() == 1; }));
    EXPECT_TRUE(ptz.hasValidSource());
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[PtzFramePreviewWin] hasValidSource -> true (srcW= 64 srcH= 36 )")), 1);
    ASSERT_TRUE(eventually([&] { return announced.load() >= 1; }));

    ptz.setSource(nullptr, 0, false, false);
    EXPECT_FALSE(ptz.hasValidSource());
    EXPECT_EQ(changed.count(), 1); // queued to the item's thread
    ASSERT_TRUE(eventually([&] { return changed.count() == 2; }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[PtzFramePreviewWin] hasValidSource -> false (source cleared)")), 1);
    ptz.setSource(nullptr, 90, false, false);
    PtzFramePreviewItemWin::resetRenderLogForTests();
    ASSERT_TRUE(log.waitFor(QStringLiteral("[PtzFramePreviewWin] renderToTexrender: source_ is null, skip"), 1, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);

    Access::setQtSideReady(ptz, false);
}

TEST_F(PreviewEngine, ShutdownForcesTheQtReleaseWhenNothingRenders)
{
    LogCapture log;
    {
        CanvasPreviewItemWin item;
        ASSERT_TRUE(item.initObsSide(320, 180));
        // A Qt side that no render thread will release.
        Access::setQtSideReady(item, true);
        const auto started = std::chrono::steady_clock::now();
        item.shutdownObsSide();
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
        // A second call finds nothing to do; so does the destructor.
        item.shutdownObsSide();
    }
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral(
                                          "[CanvasPreviewWin] shutdownObsSide: Qt side cleanup TIMEOUT (>150ms), forcing cleanup")),
              1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] render resources cleaned up")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] OBS side shut down")), 1);
}

TEST_F(PreviewEngine, CopiesAndAnnouncesOnlyWhenTheCanvasChanged)
{
    FakeClock clock;
    CanvasPreviewItemWin item;
    std::atomic<int> announced{0};
    QObject::connect(&item, &CanvasPreviewItemBase::frameReady, [&] { ++announced; });
    ASSERT_TRUE(item.initObsSide(320, 180));
    Access::setQtSideReady(item, true);
    const auto slot = Access::slot(item);
    const auto takeFrame = [&] {
        ASSERT_EQ(slot->acquireSync(1, 2000), PreviewFrameSlot::kOk);
        slot->releaseSync(0);
    };
    const auto ticksPass = [&](int count) {
        const int start = Access::engineTicks(item);
        return eventually([&] { return Access::engineTicks(item) >= start + count; });
    };

    // The first picture is always shown, and so is the first one rendered
    // after the item came, if it was not that one.
    ASSERT_TRUE(eventually([&] { return announced.load() >= 1; }));
    takeFrame();
    ASSERT_TRUE(ticksPass(3));
    if (slot->acquireSync(1, 0) == PreviewFrameSlot::kOk)
        slot->releaseSync(0);
    const int settled = announced.load();
    ASSERT_LE(settled, 2);
    // An empty canvas that does not change: nothing is copied, nothing asked for.
    ASSERT_TRUE(ticksPass(10));
    EXPECT_EQ(announced.load(), settled);
    EXPECT_NE(slot->acquireSync(1, 0), PreviewFrameSlot::kOk);

    // A signalled change and a camera frame delivered by the pacer each ask
    // for one new picture.
    canvas_change::markChanged();
    ASSERT_TRUE(eventually([&] { return announced.load() == settled + 1; }));
    takeFrame();
    injectedFrameCount.fetch_add(1);
    ASSERT_TRUE(eventually([&] { return announced.load() == settled + 2; }));
    takeFrame();
    ASSERT_TRUE(ticksPass(10));
    EXPECT_EQ(announced.load(), settled + 2);

    // The slow check finds the same picture: still nothing to redraw.
    clock.advance(canvas_change::RedrawGate::kProbeIntervalMs + 1);
    ASSERT_TRUE(ticksPass(10));
    EXPECT_EQ(announced.load(), settled + 2);
    EXPECT_NE(slot->acquireSync(1, 0), PreviewFrameSlot::kOk);

    Access::setQtSideReady(item, false);
    item.shutdownObsSide();
}

TEST_F(PreviewEngine, HiddenWindowStopsTheCopiesAndShowingItAgainResumesThem)
{
    QQuickWindow window;
    window.resize(320, 180);
    auto *item = new CanvasPreviewItemWin(window.contentItem());
    item->setSize(QSizeF(320, 180));
    std::atomic<int> announced{0};
    QObject::connect(item, &CanvasPreviewItemBase::frameReady, [&] { ++announced; });
    ASSERT_TRUE(item->initObsSide(1920, 1080));
    const KeepCanvasChanging changing;
    const auto announcesAgain = [&] {
        const int seen = announced.load();
        return eventually([&] { return announced.load() > seen + 2; });
    };

    window.show();
    ASSERT_TRUE(announcesAgain());

    window.hide();
    QCoreApplication::processEvents();
    const int whenHidden = announced.load();
    // A hidden item counts no ticks: a windowless item counts them instead.
    CanvasPreviewItemWin ticker;
    ASSERT_TRUE(ticker.initObsSide(64, 36));
    const int start = Access::engineTicks(ticker);
    ASSERT_TRUE(eventually([&] { return Access::engineTicks(ticker) >= start + 10; }));
    // At most the one tick that was under way when the window went.
    EXPECT_LE(announced.load(), whenHidden + 1);
    ticker.shutdownObsSide();

    window.show();
    ASSERT_TRUE(announcesAgain());

    item->shutdownObsSide();
    delete item;
}

namespace {

// A source of one colour over the whole canvas, and a filter painting its
// source over in one colour: changes no later signal rescues.
constexpr std::uint32_t kRed = 0xff0000ff; // 0xAABBGGRR
constexpr std::uint32_t kBlue = 0xffff0000;
constexpr std::uint32_t kGreen = 0xff00ff00;
constexpr std::uint32_t kMagenta = 0xffff00ff;

void drawSolid(std::uint32_t colour, std::uint32_t width, std::uint32_t height)
{
    gs_effect_t *solid = obs_get_base_effect(OBS_EFFECT_SOLID);
    vec4 value;
    vec4_from_rgba(&value, colour);
    gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &value);
    while (gs_effect_loop(solid, "Solid"))
        gs_draw_sprite(nullptr, 0, width, height);
}

QSize canvasSize()
{
    obs_video_info video = {};
    obs_get_video_info(&video);
    return QSize(int(video.base_width), int(video.base_height));
}

struct Solid
{
    std::uint32_t colour;
    obs_source_t *self;
};

void registerSolidTypes()
{
    static obs_source_info input = [] {
        obs_source_info info = {};
        info.id = "preview_test_solid";
        info.type = OBS_SOURCE_TYPE_INPUT;
        info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
        info.get_name = [](void *) { return "solid"; };
        info.create = [](obs_data_t *settings, obs_source_t *source) -> void * {
            return new Solid{std::uint32_t(obs_data_get_int(settings, "colour")), source};
        };
        info.destroy = [](void *data) { delete static_cast<Solid *>(data); };
        info.get_width = [](void *) { return std::uint32_t(canvasSize().width()); };
        info.get_height = [](void *) { return std::uint32_t(canvasSize().height()); };
        info.video_render = [](void *data, gs_effect_t *) {
            drawSolid(static_cast<Solid *>(data)->colour, std::uint32_t(canvasSize().width()),
                      std::uint32_t(canvasSize().height()));
        };
        return info;
    }();
    static obs_source_info filter = [] {
        obs_source_info info = input;
        info.id = "preview_test_paint";
        info.type = OBS_SOURCE_TYPE_FILTER;
        info.get_width = nullptr;
        info.get_height = nullptr;
        info.video_render = [](void *data, gs_effect_t *) {
            obs_source_t *target = obs_filter_get_target(static_cast<Solid *>(data)->self);
            drawSolid(static_cast<Solid *>(data)->colour, obs_source_get_width(target),
                      obs_source_get_height(target));
        };
        return info;
    }();
    obs_register_source(&input);
    obs_register_source(&filter);
}

OBSSourceAutoRelease createSolid(const char *id, const char *name, std::uint32_t colour)
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, "colour", colour);
    return obs_source_create(id, name, settings, nullptr);
}

// The colour in the middle of the picture the item announced (and its size),
// taken as the Qt side takes it; nothing when no announced picture waits.
std::optional<QColor> takeAnnounced(CanvasPreviewItemWin &item, QSize *size = nullptr)
{
    const auto slot = Access::slot(item);
    if (!slot || slot->acquireSync(1, 0) != PreviewFrameSlot::kOk)
        return std::nullopt;
    const QRect centre(slot->width() / 2 - 2, slot->height() / 2 - 2, 5, 5);
    const QColor colour = canvas_preview::averageBox(slot->pixels(), slot->stride(), centre);
    if (size)
        *size = QSize(slot->width(), slot->height());
    slot->releaseSync(0);
    return colour;
}

} // namespace

// The engine calls the preview's tick before it renders the canvas: a
// change must reach the screen through a picture rendered after it, and a
// still canvas must not keep the picture from before it.
TEST_F(PreviewEngine, EveryChangeOnAStillCanvasIsCopiedWithinTwoTicks)
{
    registerSolidTypes();
    // What each copy held, taken on the graphics thread as the Qt side would.
    struct Copy
    {
        int tick;
        QSize size;
        QColor centre;
    };
    std::mutex copiesMutex;
    std::vector<Copy> copies;
    CanvasPreviewItemWin item;
    item.setSize(QSizeF(320, 180));
    ASSERT_TRUE(item.initObsSide(int(engine.options().width), int(engine.options().height)));
    Access::setQtSideReady(item, true);
    QObject::connect(&item, &CanvasPreviewItemBase::frameReady, [&] {
        QSize size;
        const std::optional<QColor> colour = takeAnnounced(item, &size);
        if (!colour)
            return;
        std::lock_guard lock(copiesMutex);
        copies.push_back({Access::engineTicks(item), size, *colour});
    });

    OBSSourceAutoRelease red = createSolid("preview_test_solid", "red", kRed);
    OBSSourceAutoRelease blue = createSolid("preview_test_solid", "blue", kBlue);
    OBSSourceAutoRelease green = createSolid("preview_test_solid", "green", kGreen);
    OBSSourceAutoRelease paint = createSolid("preview_test_paint", "paint", kMagenta);
    obs_scene_t *scene = engine.scene();
    obs_scene_add(scene, red);
    obs_sceneitem_t *blueItem = obs_scene_add(scene, blue);
    // Green stays shown through a small item in the corner.
    obs_sceneitem_t *smallGreen = obs_scene_add(scene, green);
    vec2 tenth;
    vec2_set(&tenth, 0.1f, 0.1f);
    obs_sceneitem_set_scale(smallGreen, &tenth);
    obs_sceneitem_t *fullGreen = obs_scene_add(scene, green);
    obs_sceneitem_set_visible(fullGreen, false);

    const auto lastCopy = [&]() -> std::optional<Copy> {
        std::lock_guard lock(copiesMutex);
        if (copies.empty())
            return std::nullopt;
        return copies.back();
    };
    const auto shows = [](const Copy &copy, QColor colour, QSize size) {
        const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
        return copy.size == size && near(copy.centre.red(), colour.red()) && near(copy.centre.green(), colour.green())
            && near(copy.centre.blue(), colour.blue());
    };
    const QSize full(320, 180);
    ASSERT_TRUE(eventually([&] {
        const auto copy = lastCopy();
        return copy && shows(*copy, Qt::blue, full);
    })) << "the first pictures never showed the scene";

    struct Change
    {
        const char *what;
        std::function<void()> make;
        QColor shown;
        QSize size;
    };
    const Change changes[] = {
        {"a reorder alone", [&] { obs_sceneitem_set_order(blueItem, OBS_ORDER_MOVE_BOTTOM); }, Qt::red, full},
        {"a source shown elsewhere made visible", [&] { obs_sceneitem_set_visible(fullGreen, true); }, Qt::green,
         full},
        {"and hidden again", [&] { obs_sceneitem_set_visible(fullGreen, false); }, Qt::red, full},
        {"a filter added", [&] { obs_source_filter_add(red, paint); }, Qt::magenta, full},
        {"the filter removed", [&] { obs_source_filter_remove(red, paint); }, Qt::red, full},
        {"the preview resized",
         [&] {
             item.setSize(QSizeF(160, 90));
             Access::fireResizeTimer(item);
         },
         Qt::red, QSize(160, 90)},
    };
    for (const Change &change : changes) {
        // A still canvas: the gate has nothing left to copy.
        const int start = Access::engineTicks(item);
        ASSERT_TRUE(eventually([&] { return Access::engineTicks(item) >= start + 4; }));
        {
            std::lock_guard lock(copiesMutex);
            copies.clear();
        }
        const int before = Access::engineTicks(item);
        change.make();
        std::optional<Copy> shown;
        eventually(
            [&] {
                std::lock_guard lock(copiesMutex);
                for (const Copy &copy : copies) {
                    if (shows(copy, change.shown, change.size)) {
                        shown = copy;
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(15));
        ASSERT_TRUE(shown) << change.what << ": never shown";
        EXPECT_LE(shown->tick, before + 2) << change.what << ": shown " << shown->tick - before << " ticks after";
    }

    Access::setQtSideReady(item, false);
    item.shutdownObsSide();
}

// A camera that sent its last picture holds it on the canvas: the picture
// is copied once it is rendered, and then the preview neither copies nor
// asks for paints while it holds, however long.
TEST_F(PreviewEngine, ACameraHoldingItsLastPictureIsCopiedOnceAndThenLeftAlone)
{
    constexpr std::uint32_t kCamera = 7;
    constexpr int kSide = 64;
    OBSSourceAutoRelease camera = obs_source_create(VXOBSManager::kCameraSourceType, "camera", nullptr, nullptr);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(obs_source_get_output_flags(camera) & OBS_SOURCE_ASYNC_VIDEO);
    obs_source_set_async_unbuffered(camera, true);
    obs_sceneitem_t *placed = obs_scene_add(engine.scene(), camera);
    vec2 bounds;
    vec2_set(&bounds, float(engine.options().width), float(engine.options().height));
    obs_sceneitem_set_bounds_type(placed, OBS_BOUNDS_STRETCH);
    obs_sceneitem_set_bounds(placed, &bounds);
    // As the camera's effect stage hands the pacer's frames to its source.
    ObsInjectPacer &pacer = ObsInjectPacer::getInstance();
    pacer.registerChannel(kCamera, [source = camera.Get()](AVFrame *frame) {
        obs_source_frame out = {};
        out.width = std::uint32_t(frame->width);
        out.height = std::uint32_t(frame->height);
        out.format = VIDEO_FORMAT_BGRA;
        out.data[0] = frame->data[0];
        out.linesize[0] = std::uint32_t(frame->linesize[0]);
        out.full_range = true;
        obs_source_output_video(source, &out);
    });
    AVFrame *picture = av_frame_alloc();
    picture->width = kSide;
    picture->height = kSide;
    picture->format = AV_PIX_FMT_BGRA;
    ASSERT_GE(av_frame_get_buffer(picture, 32), 0);
    const auto send = [&](QColor colour) {
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                std::uint8_t *p = picture->data[0] + y * picture->linesize[0] + x * 4;
                p[0] = std::uint8_t(colour.blue()), p[1] = std::uint8_t(colour.green());
                p[2] = std::uint8_t(colour.red()), p[3] = 255;
            }
        }
        pacer.submitFrame(kCamera, picture);
    };

    CanvasPreviewItemWin item;
    item.setSize(QSizeF(320, 180));
    std::mutex copiesMutex;
    std::vector<QColor> copies;
    QObject::connect(&item, &CanvasPreviewItemBase::frameReady, [&] {
        const std::optional<QColor> colour = takeAnnounced(item);
        if (!colour)
            return;
        std::lock_guard lock(copiesMutex);
        copies.push_back(*colour);
    });
    ASSERT_TRUE(item.initObsSide(int(engine.options().width), int(engine.options().height)));
    Access::setQtSideReady(item, true);
    const auto ticksPass = [&](int count) {
        const int start = Access::engineTicks(item);
        return eventually([&] { return Access::engineTicks(item) >= start + count; });
    };
    const auto lastCopy = [&] {
        std::lock_guard lock(copiesMutex);
        return copies.empty() ? QColor() : copies.back();
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
               && std::abs(a.blue() - b.blue()) <= 8;
    };

    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        send(colour);
        ASSERT_TRUE(eventually([&] { return near(lastCopy(), colour); })) << colour.name().toStdString();
        // The picture now holds: the tick that copied it may have had one
        // more on its way, then nothing.
        ASSERT_TRUE(ticksPass(2));
        std::size_t held = 0;
        {
            std::lock_guard lock(copiesMutex);
            held = copies.size();
        }
        ASSERT_TRUE(ticksPass(15));
        std::lock_guard lock(copiesMutex);
        EXPECT_EQ(copies.size(), held) << "a held picture was copied again";
        EXPECT_TRUE(near(copies.back(), colour));
    }

    pacer.unregisterChannel(kCamera);
    av_frame_free(&picture);
    Access::setQtSideReady(item, false);
    item.shutdownObsSide();
}

namespace {

// A source whose next render waits, inside the engine's render of it, until
// the test lets it go.
struct HeldRender
{
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool entered = false;

    void holdNext()
    {
        std::lock_guard lock(mutex);
        armed = true;
        entered = false;
    }
    bool waitEntered()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        armed = false;
        changed.notify_all();
    }
    // On the graphics thread; never longer than the test's own bound.
    void render()
    {
        std::unique_lock lock(mutex);
        if (!armed)
            return;
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return !armed; });
    }
};

HeldRender &heldRender()
{
    static HeldRender held;
    return held;
}

void registerHeldType()
{
    static obs_source_info info = [] {
        obs_source_info held = {};
        held.id = "preview_test_held";
        held.type = OBS_SOURCE_TYPE_INPUT;
        held.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
        held.get_name = [](void *) { return "held"; };
        held.create = [](obs_data_t *, obs_source_t *source) -> void * { return source; };
        held.destroy = [](void *) {};
        held.get_width = [](void *) { return 64u; };
        held.get_height = [](void *) { return 36u; };
        held.video_render = [](void *, gs_effect_t *) { heldRender().render(); };
        return held;
    }();
    obs_register_source(&info);
}

} // namespace

// The caller lets a PTZ source go once it has replaced it: the change waits
// for a render still drawing that source, and a render that began before the
// change does not mark the cleared item valid again.
TEST_F(PreviewEngine, APtzSourceChangeWaitsForTheRenderDrawingTheOldSource)
{
    registerHeldType();
    PtzFramePreviewItemWin ptz;
    ASSERT_TRUE(ptz.initObsSide(320, 180));
    Access::setQtSideReady(ptz, true);
    OBSSourceAutoRelease held = obs_source_create("preview_test_held", "held", nullptr, nullptr);
    heldRender().holdNext();
    ptz.setSource(held, 0, false, false);
    ASSERT_TRUE(heldRender().waitEntered());

    std::atomic<bool> returned{false};
    std::thread change([&] {
        ptz.setSource(nullptr, 0, false, false);
        returned.store(true);
    });
    // Nothing to wait for but the change not returning: it may not end while
    // the render holds the old source.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(returned.load());
    heldRender().release();
    change.join();
    EXPECT_TRUE(returned.load());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ptz.hasValidSource());

    Access::setQtSideReady(ptz, false);
    ptz.shutdownObsSide();
}
