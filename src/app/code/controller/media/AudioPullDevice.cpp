/*
 * Feeds an audio sink from a byte ring the mixer fills. ByteRingBuffer keeps one byte unused so
 * that equal read and write positions always mean empty; copies, reset and resize hold its mutex,
 * while available and freeSpace read the positions without it. AudioPullDevice::readData pulls
 * from the ring, plays silence until the watermark is buffered, pads short reads, and fires the
 * frame-consumed callback once per frame of bytes asked for, which paces the mixer.
 */
#include "AudioPullDevice.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

ByteRingBuffer::ByteRingBuffer(std::size_t capacity) : storage_(capacity), capacity_(capacity) {}

std::size_t ByteRingBuffer::usedFor(std::size_t readAt, std::size_t writeAt) const
{
    // Handles wrap-around, e.g. capacity 8, read at 6, write at 2 gives 2 + 8 - 6 = 4 bytes used.
    return writeAt >= readAt ? writeAt - readAt : writeAt + capacity_.load() - readAt;
}

std::size_t ByteRingBuffer::write(const void *source, std::size_t length)
{
    if (!source || length == 0)
        return 0;
    std::lock_guard lock(mutex_);
    const std::size_t capacity = capacity_.load();
    const std::size_t writeAt = writePos_.load();
    // One byte is always left free, e.g. capacity 8 with 4 used leaves room for 3, so a 4-byte
    // write is refused.
    if (capacity == 0 || capacity - 1 - usedFor(readPos_.load(), writeAt) < length)
        return 0;
    const auto *bytes = static_cast<const std::uint8_t *>(source);
    // The copy is split at the storage's end, the rest going to its start.
    const std::size_t first = std::min(length, capacity - writeAt);
    std::memcpy(storage_.data() + writeAt, bytes, first);
    if (first < length)
        std::memcpy(storage_.data(), bytes + first, length - first);
    writePos_.store((writeAt + length) % capacity);
    return length;
}

std::size_t ByteRingBuffer::read(void *destination, std::size_t maximum)
{
    if (!destination || maximum == 0)
        return 0;
    std::lock_guard lock(mutex_);
    const std::size_t capacity = capacity_.load();
    const std::size_t readAt = readPos_.load();
    // Never more than is buffered; an empty ring returns 0 without touching the destination.
    const std::size_t count = std::min(maximum, usedFor(readAt, writePos_.load()));
    if (count == 0)
        return 0;
    auto *bytes = static_cast<std::uint8_t *>(destination);
    const std::size_t first = std::min(count, capacity - readAt);
    std::memcpy(bytes, storage_.data() + readAt, first);
    if (first < count)
        std::memcpy(bytes + first, storage_.data(), count - first);
    readPos_.store((readAt + count) % capacity);
    return count;
}

std::size_t ByteRingBuffer::available() const
{
    return usedFor(readPos_.load(), writePos_.load());
}

std::size_t ByteRingBuffer::freeSpace() const
{
    const std::size_t capacity = capacity_.load();
    // The same one-byte reserve as write; a zero capacity has no room at all.
    return capacity == 0 ? 0 : capacity - 1 - available();
}

std::size_t ByteRingBuffer::capacity() const
{
    return capacity_.load();
}

void ByteRingBuffer::reset()
{
    std::lock_guard lock(mutex_);
    readPos_.store(0);
    writePos_.store(0);
}

void ByteRingBuffer::resize(std::size_t newCapacity)
{
    std::lock_guard lock(mutex_);
    readPos_.store(0);
    writePos_.store(0);
    if (newCapacity != capacity_.load()) {
        // The new storage is zeroed; when the capacity stays the same the old bytes remain but are
        // unreachable, as both positions are back at 0.
        storage_.assign(newCapacity, 0);
        capacity_.store(newCapacity);
    }
}

AudioPullDevice::AudioPullDevice(ByteRingBuffer *buffer, QObject *parent) : QIODevice(parent), buffer_(buffer) {}

bool AudioPullDevice::isSequential() const
{
    return true;
}

bool AudioPullDevice::open(OpenMode mode)
{
    // Only ReadOnly as a whole; any added flag makes it fail too.
    if (mode != QIODevice::ReadOnly) {
        qWarning() << "AudioPullDevice only supports ReadOnly mode";
        return false;
    }
    if (!buffer_) {
        qWarning() << "AudioPullDevice: buffer is null";
        return false;
    }
    return QIODevice::open(mode);
}

