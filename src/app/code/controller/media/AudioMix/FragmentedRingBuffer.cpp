/*
 * A byte ring with three positions under one mutex: writePos_ where writes land, fragPos_ where
 * the next fixed-size fragment is handed out, and discardPos_ where consumed bytes are released.
 * usedBytes_ counts the bytes from discard to write, fragBytes_ those written but not yet handed
 * out, and handedOutBytes_ those handed out but not yet discarded. A writer either copies with
 * write, or fills writePlace's contiguous span and then calls commitWrite. A reader takes frames
 * with getNextFragmentedPtr and gives them back with discard.
 */
#include "FragmentedRingBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Every failing write, read or discard returns this all-ones value instead of a count.
constexpr std::uint32_t kFailed = std::numeric_limits<std::uint32_t>::max();

} // namespace

FragmentedRingBuffer::FragmentedRingBuffer(std::uint32_t frameSize, std::uint32_t frameCount)
{
    // A zero size or count leaves no storage, so every later operation fails or returns nothing.
    if (frameSize == 0 || frameCount == 0)
        return;
    const std::uint64_t capacity = std::uint64_t(frameSize) * frameCount;
    // The ring's size must fit in 32 bits; for example, 4096-byte frames times 1048576 frames is
    // 2^32 and is refused.
    if (capacity > std::numeric_limits<std::uint32_t>::max())
        return;
    // One spare frame past the end, never addressed.
    buffer_ = static_cast<std::uint8_t *>(std::malloc(std::size_t(frameSize) * (std::size_t(frameCount) + 1)));
    if (!buffer_)
        return;
    ownsBuffer_ = true;
    capacity_ = static_cast<std::uint32_t>(capacity);
    frameSize_ = frameSize;
    spare_ = frameSize;
}

FragmentedRingBuffer::FragmentedRingBuffer(std::uint32_t capacity)
{
    if (capacity == 0)
        return;
    // This form has no spare and a frame size of 0, so fragment and discard-peek calls return null
    // until setFrameSize.
    buffer_ = static_cast<std::uint8_t *>(std::malloc(capacity));
    if (!buffer_)
        return;
    ownsBuffer_ = true;
    capacity_ = capacity;
}

FragmentedRingBuffer::~FragmentedRingBuffer()
{
    std::lock_guard<std::mutex> lock(mutex_);
    freeStorageLocked();
}

void FragmentedRingBuffer::freeStorageLocked()
{
    // Storage adopted through setBuffer is never freed here, only forgotten.
    if (ownsBuffer_)
        std::free(buffer_);
    buffer_ = nullptr;
    ownsBuffer_ = false;
    capacity_ = 0;
    spare_ = 0;
    resetLocked();
}

void FragmentedRingBuffer::resetLocked()
{
    writePos_ = 0;
    discardPos_ = 0;
    fragPos_ = 0;
    usedBytes_ = 0;
    fragBytes_ = 0;
    handedOutBytes_ = 0;
}

std::uint32_t FragmentedRingBuffer::write(const std::uint8_t *src, std::uint32_t len)
{
    if (!src)
        return kFailed;
    if (len == 0)
        return 0;
    WriteCallback callback;
    int id = 0;
    std::uint32_t used = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The sum is taken in 64 bits so that a full count plus a large len cannot wrap around and
        // pass the check.
        if (!buffer_ || std::uint64_t(usedBytes_) + len > capacity_)
            return kFailed;
        // Example: capacity 100, writePos 90, len 20: ten bytes go to the end, ten to the start,
        // and writePos becomes 10.
        const std::uint32_t first = std::min(len, capacity_ - writePos_);
        std::memcpy(buffer_ + writePos_, src, first);
        if (first < len)
            std::memcpy(buffer_, src + first, len - first);
        advanceWriteLocked(len, callback, id, used);
    }
    // Values are copied under the lock and the callback runs outside it, so the callback may call
    // back into this buffer without deadlocking.
    notifyWritten(callback, id, used);
    return len;
}

std::uint8_t *FragmentedRingBuffer::writePlace(std::uint32_t maxLen)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!buffer_ || maxLen == 0 || std::uint64_t(usedBytes_) + maxLen > capacity_
        || std::uint64_t(writePos_) + maxLen > std::uint64_t(capacity_) + spare_)
        return nullptr;
    return buffer_ + writePos_;
}

void FragmentedRingBuffer::commitWrite(std::uint32_t len)
{
    if (len == 0)
        return;
    WriteCallback callback;
    int id = 0;
    std::uint32_t used = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The room writePlace found is still there: only the writer fills
        // it, and discards only add to it.
        if (writePos_ + len > capacity_)
            std::memmove(buffer_, buffer_ + capacity_, writePos_ + len - capacity_);
        advanceWriteLocked(len, callback, id, used);
    }
    notifyWritten(callback, id, used);
}

