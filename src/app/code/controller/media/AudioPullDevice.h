#pragma once

#include <QIODevice>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A byte ring between the mixer's output thread (the writer) and the audio
// sink's pull thread (the reader). Writes are all or nothing, reads take what
// is there; neither ever waits for the other side.
//
// One short lock is held for the copies of read and write and for reset and
// resize: the monitor output resets or reallocates the ring from its control
// paths while the mixer may be writing, and the storage must not change under
// a copy. The other side holds it for two memcpy calls at most.
class ByteRingBuffer
{
public:
    explicit ByteRingBuffer(std::size_t capacity);

    ByteRingBuffer(const ByteRingBuffer &) = delete;
    ByteRingBuffer &operator=(const ByteRingBuffer &) = delete;

    // 0 for a null source, zero length or too little room; otherwise length.
    std::size_t write(const void *source, std::size_t length);
    // What was copied: at most maximum, at most what is buffered.
    std::size_t read(void *destination, std::size_t maximum);
    std::size_t available() const;
    std::size_t freeSpace() const;
    // One more than the most the ring holds.
    std::size_t capacity() const;
    // Drops the contents.
    void reset();
    // Drops the contents; reallocates when the capacity changes.
    void resize(std::size_t newCapacity);

private:
    std::size_t usedFor(std::size_t readAt, std::size_t writeAt) const;

    mutable std::mutex mutex_;
    std::vector<std::uint8_t> storage_;
    std::atomic<std::size_t> capacity_;
    std::atomic<std::size_t> readPos_{0};
    std::atomic<std::size_t> writePos_{0};
};

// What the audio sink pulls from in pull mode. It hands out silence until a
// start threshold of audio is buffered, pads short reads with silence, and
// calls frameConsumed once for every frame's worth of bytes the sink took (or
// asked for and did not get): the clock the mixer paces itself by.
class AudioPullDevice : public QIODevice
{
    Q_OBJECT

public:
    using FrameConsumedCallback = std::function<void()>;

    AudioPullDevice(ByteRingBuffer *buffer, QObject *parent = nullptr);

    bool isSequential() const override;
    // Only the plain read-only mode.
    bool open(OpenMode mode) override;
    void close() override;
    qint64 bytesAvailable() const override;

    void setWatermark(std::uint64_t bytes);
    void setFrameConsumedCallback(FrameConsumedCallback callback);
    // Also drops the bytes counted towards the next callback.
    void setFrameBytes(std::uint64_t bytes);
    bool isBuffering() const;
    void resetEmptyReads();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    ByteRingBuffer *buffer_;
    std::atomic<std::uint64_t> emptyReads_{0};
    // The owner replaces the callback from the mixer's thread while the sink
    // may be reading: each read works on its own reference.
    mutable std::mutex callbackMutex_;
    std::shared_ptr<const FrameConsumedCallback> frameConsumed_;
    std::atomic<std::uint64_t> frameBytes_{0};
    std::atomic<std::uint64_t> consumedBytes_{0};
    std::atomic<std::uint64_t> watermark_{0};
    // Read by the mixer's threads while the sink's thread changes it.
    std::atomic<bool> buffering_{true};
};
