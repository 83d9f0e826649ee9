/*
 * Tests the task queue through its public calls: a queue is built with a start hook, an exit hook
 * and a capacity, and it accepts work only between Start and Stop. Wait hands a task to the worker
 * thread and returns 0 once the task has run, even if it threw; called on the worker itself, it
 * runs the task inline. Post needs a lock on the queue's own mutex. When the queue is full,
 * producers stay in Wait until ReleaseProducers and Stop let them go with -1.
 */
#include "BEAsyncTaskQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using BYTED_EFFECT::BEAsyncTaskQueue;

namespace {

// The full-queue test fills exactly this many slots behind one blocked task.
constexpr int kCapacity = 256;

// Polls a condition another thread makes true, with a deadline.
template <typename Condition>
bool eventually(Condition condition)
{
    // Ten seconds fails only on a real hang; yield keeps the loop from starving the thread it
    // waits on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(BEAsyncTaskQueue, WaitFromTheWorkerRunsInline)
{
    // The two empty arguments are the start and exit hooks, which this test does not need.
    BEAsyncTaskQueue queue({}, {}, kCapacity);
    queue.Start();
    std::thread::id outer;
    std::thread::id inner;
    int innerResult = -2;
    // Wait returns only after the outer task finished, so outer, inner and innerResult are all set
    // when read below; -2 can match neither 0 nor -1 if the inner Wait never ran.
    ASSERT_EQ(queue.Wait([&] {
        outer = std::this_thread::get_id();
        // Queued instead, this would wait for itself.
        innerResult = queue.Wait([&] { inner = std::this_thread::get_id(); });
    }),
              0);
    EXPECT_EQ(innerResult, 0);
    EXPECT_EQ(inner, outer);
    // The tasks ran on the worker, not on the calling thread.
    EXPECT_NE(outer, std::this_thread::get_id());
}

TEST(BEAsyncTaskQueue, RefusesTasksWithoutAWorkerAndAfterStop)
{
    BEAsyncTaskQueue queue({}, {}, kCapacity);
    bool ran = false;
    // With no worker yet, Wait refuses at once instead of blocking.
    EXPECT_EQ(queue.Wait([&] { ran = true; }), -1);

    queue.Start();
    queue.Stop(false);
    {
        // Post takes the caller's lock on the queue's mutex, so the lock must be held across the
        // call.
        std::unique_lock lock(queue.mutex());
        EXPECT_EQ(queue.Post(lock, [&] { ran = true; }), -1);
    }
    EXPECT_EQ(queue.Wait([&] { ran = true; }), -1);
    EXPECT_FALSE(ran);
}

TEST(BEAsyncTaskQueue, ThrowingTaskStillReleasesItsWaiter)
{
    BEAsyncTaskQueue queue({}, {}, kCapacity);
    queue.Start();
    // The exception stays inside the worker, and Wait still reports 0 because the task did run.
    EXPECT_EQ(queue.Wait([] { throw std::runtime_error("task failed"); }), 0);
    // The worker carries on.
    bool ran = false;
    EXPECT_EQ(queue.Wait([&] { ran = true; }), 0);
    EXPECT_TRUE(ran);
}

// A full queue holds producers back; stopping releases them with their tasks
// refused, and the worker still runs everything queued before its exit task.
TEST(BEAsyncTaskQueue, StopReleasesAProducerOfAFullQueueAndRunsThePendingTasks)
{
    std::vector<std::string> order;
    std::mutex orderMutex;
    auto note = [&](std::string what) {
        std::lock_guard lock(orderMutex);
        order.push_back(std::move(what));
    };

    auto queue = std::make_unique<BEAsyncTaskQueue>([&] { note("start"); }, [&] { note("exit"); }, kCapacity);
    queue->Start();

    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> blocked{false};
    {
        std::unique_lock lock(queue->mutex());
        // The task keeps its own copy of the shared future and holds the worker until the gate
        // opens, so the tasks posted below pile up.
        ASSERT_EQ(queue->Post(lock, [&, opened] {
            blocked = true;
            opened.wait();
        }),
                  0);
    }
    // Once the worker has taken the blocking task the queue is empty, so the loop fills exactly
    // kCapacity slots.
    ASSERT_TRUE(eventually([&] { return blocked.load(); }));

    for (int i = 0; i < kCapacity; ++i) {
        std::unique_lock lock(queue->mutex());
        ASSERT_EQ(queue->Post(lock, [&, i] { note("task " + std::to_string(i)); }), 0);
    }

    bool lateTaskRan = false;
    // This Wait finds the queue full and is parked on its own thread; WaitingProducers reaching 1
    // shows it is held, not queued.
    auto producer = std::async(std::launch::async, [&] { return queue->Wait([&] { lateTaskRan = true; }); });
    ASSERT_TRUE(eventually([&] { return queue->WaitingProducers() == 1; }));
    EXPECT_EQ(producer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // What the effect handle's stop does.
    queue->ReleaseProducers();
    // The parked producer, released into a stopped queue, gets -1 and its task is never queued.
    queue->Stop(false);
    EXPECT_EQ(producer.get(), -1);

    // Opening the gate lets the worker finish; the test expects destroying the queue to run all
    // 256 queued tasks and the exit hook before order is read.
    gate.set_value();
    queue.reset();
    EXPECT_FALSE(lateTaskRan);
    // 258 entries: start, task 0 to task 255 in posting order, then exit.
    ASSERT_EQ(order.size(), size_t(kCapacity + 2));
    EXPECT_EQ(order.front(), "start");
    EXPECT_EQ(order[1], "task 0");
    EXPECT_EQ(order[kCapacity], "task 255");
    EXPECT_EQ(order.back(), "exit");
}

TEST(BEAsyncTaskQueue, JoiningFromTheWorkerIsRefused)
{
    BEAsyncTaskQueue queue({}, {}, kCapacity);
    queue.Start();
    bool refused = false;
    queue.Wait([&] {
        try {
            // Joining the worker from itself cannot finish, so Stop(true) is expected to throw
            // std::system_error with resource_deadlock_would_occur, the code std::thread::join
            // uses for a self-join.
            queue.Stop(true);
        } catch (const std::system_error &error) {
            refused = error.code() == std::errc::resource_deadlock_would_occur;
        }
    });
    EXPECT_TRUE(refused);
}
