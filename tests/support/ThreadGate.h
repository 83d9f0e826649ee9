#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavro::test {

// A point in a fake where threads can be held: every thread that arrives is
// counted and, while the gate is shut, waits until the test opens it (or a
// minute has passed, so that a failing test cannot hang).
class ThreadGate
{
public:
    ~ThreadGate() { open(); }

    void arrive()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrivals_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::minutes(1), [this] { return open_; });
    }

    void shut()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }

    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    bool waitForArrivals(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return arrivals_ >= count; });
    }

    int arrivals() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int arrivals_ = 0;
    bool open_ = true;
};

} // namespace tavro::test
