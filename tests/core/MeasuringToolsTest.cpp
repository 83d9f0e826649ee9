/*
 * Tests the timing helpers against FakeClock, so every duration is set exactly by advance calls
 * and every log line can be compared word for word through LogCapture. SimpleTimedMutexLocker is
 * driven with SlowMutex, which charges a chosen wait to the lock call. VXStageTimer,
 * VXSlowCallGuard and ScopedTimer log as they leave scope. VXFrameGapMonitor is fed frames by hand
 * to check its stall warnings and its report per window. Each threshold is tried at its exact
 * value and just below it.
 */
#include "frameworks/qt/tool/ScopedTimer.h"
#include "frameworks/qt/tool/SimpleTimedMutexLocker.h"
#include "frameworks/qt/tool/VXStageTimer.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QRecursiveMutex>

#include <gtest/gtest.h>

using tavro::test::FakeClock;
using tavro::test::LogCapture;

namespace {

// A mutex whose lock takes a chosen time on the fake clock, and that counts
// how often it is locked and unlocked.
struct SlowMutex
{
    FakeClock *clock;
    // Milliseconds the clock moves inside lock(), which the locker sees as time spent waiting.
    qint64 lockCostMs = 0;
    int locks = 0;
    int unlocks = 0;
    void lock()
    {
        clock->advance(lockCostMs);
        ++locks;
    }
    void unlock() { ++unlocks; }
};

} // namespace

TEST(SimpleTimedMutexLocker, ReportsWaitsFromFiftyAndHoldsFromTwoHundredMilliseconds)
{
    struct Case
    {
        qint64 waitMs;
        qint64 holdMs;
        QStringList expected;
    };
    // 49 and 199 sit just under both limits and log nothing. 50 and 200 are reported, so both
    // limits are inclusive. The last row reports the wait first, then the hold.
    const Case cases[] = {
        {49, 199, {}},
        {50, 0, {"[等锁] getUsbHidCtrl:42 等待 50ms（阈值 50ms）"}},
        {0, 200, {"[持锁] getUsbHidCtrl:42 持有 200ms（阈值 200ms）"}},
        {80, 250,
         {"[等锁] getUsbHidCtrl:42 等待 80ms（阈值 50ms）",
          "[持锁] getUsbHidCtrl:42 持有 250ms（阈值 200ms）"}},
    };
    for (const Case &c : cases) {
        FakeClock clock;
        LogCapture log;
        SlowMutex mutex{&clock, c.waitMs};
        {
            // The mutex is taken here and released at the end of this scope. The advance between
            // them is what the locker measures as the hold.
            SimpleTimedMutexLocker<SlowMutex> locker(&mutex, __FILE__, "getUsbHidCtrl", 42);
            EXPECT_TRUE(locker.isLocked());
            clock.advance(c.holdMs);
        }
        QStringList warnings;
        for (const auto &e : log.entries())
            if (e.type == QtWarningMsg)
                warnings << e.text;
        EXPECT_EQ(warnings, c.expected) << "wait " << c.waitMs << " hold " << c.holdMs;
        // lock and unlock each run once per case, whatever was logged.
        EXPECT_EQ(mutex.locks, 1);
        EXPECT_EQ(mutex.unlocks, 1);
    }
}

TEST(SimpleTimedMutexLocker, EarlyUnlockReleasesOnceAndNullMutexDoesNothing)
{
    FakeClock clock;
    LogCapture log;
    SlowMutex mutex{&clock};
    {
        SimpleTimedMutexLocker<SlowMutex> locker(&mutex, __FILE__, "refresh", 7);
        locker.unlock();
        EXPECT_FALSE(locker.isLocked());
        clock.advance(500); // slow work outside the lock is not a long hold
        // A second unlock after the early one must not release the mutex again.
        locker.unlock();
    }
    EXPECT_EQ(mutex.unlocks, 1);

    {
        // A null mutex gives a guard that is never locked and logs nothing, even after 500 ms.
        SimpleTimedMutexLocker<QRecursiveMutex> none(nullptr, __FILE__, "refresh", 7);
        EXPECT_FALSE(none.isLocked());
        clock.advance(500);
    }
    EXPECT_EQ(log.entries().size(), 0);

    // The real recursive mutex may be taken again by its holder.
    QRecursiveMutex recursive;
    SimpleTimedMutexLocker<QRecursiveMutex> outer(&recursive, __FILE__, "outer", 1);
    SimpleTimedMutexLocker<QRecursiveMutex> inner(&recursive, __FILE__, "inner", 2);
    EXPECT_TRUE(inner.isLocked());
}

TEST(VXStageTimer, ReportsEachStageAndTheSlowestAtTheEnd)
{
    FakeClock clock;
    LogCapture log;
    {
        VXStageTimer timer("UsbDeviceManager::onRefreshDevices", 100);
        clock.advance(100);
        timer.stage("refreshUsbDevices"); // exactly the threshold: info
        clock.advance(101);
        timer.stage("refreshMicDevices"); // above: warning
        clock.advance(101);
        timer.stage("refreshRemoteDevices"); // a tie keeps the earlier stage
    }
    // Three stage lines come first, each with its own time and the running total: info up to the
    // threshold, warning above it. The summary follows; here it is a warning, while the 0 ms
    // summaries below are info. The two 101 ms stages tie, and the summary names the first.
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 4);
    const QString tag = "[耗时] UsbDeviceManager::onRefreshDevices | ";
    EXPECT_EQ(entries[0].type, QtInfoMsg);
    EXPECT_EQ(entries[0].text, tag + "refreshUsbDevices => 100ms (累计 100ms)");
    EXPECT_EQ(entries[1].type, QtWarningMsg);
    EXPECT_EQ(entries[1].text, tag + "refreshMicDevices => 101ms (累计 201ms)");
    EXPECT_EQ(entries[2].type, QtWarningMsg);
    EXPECT_EQ(entries[3].type, QtWarningMsg);
    EXPECT_EQ(entries[3].text, tag + "总计 => 302ms, 最慢段: refreshMicDevices (101ms)");
}

