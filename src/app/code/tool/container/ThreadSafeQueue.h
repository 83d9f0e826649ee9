#pragma once

#include <QDebug>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vx {

// A bounded queue shared between threads. It never blocks a producer: a push
// into a full queue drops the oldest item, counts the drop and logs it.
// Items are released outside the lock, so releasing a frame that goes back to
// its pool never holds up the other side.
template <typename T>
class ThreadSafeQueue
{
public:
    ThreadSafeQueue() = default;
    virtual ~ThreadSafeQueue() = default;

    ThreadSafeQueue(const ThreadSafeQueue &) = delete;
    ThreadSafeQueue &operator=(const ThreadSafeQueue &) = delete;

    void push(const T &item)
    {
        push(item, [](T &) {});
    }

    // As push; an item dropped to make room is handed to onDrop after the
    // lock, so that whatever it holds can go back to its owner.
    template <typename OnDrop>
    void push(const T &item, OnDrop &&onDrop)
    {
        // Released after the lock.
        std::optional<T> dropped;
        std::size_t sizeAfterDrop = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (items.size() >= static_cast<std::size_t>(maxSize)) {
                dropped.emplace(std::move(items.front()));
                items.pop_front();
                sizeAfterDrop = items.size();
                dropCount.fetch_add(1, std::memory_order_relaxed);
                totalDropCount.fetch_add(1, std::memory_order_relaxed);
            }
            items.push_back(item);
        }
        cond.notify_one();
        if (dropped) {
            qDebug().noquote() << "[QUEUE-DROP] queueSize:" << sizeAfterDrop << "| maxSize:" << maxSize
                               << "| totalDropCount:" << totalDropCount.load(std::memory_order_relaxed);
            onDrop(*dropped);
        }
    }

    // Pushes only into a queue that has room, never dropping; `size` is the
    // length with the item in it.
    bool pushIfRoom(const T &item, std::size_t &size)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (items.size() >= static_cast<std::size_t>(maxSize))
                return false;
            items.push_back(item);
            size = items.size();
        }
        cond.notify_one();
        return true;
    }

    // Waits without a time-out for an item or for wakeUp; after wakeUp the
    // result is a value-initialised item and the flag is lowered again.
    T pop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (items.empty()) {
            cond.wait(lock, [this] { return !items.empty() || wakeFlag.load(); });
            if (wakeFlag.load()) {
                wakeFlag.store(false);
                return T{};
            }
        }
        T item = std::move(items.front());
        items.pop_front();
        return item;
    }

    bool tryPop(T &item)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (items.empty())
            return false;
        item = std::move(items.front());
        items.pop_front();
        return true;
    }

    // Hands out a copy of the oldest item and takes it out of the queue only
    // when the test holds for it. The test runs under the queue's lock.
    template <typename Test>
    bool popIf(T &item, Test &&test)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (items.empty())
            return false;
        item = items.front();
        if (!test(item))
            return false;
        items.pop_front();
        return true;
    }

    void wakeUp()
    {
        std::lock_guard<std::mutex> lock(mutex);
        wakeFlag.store(true);
        cond.notify_all();
    }

    void clear()
    {
        std::deque<T> released;
        {
            std::lock_guard<std::mutex> lock(mutex);
            released.swap(items);
        }
    }

    // On an empty queue: a value-initialised item. Callers check empty() first.
    T front() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items.empty() ? T{} : items.front();
    }
    T back() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items.empty() ? T{} : items.back();
    }
    bool empty() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items.empty();
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items.size();
    }

    int getMaxSize() const { return maxSize; }
    std::uint64_t getDropCount() const { return dropCount.load(); }
    // Drops of every queue of this element type.
    static std::uint64_t getTotalDropCount() { return totalDropCount.load(); }

private:
    const int maxSize = 32;
    std::atomic<std::uint64_t> dropCount{0};
    mutable std::mutex mutex;
    std::deque<T> items;
    std::condition_variable cond;
    std::atomic<bool> wakeFlag{false};

    static inline std::atomic<std::uint64_t> totalDropCount{0};
};

} // namespace vx
