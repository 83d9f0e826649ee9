/*
 * Exercises LineTaskObjet, which accepts tasks from any thread through addTask and runs them one
 * at a time on the thread that owns it, while that thread processes events (qWaitFor here). The
 * tests cover order per producer under concurrent adding, a task queued from inside a task waiting
 * its turn, destruction discarding pending tasks and refusing new ones, and the slow-task warning.
 * For that warning, FakeClock is advanced by the tasks themselves.
 */
#include "frameworks/qt/device/LineTaskObjet.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using tavro::test::FakeClock;
using tavro::test::LogCapture;

namespace {

// Its own Q_OBJECT makes the warning name SlowQueue, so the log uses the runtime class name.
class SlowQueue : public LineTaskObjet
{
    Q_OBJECT
};

// Calls back into the queue when destroyed, as a task capture may do.
struct AddsOnDestruction
{
    LineTaskObjet *queue;
    bool *accepted;
    // Runs while the queue destroys its pending tasks and records whether addTask still accepted
    // one.
    ~AddsOnDestruction() { *accepted = queue->addTask([] {}); }
};

} // namespace

TEST(LineTaskObjet, RunsEachProducersTasksInOrderOnItsOwnThread)
{
    LineTaskObjet queue;
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 300;
    // One vector per producer, written only inside tasks. No locking is needed as long as every
    // task runs on the home thread, which wrongThread checks.
    std::vector<std::vector<int>> seen(kProducers);
    int wrongThread = 0;
    QThread *const home = QThread::currentThread();

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                EXPECT_TRUE(queue.addTask([&, p, i] {
                    if (QThread::currentThread() != home)
                        ++wrongThread;
                    seen[p].push_back(i);
                }));
            }
        });
    }
    for (auto &t : producers)
        t.join();

    // Waits for all 4 × 300 = 1200 tasks. qWaitFor processes events on this thread, which is what
    // lets the queue run them.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        size_t total = 0;
        for (const auto &s : seen)
            total += s.size();
        return total == size_t(kProducers * kPerProducer);
    }, 10000));
    EXPECT_EQ(wrongThread, 0);
    // Interleaving between producers is free, but each producer's own tasks must run in the order
    // it added them.
    for (const auto &s : seen) {
        for (int i = 0; i < kPerProducer; ++i)
            ASSERT_EQ(s[size_t(i)], i);
    }
}

TEST(LineTaskObjet, TaskAddedByARunningTaskRunsAfterTheOnesAlreadyQueued)
{
    LineTaskObjet queue;
    QStringList order;
    queue.addTask([&] {
        order << "A";
        queue.addTask([&] { order << "C"; });
        // One task per turn: B must not have run inside A.
        EXPECT_EQ(order, QStringList{"A"});
    });
    queue.addTask([&] { order << "B"; });
    queue.addTask({}); // an empty task is skipped
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 5000));
    EXPECT_EQ(order, (QStringList{"A", "B", "C"}));
}

TEST(LineTaskObjet, DestructionDropsQueuedTasksUnrunAndRefusesNewOnes)
{
    // Held by unique_ptr so reset() can destroy the queue with all four tasks still pending; no
    // events run in between.
    auto queue = std::make_unique<LineTaskObjet>();
    int ran = 0;
    // Each of the three tasks holds a copy of this pointer, so the use count shows whether their
    // captures were destroyed.
    auto capture = std::make_shared<int>(0);
    bool acceptedDuringDestruction = true;
    for (int i = 0; i < 3; ++i)
        queue->addTask([&ran, capture] { ++ran; });
    std::shared_ptr<AddsOnDestruction> guard(
        new AddsOnDestruction{queue.get(), &acceptedDuringDestruction});
    // Only this task owns the guard, so destroying the task runs ~AddsOnDestruction against the
    // queue being destroyed.
    queue->addTask([guard = std::move(guard)] {});

    queue.reset();
    EXPECT_EQ(capture.use_count(), 1) << "queued tasks are destroyed with the queue";
    EXPECT_FALSE(acceptedDuringDestruction);

    // Draining events afterwards shows that no dropped task is delivered later.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 0);
}

TEST(LineTaskObjet, WarnsAboutTasksOfTwoHundredMillisecondsOrMore)
{
    FakeClock clock;
    LogCapture log;
    SlowQueue queue;
    bool done = false;
    // 199 ms stays under the warning limit and 200 ms reaches it, so exactly one warning is
    // expected.
    queue.addTask([&] { clock.advance(199); });
    queue.addTask([&] { clock.advance(200); });
    queue.addTask([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));

    const QStringList warnings = log.matching(QtWarningMsg, "[耗时]");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.first(), "[耗时] LineTaskObjet::processTasks | SlowQueue 单个任务 => 200ms");
}

#include "LineTaskObjetTest.moc"
