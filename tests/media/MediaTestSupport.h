#pragma once

// Helpers of the media-graph tests: a handler that records what a stream
// delivers, a frame pool lent out completely, and waits with a generous
// deadline that never judge speed.

#include "FramePoolManager.h"
#include "app/code/controller/media/VXFrame.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace tavro::test::media {

// Deadline for anything another thread has to do: long enough for a loaded
// machine, short enough that a hang fails the test instead of the run.
constexpr std::chrono::seconds kDeadline{20};

template <typename T>
bool ready(const std::future<T> &future)
{
    return future.wait_for(kDeadline) == std::future_status::ready;
}

// A frame without an AVFrame, told apart by its pts.
inline vx::FramePtr frameNo(std::int64_t pts)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
    frame->pts = pts;
    return frame;
}

// Records the pts of every frame handed to its handler, on any thread.
class Received
{
public:
    std::function<void(vx::FramePtr &&)> handler()
    {
        return [this](vx::FramePtr &&frame) {
            std::lock_guard<std::mutex> lock(mutex_);
            pts_.push_back(frame->pts);
            changed_.notify_all();
        };
    }
    bool waitForCount(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return pts_.size() >= count; });
    }
    std::vector<std::int64_t> pts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pts_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::int64_t> pts_;
};

// Every frame of one pool lent out, so that whether the pool can lend again
// shows whether a frame went back to it. Frees what it still holds.
class LentPool
{
public:
    LentPool(unsigned index, int width, int height) : index_(index), width_(width), height_(height)
    {
        for (int i = 0; i < FramePoolManager::kCapacity; ++i) {
            if (AVFrame *frame = pool()->getFrame(index_, width_, height_))
                lent_.push_back(frame);
        }
    }
    ~LentPool()
    {
        for (AVFrame *&frame : lent_)
            av_frame_free(&frame);
    }
    LentPool(const LentPool &) = delete;
    LentPool &operator=(const LentPool &) = delete;

    bool complete() const { return lent_.size() == static_cast<std::size_t>(FramePoolManager::kCapacity); }
    // Hands one of the lent frames over to the caller.
    AVFrame *take()
    {
        AVFrame *frame = lent_.back();
        lent_.pop_back();
        return frame;
    }
    // Whether the pool has a frame again; one it lends is kept here.
    bool lendsAgain()
    {
        AVFrame *frame = pool()->getFrame(index_, width_, height_);
        if (frame)
            lent_.push_back(frame);
        return frame != nullptr;
    }

private:
    static FramePoolManager *pool() { return FramePoolManager::getInstance(); }

    unsigned index_;
    int width_;
    int height_;
    std::vector<AVFrame *> lent_;
};

} // namespace tavro::test::media
