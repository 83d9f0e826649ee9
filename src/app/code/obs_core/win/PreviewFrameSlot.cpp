/*
 * Passes one preview frame between an engine side and a Qt side, using a two-key lock made from a
 * mutex and a condition variable. create gives each slot a generation number, and buffer or lend
 * set where pixels_ points. acquireSync waits for the key that the other side released with, and
 * releaseSync stores the next key and wakes the waiters. retire waits until nobody holds the slot,
 * then blocks every later acquire.
 */
#include "PreviewFrameSlot.h"

#include <atomic>
#include <chrono>

namespace {

// Starts at 1, so no slot ever gets generation 0; fetch_add keeps concurrent creates distinct.
std::atomic<std::uint64_t> nextGeneration{1};

} // namespace

std::shared_ptr<PreviewFrameSlot> PreviewFrameSlot::create(int width, int height)
{
    if (width < 1 || height < 1)
        return nullptr;
    // The constructor is private, so the slot is built with new rather than make_shared.
    return std::shared_ptr<PreviewFrameSlot>(new PreviewFrameSlot(width, height, nextGeneration.fetch_add(1)));
}

PreviewFrameSlot::PreviewFrameSlot(int width, int height, std::uint64_t generation)
    : width_(width)
    , height_(height)
    , generation_(generation)
    , stride_(width * 4)
{
}

std::uint8_t *PreviewFrameSlot::buffer()
{
    // Made on first use: a slot fed by lent memory never needs one.
    if (buffer_.empty())
        buffer_.assign(std::size_t(width_) * std::size_t(height_) * 4, 0);
    pixels_ = buffer_.data();
    // Resets the stride in case an earlier lend set a different one.
    stride_ = width_ * 4;
    return buffer_.data();
}

void PreviewFrameSlot::lend(const std::uint8_t *pixels, int stride)
{
    pixels_ = pixels;
    stride_ = stride;
}

bool PreviewFrameSlot::retire(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    if (!released_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !held_; }))
        return false;
    retired_ = true;
    pixels_ = nullptr;
    lock.unlock();
    released_.notify_all();
    return true;
}

std::uint32_t PreviewFrameSlot::acquireSync(std::uint64_t key, int timeoutMs)
{
    std::unique_lock lock(mutex_);
    if (retired_)
        return kWaitTimeout;
    // retired_ is checked again because retire can run during the wait and wake this waiter.
    const auto available = [&] { return !held_ && key_ == key && !retired_; };
    // A timeout of zero or less checks once and never waits.
    if (timeoutMs <= 0) {
        if (!available())
            return kWaitTimeout;
    } else if (!released_.wait_for(lock, std::chrono::milliseconds(timeoutMs), available)) {
        return kWaitTimeout;
    }
    held_ = true;
    return kOk;
}

std::uint32_t PreviewFrameSlot::releaseSync(std::uint64_t key)
{
    {
        std::lock_guard lock(mutex_);
        if (!held_)
            return kInvalidCall;
        held_ = false;
        key_ = key;
    }
    // Notified after unlocking, so woken waiters can take the mutex at once.
    released_.notify_all();
    return kOk;
}
