#pragma once

// The one frame slot through which the engine's picture reaches the Qt side:
// a BGRA picture (top row first) guarded by a two-key lock. Key 0 means the
// slot is free for the engine, key 1 that a frame waits for the Qt side. A
// side acquires the slot with the key it waits for and releases it with the
// key of the other side. Both sides hold the slot by shared pointer, so
// replacing it never frees a buffer of its own that the other side reads.
//
// The picture is the slot's own buffer, or memory the engine lends it (its
// mapped staging surface, handed over instead of copied): the lender keeps
// that memory until it lends other memory while holding the slot, or until
// it has retired the slot.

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
    std::uint64_t generation() const { return generation_; }

    // Only while holding the lock. The picture and the bytes from one of its
    // rows to the next (width x 4 for the slot's own buffer).
    const std::uint8_t *pixels() const { return pixels_; }
    int stride() const { return stride_; }
    // The slot's own buffer, made the picture.
    std::uint8_t *buffer();
    // Lent memory made the picture: rows of stride bytes, stride at least
    // width x 4.
    void lend(const std::uint8_t *pixels, int stride);

    // Waits up to timeoutMs until nobody holds the slot, then takes it from
    // both sides for good: no acquire succeeds any more and the picture is
    // gone, so that lent memory can be given back. False when the slot was
    // still held at the deadline (the lent memory is still read).
    bool retire(int timeoutMs);

    // kOk once the slot was released with `key` and nobody holds it;
    // kWaitTimeout when that did not happen within timeoutMs (0: no wait) or
    // the slot was retired.
    std::uint32_t acquireSync(std::uint64_t key, int timeoutMs);
    // kOk, or kInvalidCall when the caller does not hold the slot.
    std::uint32_t releaseSync(std::uint64_t key);

private:
    PreviewFrameSlot(int width, int height, std::uint64_t generation);

    const int width_;
    const int height_;
    const std::uint64_t generation_;
    std::vector<std::uint8_t> buffer_;
    const std::uint8_t *pixels_ = nullptr;
    int stride_;

    std::mutex mutex_;
    std::condition_variable released_;
    std::uint64_t key_ = 0;
    bool held_ = false;
    bool retired_ = false;
};