void FragmentedRingBuffer::advanceWriteLocked(std::uint32_t len, WriteCallback &callback, int &id,
                                              std::uint32_t &used)
{
    usedBytes_ += len;
    // The minimum keeps fragBytes_ no larger than usedBytes_.
    fragBytes_ = std::min(fragBytes_ + len, usedBytes_);
    writePos_ = static_cast<std::uint32_t>((std::uint64_t(writePos_) + len) % capacity_);
    callback = writeCallback_;
    id = notifyId_;
    used = usedBytes_;
}

void FragmentedRingBuffer::notifyWritten(const WriteCallback &callback, int id, std::uint32_t used)
{
    if (callback)
        callback(id, used);
}

std::uint8_t *FragmentedRingBuffer::getNextFragmentedPtr(bool *pastEnd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (frameSize_ == 0 || !buffer_ || fragBytes_ < frameSize_)
        return nullptr;
    // A fragment that would straddle the end is not handed out; pastEnd tells the caller, and the
    // counts stay unchanged. Example: capacity 100, frameSize 30, fragPos 90.
    if (std::uint64_t(fragPos_) + frameSize_ > capacity_) {
        if (pastEnd)
            *pastEnd = true;
        return nullptr;
    }
    fragBytes_ -= frameSize_;
    handedOutBytes_ += frameSize_;
    std::uint8_t *fragment = buffer_ + fragPos_;
    fragPos_ = static_cast<std::uint32_t>((std::uint64_t(fragPos_) + frameSize_) % capacity_);
    return fragment;
}

std::uint8_t *FragmentedRingBuffer::peekDiscardPtr(std::uint32_t len)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Checks the bytes held, not the bytes handed out, so it can peek at data that was never
    // fragmented.
    if (frameSize_ == 0 || !buffer_ || usedBytes_ < len)
        return nullptr;
    return buffer_ + discardPos_;
}

void FragmentedRingBuffer::advanceDiscardLocked(std::uint32_t len)
{
    usedBytes_ -= len;
    // Clamped at zero because skip can release bytes that were never handed out.
    handedOutBytes_ = handedOutBytes_ > len ? handedOutBytes_ - len : 0;
    fragBytes_ = std::min(fragBytes_, usedBytes_);
    discardPos_ = static_cast<std::uint32_t>((std::uint64_t(discardPos_) + len) % capacity_);
}

std::uint32_t FragmentedRingBuffer::discard(std::uint32_t len)
{
    if (len == 0)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // Only bytes already handed out as fragments may be discarded; asking for more fails without
    // changing anything.
    if (len > handedOutBytes_)
        return kFailed;
    const std::uint32_t m = std::min({len, capacity_, usedBytes_});
    advanceDiscardLocked(m);
    return m;
}

void FragmentedRingBuffer::skip(std::uint32_t len)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike discard, this ignores what was handed out; a len larger than the bytes held is
    // silently ignored.
    if (len == 0 || capacity_ == 0 || usedBytes_ < len)
        return;
    advanceDiscardLocked(len);
}

std::uint32_t FragmentedRingBuffer::read(std::uint8_t *dst, std::uint32_t len)
{
    if (!dst)
        return kFailed;
    if (len == 0)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies from the discard position without moving it, so the same bytes can be read again.
    const std::uint32_t m = std::min({len, capacity_, usedBytes_});
    if (m == 0)
        return 0;
    const std::uint32_t first = std::min(m, capacity_ - discardPos_);
    std::memcpy(dst, buffer_ + discardPos_, first);
    if (first < m)
        std::memcpy(dst + first, buffer_, m - first);
    return m;
}

void FragmentedRingBuffer::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops the contents but keeps the storage, the frame size and the callback.
    resetLocked();
}

int FragmentedRingBuffer::setBuffer(std::uint8_t *storage, std::uint32_t capacity)
{
    if (!storage || capacity == 0)
        return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    // Any owned storage is freed first; the adopted storage is not owned, so release will not free
    // it, and the frame size stays as it was.
    freeStorageLocked();
    buffer_ = storage;
    capacity_ = capacity;
    return 0;
}

void FragmentedRingBuffer::release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    freeStorageLocked();
    // Also drops the callback, so later writes notify no one.
    writeCallback_ = nullptr;
}

void FragmentedRingBuffer::setWriteCallback(int notifyId, WriteCallback callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    notifyId_ = notifyId;
    writeCallback_ = std::move(callback);
}

void FragmentedRingBuffer::setFrameSize(std::uint32_t frameSize)
{
    std::lock_guard<std::mutex> lock(mutex_);
    frameSize_ = frameSize;
}

std::uint32_t FragmentedRingBuffer::getFrameSize() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frameSize_;
}

std::uint32_t FragmentedRingBuffer::getUsedSize() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return usedBytes_;
}

std::uint32_t FragmentedRingBuffer::getFragmentedSize() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fragBytes_;
}

std::uint32_t FragmentedRingBuffer::getCapacity() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return capacity_;
}
