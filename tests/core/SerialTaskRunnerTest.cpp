/*
 * Checks SerialTaskRunner, which runs queued callables one at a time, in the order addTask
 * received them, on a thread other than the caller's. Semaphores let the tests hold a task open
 * and watch what the runner does meanwhile. LogCapture reads the runner's debug messages to tell
 * when the queue has drained and how many tasks started. Destroying the runner discards queued
 * tasks but lets the running one finish.
 */
#include "frameworks/qt/tool/SerialTaskRunner.h"
#include "support/LogCapture.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using tavro::test::LogCapture;

TEST(SerialTaskRunner, RunsTasksInOrderOneAtATimeOffTheMainThread)
{
    LogCapture log;
    SerialTaskRunner runner;
    QMutex mutex;
    QStringList order;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> onMainThread{0};
    QThread *const main = QThread::currentThread();

    for (int i = 0; i < 3; ++i) {
        runner.addTask([&, i] {
            // fetch_add returns the count from before this task entered, so any value but 0 means
            // another task was running at the same time.
            if (running.fetch_add(1) != 0)
                ++overlaps;
            if (QThread::currentThread() == main)
                ++onMainThread;
            // Without this sleep, a task could finish before the next one began even if the runner
            // did overlap them.
            QThread::msleep(15); // long enough for an overlap to show
            {
                QMutexLocker locker(&mutex);
                order << QString::number(i);
            }
            running.fetch_sub(1);
        });
    }
    // The runner's final debug message must appear exactly once after all three tasks; the test
    // waits for it rather than sleeping for a fixed time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QtDebugMsg, "所有任务完成") == 1; }, 5000));
    EXPECT_EQ(order, (QStringList{"0", "1", "2"}));
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(onMainThread.load(), 0);
    // One start message per task, three in all.
    EXPECT_EQ(log.count(QtDebugMsg, "开始执行任务"), 3);
}

TEST(SerialTaskRunner, IdleRunnerStartsAtOnceAndBusyRunnerQueues)
{
    SerialTaskRunner runner;
    QSemaphore firstStarted, releaseFirst, secondStarted;
    runner.addTask([&] {
        firstStarted.release();
        releaseFirst.acquire();
    });
    // No event-loop turn between: the idle runner started it inside addTask.
    ASSERT_TRUE(firstStarted.tryAcquire(1, 5000));

    runner.addTask([&] { secondStarted.release(); });
    // The first task is still blocked on releaseFirst, so the second must not start within 50 ms.
    EXPECT_FALSE(secondStarted.tryAcquire(1, 50));
    releaseFirst.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondStarted.available() == 1; }, 5000));

    // Idle again: a new task starts without waiting for anything.
    runner.addTask({});
    // An empty callable was queued just before; the task after it must still run, so the empty one
    // does not stall the queue.
    QSemaphore third;
    runner.addTask([&] { third.release(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return third.available() == 1; }, 5000));
}

TEST(SerialTaskRunner, DestructionDropsWaitingTasksAndLetsTheRunningOneFinish)
{
    auto runner = std::make_unique<SerialTaskRunner>();
    QSemaphore started, release, finished;
    std::atomic<bool> waitingRan{false};
    runner->addTask([&] {
        started.release();
        release.acquire();
        finished.release();
    });
    runner->addTask([&] { waitingRan = true; });
    ASSERT_TRUE(started.tryAcquire(1, 5000));
    // Destroyed while the first task is blocked on release and the second still waits in the
    // queue.
    runner.reset();
    release.release();
    ASSERT_TRUE(finished.tryAcquire(1, 5000));
    // A grace period in which the queued task would have run had destruction kept it.
    QTest::qWait(50);
    EXPECT_FALSE(waitingRan.load());
}
