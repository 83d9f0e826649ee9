/*
 * Tests three timer helpers, driving the event loop with QTest waits and recording signals with
 * QSignalSpy. Debouncer keeps only the latest action and runs it once after a quiet period, and
 * also on flush and on destruction. Throttle emits at most once per window, with the leading and
 * trailing edges chosen in its constructor. SafeQTimer lets any thread ask for a start or stop and
 * posts the request to the timer's own thread; the MetaCallCounter event filter counts those
 * posted requests so coalescing can be measured.
 */
#include "frameworks/qt/tool/Debouncer.h"
#include "frameworks/qt/tool/SafeQTimer.h"
#include "frameworks/qt/tool/Throttle.h"

#include <QEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST(Debouncer, RunsOnlyTheLastActionOnceAfterTheBurst)
{
    // Each call within 30 ms replaces the stored action and restarts the wait, so five quick calls
    // end in a single run of the last one, i == 4.
    Debouncer debouncer(30);
    QSignalSpy finals(&debouncer, &Debouncer::finalSignal);
    QList<int> ran;
    for (int i = 0; i < 5; ++i)
        debouncer.call([&ran, i] { ran << i; });
    // Nothing runs inside call itself; the action waits for the quiet period.
    EXPECT_TRUE(ran.isEmpty());
    ASSERT_TRUE(finals.wait(2000));
    EXPECT_EQ(ran, QList<int>{4});
    // Three more quiet periods pass with no further finalSignal, so the burst produced exactly
    // one.
    QTest::qWait(90);
    EXPECT_EQ(finals.count(), 1);

    debouncer.trigger(); // keeps the stored action
    ASSERT_TRUE(finals.wait(2000));
    EXPECT_EQ(ran, (QList<int>{4, 4}));
}

TEST(Debouncer, FlushRunsAPendingActionAndIgnoresAnIdleOne)
{
    int ran = 0;
    // A 10 s wait keeps the timer from firing on its own within the test, so only flush can run
    // the action here.
    Debouncer debouncer(10000, [&] { ++ran; });
    QSignalSpy finals(&debouncer, &Debouncer::finalSignal);
    // Nothing has been triggered yet, so flush neither runs the action nor emits.
    debouncer.flush();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(finals.count(), 0);

    debouncer.trigger();
    debouncer.flush();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(finals.count(), 1);
    // flush cleared the pending state as well as running the action.
    EXPECT_FALSE(debouncer.isPending());
}

TEST(Debouncer, DestructionRunsAPendingAction)
{
    int ran = 0;
    int finals = 0;
    {
        Debouncer pending(10000, [&] { ++ran; });
        QObject::connect(&pending, &Debouncer::finalSignal, [&] { ++finals; });
        pending.trigger();
        // Never triggered, so its destruction runs nothing; ran ends at 1, from pending alone.
        Debouncer idle(10000, [&] { ++ran; });
    }
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(finals, 1);
}

TEST(Throttle, EmitsAtTheStartOfABurstAndOnceMorePerWindowWithTrailingCalls)
{
    struct Case
    {
        bool trailing;
        bool callsInSecondWindow;
        int expected;
    };
    // Ten calls in one 40 ms window: leading only gives 1; trailing adds an emission at the
    // window's end, for 2; two more calls in the following window add a third.
    const Case cases[] = {{false, false, 1}, {true, false, 2}, {true, true, 3}};
    for (const Case &c : cases) {
        Throttle throttle(40, true, c.trailing);
        QSignalSpy spy(&throttle, &Throttle::throttled);
        for (int i = 0; i < 10; ++i)
            throttle.trigger();
        EXPECT_EQ(spy.count(), 1) << "the first call emits at once";
        if (c.trailing) {
            // The trailing emission for the held calls arrives only when the window ends.
            ASSERT_TRUE(spy.wait(2000));
        }
        if (c.callsInSecondWindow) {
            throttle.trigger();
            throttle.trigger();
            ASSERT_TRUE(spy.wait(2000));
        }
        // 150 ms, almost four windows, gives any stray emission time to surface before the count
        // is checked.
        QTest::qWait(150);
        EXPECT_EQ(spy.count(), c.expected)
            << "trailing " << c.trailing << " second window " << c.callsInSecondWindow;
    }
}

