/*
 * Tests the thread-safe queue: it holds at most 32 items, drops the oldest on each push beyond
 * that and counts drops per queue and per element type. Each drop is logged at debug level and can
 * hand the dropped item to a handler given with that push. Other tests cover wakeUp releasing a
 * blocked pop with an empty item, and popIf and tryPop on empty and full queues.
 */
#include "app/code/tool/container/ThreadSafeQueue.h"

#include "MediaTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

using tavro::test::LogCapture;
using tavro::test::media::ready;

namespace {

TEST(MediaQueue, FullQueueDropsOldestOnEveryPushAndCountsIt)
{
    LogCapture log;
    vx::ThreadSafeQueue<int> queue;
    vx::ThreadSafeQueue<int> other;
    // The class-wide count is shared by every int queue in the process, so the test compares
    // against a baseline rather than zero.
    const auto totalBefore = vx::ThreadSafeQueue<int>::getTotalDropCount();
    for (int i = 1; i <= 32; ++i)
        queue.push(i);
    EXPECT_EQ(queue.getDropCount(), 0u);
    EXPECT_EQ(log.count(QtDebugMsg, "[QUEUE-DROP]"), 0);

    // The 33rd push drops item 1; the log reports size 31, the size after the drop and before the
    // new item is added.
    queue.push(33);
    EXPECT_EQ(queue.size(), 32u);
    EXPECT_EQ(queue.front(), 2);
    EXPECT_EQ(queue.back(), 33);
    EXPECT_EQ(queue.getDropCount(), 1u);
    EXPECT_EQ(vx::ThreadSafeQueue<int>::getTotalDropCount(), totalBefore + 1);
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("[QUEUE-DROP] queueSize: 31 | maxSize: 32 | totalDropCount: %1")
                                        .arg(totalBefore + 1)),
              1)
        << log.matching(QtDebugMsg, "").join('\n').toStdString();

    queue.push(34);
    EXPECT_EQ(queue.size(), 32u);
    EXPECT_EQ(queue.front(), 3);
    EXPECT_EQ(queue.getDropCount(), 2u);
    EXPECT_EQ(log.count(QtDebugMsg, "[QUEUE-DROP] queueSize: 31"), 2);

    // Another queue of the element type adds to the class-wide count only.
    for (int i = 0; i < 33; ++i)
        other.push(i);
    EXPECT_EQ(other.getDropCount(), 1u);
    EXPECT_EQ(queue.getDropCount(), 2u);
    EXPECT_EQ(vx::ThreadSafeQueue<int>::getTotalDropCount(), totalBefore + 3);
    // Element types count apart.
    EXPECT_EQ(vx::ThreadSafeQueue<bool>::getTotalDropCount(), 0u);

    // A drop handler given with the push gets the item that made room, so
    // that what it holds can be released.
    std::vector<int> released;
    // Pushing 35 drops item 3 and hands it to the handler; pushing 36 drops 4 with no handler,
    // leaving 5 at the head and 4 drops in all.
    queue.push(35, [&](int &dropped) { released.push_back(dropped); });
    queue.push(36);
    EXPECT_EQ(released, std::vector<int>{3});
    EXPECT_EQ(queue.front(), 5);
    EXPECT_EQ(queue.getDropCount(), 4u);
}

TEST(MediaQueue, WakeUpReleasesOnePopWithAnEmptyItem)
{
    vx::ThreadSafeQueue<std::shared_ptr<int>> queue;

    // The pop blocks on the empty queue until wakeUp releases it with a value-initialised item,
    // here a null shared_ptr.
    auto woken = std::async(std::launch::async, [&] { return queue.pop(); });
    queue.wakeUp();
    ASSERT_TRUE(ready(woken));
    EXPECT_EQ(woken.get(), nullptr);

    // The flag was lowered: the next pop waits for an item.
    auto next = std::async(std::launch::async, [&] { return queue.pop(); });
    const auto item = std::make_shared<int>(7);
    queue.push(item);
    ASSERT_TRUE(ready(next));
    EXPECT_EQ(next.get(), item);
    EXPECT_TRUE(queue.empty());
}

TEST(MediaQueue, PopIfTakesTheHeadOnlyWhenTheTestHolds)
{
    vx::ThreadSafeQueue<int> queue;
    int item = 42;
    EXPECT_FALSE(queue.popIf(item, [](int) { return true; }));
    EXPECT_EQ(item, 42) << "an empty queue leaves the item alone";
    EXPECT_FALSE(queue.tryPop(item));
    EXPECT_EQ(item, 42);
    // On an empty queue front returns a value-initialised int, 0, rather than blocking.
    EXPECT_EQ(queue.front(), 0) << "value-initialised on an empty queue";

    queue.push(5);
    queue.push(6);
    // The head is copied into item before the test is applied, so item changes even though nothing
    // is taken.
    EXPECT_FALSE(queue.popIf(item, [](int head) { return head > 5; }));
    EXPECT_EQ(item, 5) << "a copy of the head is handed out";
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_TRUE(queue.popIf(item, [](int head) { return head == 5; }));
    EXPECT_EQ(item, 5);
    EXPECT_TRUE(queue.tryPop(item));
    EXPECT_EQ(item, 6);
    EXPECT_TRUE(queue.empty());
}

} // namespace
