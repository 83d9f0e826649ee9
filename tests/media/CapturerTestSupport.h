#pragma once

// Helpers of the capturer tests: a receiver stream that keeps what it gets,
// and a record of signals emitted on any thread.

#include "MediaTestSupport.h"
#include "app/code/controller/media/VXFrame.h"
#include "app/code/tool/container/VXStream.h"

#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace tavro::test::media {

// Values arriving on other threads, waited for with the common deadline:
// the first `keep` of them, later ones are dropped.
template <typename T>
class Arrivals
{
public:
    explicit Arrivals(std::size_t keep = std::numeric_limits<std::size_t>::max()) : keep_(keep) {}

    void add(T value)
    {
        std::lock_guard lock(mutex_);
        if (values_.size() >= keep_)
            return;
        values_.push_back(std::move(value));
        changed_.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return values_.size() >= count; });
    }
    // Waits until one arrived value satisfies the test.
    bool waitUntil(const std::function<bool(const T &)> &test)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] {
            for (const T &value : values_)
                if (test(value))
                    return true;
            return false;
        });
    }
    std::vector<T> values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return values_.size();
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        values_.clear();
    }

private:
    const std::size_t keep_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
};

// The raw previews a test keeps: the first two. A raw preview shares a
// pooled frame, and a test that held every one would run the camera's pool
// dry on a slow machine.
constexpr std::size_t kPreviewsKept = 2;

// A started stream that records the frames it is sent, the first `keep` of
// them: a pooled frame that a receiver holds is one the camera cannot fill
// again, and one that kept every frame would run the pool dry on a machine
// slow to look at them.
struct Receiver
{
    explicit Receiver(std::size_t keep = std::numeric_limits<std::size_t>::max()) : frames(keep)
    {
        stream->start([this](vx::FramePtr &&frame) { frames.add(std::move(frame)); });
    }
    ~Receiver() { stream->stop(); }
    std::shared_ptr<vx::Stream<vx::FramePtr>> stream = std::make_shared<vx::Stream<vx::FramePtr>>();
    Arrivals<vx::FramePtr> frames;
};

} // namespace tavro::test::media