TEST(Throttle, FlushAndResetControlThePendingCall)
{
    Throttle throttle(10000, true, true);
    QSignalSpy spy(&throttle, &Throttle::throttled);

    throttle.flush();
    EXPECT_EQ(spy.count(), 0) << "nothing pending";

    throttle.trigger();
    throttle.trigger();
    // Of two triggers, the first emits at once and the second is held; flush emits the held one
    // without waiting out the 10 s window.
    throttle.flush();
    EXPECT_EQ(spy.count(), 2) << "the pending call is emitted by flush";

    throttle.trigger(); // inside the same window: held
    EXPECT_EQ(spy.count(), 2);
    // reset emits nothing for the held call and ends the window, so the next trigger counts as a
    // leading call again.
    throttle.reset();
    throttle.trigger(); // a new window opens and emits at once
    EXPECT_EQ(spy.count(), 3);
}

TEST(Throttle, WithoutLeadingTheOpeningCallWaitsForTheWindowEnd)
{
    Throttle throttle(30, false, true);
    QSignalSpy spy(&throttle, &Throttle::throttled);
    // With leading off, even the first call of a burst is held until the 30 ms window ends.
    throttle.trigger();
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.count(), 1);
}

TEST(Throttle, SetIntervalKeepsTheCurrentWindowAndLengthensLaterOnes)
{
    Throttle throttle(40, true, true);
    QSignalSpy spy(&throttle, &Throttle::throttled);
    throttle.trigger();
    throttle.trigger();
    // Lengthening the interval mid-window does not move the end of the window already open, so the
    // trailing call still arrives about 40 ms in.
    throttle.setInterval(60000);
    ASSERT_TRUE(spy.wait(2000)) << "the open window ends when it would have";
    EXPECT_EQ(spy.count(), 2);
    throttle.trigger(); // held for the new, long window
    QTest::qWait(150);
    EXPECT_EQ(spy.count(), 2);
}

namespace {

class MetaCallCounter : public QObject
{
public:
    std::atomic<int> calls{0};
    // Counts QEvent::MetaCall events, the kind a queued invocation posts, and returns false so the
    // timer still handles each one.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
};

} // namespace

TEST(SafeQTimer, RequestsFromAnotherThreadArePostedAndCoalesced)
{
    // Runs once with coalescing and once without: two requests from a foreign thread post one
    // event when coalesced and two otherwise.
    for (bool coalesce : {true, false}) {
        SafeQTimer timer("probe");
        MetaCallCounter counter;
        timer.installEventFilter(&counter);

        std::thread([&] {
            timer.requestStart(50, coalesce);
            timer.requestStart(50, coalesce);
        }).join();
        EXPECT_FALSE(timer.isActive()) << "nothing runs before the owner thread gets to it";
        // Delivers the posted MetaCall events to the timer here, on its own thread, without
        // running a full event loop.
        QCoreApplication::sendPostedEvents(&timer, QEvent::MetaCall);
        EXPECT_EQ(counter.calls.load(), coalesce ? 1 : 2);
        EXPECT_TRUE(timer.isActive());
        EXPECT_EQ(timer.interval(), 50);

        // After the posted start ran, a new request may be posted again.
        std::thread([&] { timer.requestStart(60, true); }).join();
        QCoreApplication::sendPostedEvents(&timer, QEvent::MetaCall);
        // The new interval took effect, so the later request was not merged into the one already
        // handled.
        EXPECT_EQ(timer.interval(), 60);

        std::thread([&] { timer.requestStop(coalesce); }).join();
        QCoreApplication::sendPostedEvents(&timer, QEvent::MetaCall);
        EXPECT_FALSE(timer.isActive());
    }
}

TEST(SafeQTimer, OwnerThreadActsAtOnceAndStopAndWaitBlocksUntilStopped)
{
    SafeQTimer timer("owner");
    QSignalSpy timeouts(&timer, &QTimer::timeout);
    // On the owner thread the start takes effect inside the call, without posting.
    timer.requestStart(20);
    EXPECT_TRUE(timer.isActive());
    ASSERT_TRUE(timeouts.wait(2000));

    std::atomic<bool> returned{false};
    bool activeWhenReturned = true;
    std::thread other([&] {
        // Called from another thread, stopAndWait returns only after the owner thread has stopped
        // the timer; qWaitFor keeps the main thread's event loop turning so that stop can run.
        timer.stopAndWait();
        activeWhenReturned = timer.isActive();
        returned = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
    other.join();
    EXPECT_FALSE(activeWhenReturned);

    timer.requestStop(); // not active: nothing to do
    EXPECT_FALSE(timer.isActive());
}
