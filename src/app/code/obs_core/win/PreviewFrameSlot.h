#pragma once

// The one frame slot through which the engine's picture reaches the Qt side:
// a BGRA buffer (top row first, rows of width x 4 bytes) guarded by a two-key
// lock. Key 0 means the slot is free for the engine, key 1 that a frame waits
// for the Qt side. A side acquires the slot with the key it waits for and
// releases it with the key of the other side. Both sides hold the slot by
// shared pointer, so replacing it never frees a buffer the other side reads.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class PreviewFrameSlot
{
public:
    // Lock results, as the codes of the platform's keyed mutex they stand for.
    static constexpr std::uint32_t kOk = 0;
    static constexpr std::uint32_t kWaitTimeout = 0x102;
    static constexpr std::uint32_t kInvalidCall = 0x887A0001;

    // A new slot of the size, released with key 0, with a generation number
    // no other slot of this process had.
    static std::shared_ptr<PreviewFrameSlot> create(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }
    std::uint64_t generation() const { return generation_; }

    // Only while holding the lock.
    std::uint8_t *pixels() { return pixels_.data(); }
    const std::uint8_t *pixels() const { return pixels_.data(); }

    // kOk once the slot was released with `key` and nobody holds it;
    // kWaitTimeout when that did not happen within timeoutMs (0: no wait).
    std::uint32_t acquireSync(std::uint64_t key, int timeoutMs);
    // kOk, or kInvalidCall when the caller does not hold the slot.
    std::uint32_t releaseSync(std::uint64_t key);

private:
    PreviewFrameSlot(int width, int height, std::uint64_t generation);

    const int width_;
    const int height_;
    const std::uint64_t generation_;
    std::vector<std::uint8_t> pixels_;

    std::mutex mutex_;
    std::condition_variable released_;
    std::uint64_t key_ = 0;
    bool held_ = false;
};
