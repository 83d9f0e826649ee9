/*
 * Drives PeriodicCaller through its press-and-repeat cycle, counting actionTriggered emissions
 * with a QSignalSpy whose first argument carries the key. startAction takes a key, a delay and an
 * interval. A zero delay emits inside the call and a positive one waits first; a zero interval
 * emits only once. stopAction and stopAll must silence both pending and repeating timers, and each
 * key keeps its own timing.
 */
#include "frameworks/qt/tool/PeriodicCaller.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the recorded emissions whose first argument is key, because one spy is shared by every
// key in a test; an empty spy gives 0.
int countKey(const QSignalSpy &spy, KeyType key)
{
    int n = 0;
    for (const auto &args : spy)
        if (args.at(0).value<KeyType>() == key)
            ++n;
    return n;
}

} // namespace

TEST(PeriodicCaller, ImmediateModeEmitsAtOnceThenRepeatsUntilStopped)
{
    PeriodicCaller caller;
    QSignalSpy spy(&caller, &PeriodicCaller::actionTriggered);

    // A zero delay makes the first emission synchronous, so spy.count() is 1 before any event-loop
    // turn; the 20 ms interval then drives the repeats.
    caller.startAction(KeyUp, 0, 20);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<KeyType>(), KeyUp);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 4; }, 3000));

    caller.stopAll();
    const int stoppedAt = spy.count();
    // 100 ms covers five 20 ms intervals, so a timer left running after stopAll would show up in
    // the count.
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), stoppedAt);

    caller.startAction(KeyMute, 0, 0); // no interval: exactly once
    QTest::qWait(100);
    // Counted by key so the KeyUp emissions already in the spy do not affect the check.
    EXPECT_EQ(countKey(spy, KeyMute), 1);
}

TEST(PeriodicCaller, LongPressWaitsForTheDelayThenRepeats)
{
    PeriodicCaller caller;
    QSignalSpy spy(&caller, &PeriodicCaller::actionTriggered);
    QElapsedTimer held;
    held.start();
    caller.startAction(KeyZoomIn, 120, 20);
    // With a 120 ms delay, nothing may be emitted inside startAction itself.
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(3000));
    // The bound sits 20 ms under the delay, leaving room for timer imprecision.
    EXPECT_GE(held.elapsed(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 3; }, 3000));
    caller.stopAction(KeyZoomIn);
}

TEST(PeriodicCaller, StoppingWithinTheDelaySilencesThePressAndARepressStartsAfresh)
{
    PeriodicCaller caller;
    QSignalSpy spy(&caller, &PeriodicCaller::actionTriggered);

    caller.startAction(KeyLeft, 100, 20);
    QTest::qWait(60);
    // Stopped 60 ms into a 100 ms delay; had the first press's timer survived, it would fire about
    // 40 ms after the re-press and fail the 90 ms bound.
    caller.stopAction(KeyLeft);
    QElapsedTimer repressed;
    repressed.start();
    caller.startAction(KeyLeft, 100, 20);
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_GE(repressed.elapsed(), 90) << "the first press's timer must not fire for the re-press";
    caller.stopAction(KeyLeft);

    // Start and stop with no event-loop turn between them: the delay timer must never fire, and
    // this is checked over 120 ms, more than twice the delay.
    caller.startAction(KeyRight, 50, 20);
    caller.stopAction(KeyRight);
    QTest::qWait(120);
    EXPECT_EQ(countKey(spy, KeyRight), 0);
}

TEST(PeriodicCaller, KeysRepeatIndependentlyAndStopAllSilencesAll)
{
    PeriodicCaller caller;
    QSignalSpy spy(&caller, &PeriodicCaller::actionTriggered);
    caller.startAction(KeyUp, 0, 20);
    caller.startAction(KeyDown, 0, 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return countKey(spy, KeyUp) >= 3 && countKey(spy, KeyDown) >= 3; },
                                3000));
    caller.stopAction(KeyUp);
    const int ups = countKey(spy, KeyUp);
    const int downs = countKey(spy, KeyDown);
    // KeyDown keeps repeating on its own 30 ms interval after KeyUp stops; two more KeyDown
    // emissions prove that time passed while KeyUp's count held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return countKey(spy, KeyDown) >= downs + 2; }, 3000));
    EXPECT_EQ(countKey(spy, KeyUp), ups);

    caller.stopAll();
    const int total = spy.count();
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), total);
}