void AudioPullDevice::close()
{
    QIODevice::close();
}

qint64 AudioPullDevice::bytesAvailable() const
{
    if (!buffer_)
        return 0;
    // A starved sink that keeps asking would otherwise be told of bytes the
    // next empty read cannot deliver.
    if (emptyReads_.load() >= 3)
        return QIODevice::bytesAvailable();
    return static_cast<qint64>(buffer_->available()) + QIODevice::bytesAvailable();
}

qint64 AudioPullDevice::readData(char *data, qint64 maxSize)
{
    if (!buffer_ || !data || maxSize < 1)
        return 0;
    const auto wanted = static_cast<std::size_t>(maxSize);
    std::shared_ptr<const FrameConsumedCallback> callback;
    {
        std::lock_guard lock(callbackMutex_);
        // A private reference keeps the callback alive even if setFrameConsumedCallback replaces
        // it during this read.
        callback = frameConsumed_;
    }
    const std::uint64_t frameBytes = frameBytes_.load();
    const bool counting = callback && *callback && frameBytes != 0;
    const std::uint64_t watermark = watermark_.load();

    if (buffering_.load() && watermark != 0) {
        if (buffer_->available() < watermark) {
            // During buffering the sink gets a full read of silence, so it keeps running while the
            // ring fills; at most one callback fires per such read.
            std::memset(data, 0, wanted);
            // While buffering, the clock runs on free space: the mixer is
            // asked for another frame only when it has room to land.
            if (counting && buffer_->freeSpace() >= frameBytes)
                (*callback)();
            return maxSize;
        }
        buffering_.store(false);
        qWarning() << "[AudioPullDevice] Watermark reached, buffered:" << buffer_->available()
                   << "bytes, start playing";
    }

    const std::size_t got = buffer_->read(data, wanted);
    if (got == 0) {
        const std::uint64_t count = emptyReads_.fetch_add(1) + 1;
        // The sink asked for these frames and got nothing: ask the mixer for
        // them all the same, so that it catches up.
        const std::uint64_t owed = counting ? (wanted + frameBytes - 1) / frameBytes : 0;
        for (std::uint64_t i = 0; i < owed; ++i)
            (*callback)();
        if (count <= 3)
            qWarning() << "[AudioPullDevice] Empty read #" << count << "| catch-up:" << owed << "frames"
                       << "| maxSize:" << maxSize << "| available:" << buffer_->available()
                       << "| watermark:" << watermark;
        // Zero tells the sink that nothing is there; the empty-read count grows until a read
        // succeeds.
        return 0;
    }
    emptyReads_.store(0);
    if (got < wanted)
        std::memset(data + got, 0, wanted - got);

    if (counting) {
        // Counts all bytes asked for, including the padded silence; e.g. 1000 carried over plus
        // 4096 with 1920-byte frames fires 2 callbacks and carries 1256.
        std::uint64_t consumed = consumedBytes_.load() + wanted;
        while (consumed >= frameBytes) {
            consumed -= frameBytes;
            (*callback)();
        }
        consumedBytes_.store(consumed);
    }
    // The full size is reported because the shortfall was filled with silence.
    return maxSize;
}

qint64 AudioPullDevice::writeData(const char *, qint64)
{
    // The device is read-only, so writes are refused.
    return 0;
}

void AudioPullDevice::setWatermark(std::uint64_t bytes)
{
    watermark_.store(bytes);
    // Setting a watermark always re-enters buffering, so playback restarts with silence until that
    // much is buffered.
    buffering_.store(true);
    qInfo() << "[AudioPullDevice] Watermark set to" << bytes << "bytes, entering buffering state";
}

void AudioPullDevice::setFrameConsumedCallback(FrameConsumedCallback callback)
{
    auto shared = std::make_shared<const FrameConsumedCallback>(std::move(callback));
    std::lock_guard lock(callbackMutex_);
    frameConsumed_ = std::move(shared);
}

void AudioPullDevice::setFrameBytes(std::uint64_t bytes)
{
    frameBytes_.store(bytes);
    // A new frame size starts counting afresh, so no partial frame from the old size fires a
    // callback.
    consumedBytes_.store(0);
}

bool AudioPullDevice::isBuffering() const
{
    return buffering_.load();
}

void AudioPullDevice::resetEmptyReads()
{
    emptyReads_.store(0);
}