TEST(VXStageTimer, WithoutStagesOrWithInstantStagesNamesNoSlowest)
{
    FakeClock clock;
    LogCapture log;
    {
        VXStageTimer none("op", 200);
    }
    {
        VXStageTimer instant("op", 200);
        instant.stage("a");
    }
    const auto entries = log.entries();
    // The timer without stages logs only its summary. The one with an instant stage logs that
    // stage and then a summary that names no slowest stage.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].type, QtInfoMsg);
    EXPECT_EQ(entries[0].text, "[耗时] op | 总计 => 0ms, 最慢段: - (0ms)");
    EXPECT_EQ(entries[2].text, "[耗时] op | 总计 => 0ms, 最慢段: - (0ms)");
}

TEST(VXSlowCallGuard, WarnsFromItsThresholdOn)
{
    FakeClock clock;
    LogCapture log;
    // 99 ms is silent; 100 and 150 warn, so the guard warns from its threshold inclusive.
    for (qint64 ms : {99, 100, 150}) {
        VXSlowCallGuard guard("UsbDeviceManager::getUsbUvcCtrl", 100);
        clock.advance(ms);
    }
    EXPECT_EQ(log.matching(QtWarningMsg, "[耗时]"),
              (QStringList{"[耗时] UsbDeviceManager::getUsbUvcCtrl => 100ms（阈值 100ms）",
                           "[耗时] UsbDeviceManager::getUsbUvcCtrl => 150ms（阈值 100ms）"}));
}

TEST(ScopedTimer, LogsBaseNameFunctionLineAndTime)
{
    FakeClock clock;
    LogCapture log;
    {
        // Both backslash and slash separators are cut, leaving Device.cpp as the base name.
        ScopedTimer timer("C:\\src\\app/code/Device.cpp", "load", 12);
        clock.advance(5);
    }
    EXPECT_EQ(log.matching(QtDebugMsg, "=>"), QStringList{"[Device.cpp]load:12 => 5ms"});
}

TEST(VXFrameGapMonitor, SteadyFramesReportTheRateWithoutWarnings)
{
    FakeClock clock;
    LogCapture log;
    VXFrameGapMonitor monitor("UVC采集 cam=0", 100, 5000);
    // This first frame only starts timing and is not counted: the report shows 149 frames. 149 ×
    // 1000 / 5000 = 29.8 appears as 29, so the rate is rounded down.
    monitor.onFrame();
    // 149 frames in 5000 ms: 83 gaps of 34 ms and 66 of 33 ms.
    for (int i = 0; i < 149; ++i) {
        clock.advance(i < 83 ? 34 : 33);
        monitor.onFrame();
    }
    EXPECT_EQ(log.count(QtWarningMsg, "[断流]"), 0);
    EXPECT_EQ(log.matching(QtInfoMsg, "[帧率]"),
              QStringList{"[帧率] \"UVC采集 cam=0\" 149 帧/5000ms（约 29fps），最大间隔 34ms，掉帧 0 次"});

    // The next window starts from zero: 33 ms apart is about 30 fps.
    log.clear();
    // The window closes at the first frame at or past 5000 ms. 151 × 33 = 4983 falls short and 152
    // × 33 = 5016 does not, and 152 × 1000 / 5016 ≈ 30.3 shows as 30.
    for (int i = 0; i < 152; ++i) {
        clock.advance(33);
        monitor.onFrame();
    }
    EXPECT_EQ(log.count(QtWarningMsg, "[断流]"), 0);
    EXPECT_EQ(log.matching(QtInfoMsg, "[帧率]"),
              QStringList{"[帧率] \"UVC采集 cam=0\" 152 帧/5016ms（约 30fps），最大间隔 33ms，掉帧 0 次"});
}

TEST(VXFrameGapMonitor, GapsFromTheThresholdOnAreStalls)
{
    FakeClock clock;
    LogCapture log;
    VXFrameGapMonitor monitor("cam", 100, 5000);
    monitor.onFrame();
    // 99 ms passes and 100 ms warns, so the stall threshold is inclusive.
    clock.advance(99);
    monitor.onFrame();
    EXPECT_EQ(log.count(QtWarningMsg, "[断流]"), 0);
    clock.advance(100);
    monitor.onFrame();
    EXPECT_EQ(log.matching(QtWarningMsg, "[断流]"),
              QStringList{"[断流] \"cam\" 帧间隔 100ms（正常约 33ms，阈值 100ms）"});

    // A single frame after a long silence: its warning, then a window of one
    // frame with the whole silence as its gap.
    VXFrameGapMonitor silent("mic", 100, 5000);
    log.clear();
    silent.onFrame();
    // One 5000 ms gap is both a stall and a full window. The warning comes first, then a report of
    // one frame with the whole silence as its largest gap and one drop; 1 × 1000 / 5000 = 0.2
    // shows as 0 fps.
    clock.advance(5000);
    silent.onFrame();
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].type, QtWarningMsg);
    EXPECT_EQ(entries[0].text, "[断流] \"mic\" 帧间隔 5000ms（正常约 33ms，阈值 100ms）");
    EXPECT_EQ(entries[1].type, QtInfoMsg);
    EXPECT_EQ(entries[1].text, "[帧率] \"mic\" 1 帧/5000ms（约 0fps），最大间隔 5000ms，掉帧 1 次");
}
