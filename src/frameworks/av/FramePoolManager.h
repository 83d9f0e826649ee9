#pragma once

// The process-wide pool of writable YUV420P video frames. Every producer
// index (a camera's index; the canvas capture uses 9999) has a pool of
// sixteen large preallocated buffers; a lent frame borrows one and gives it
// back when its last reference goes. Pools idle for 10 s are discarded.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AVFrame;

class FramePool : public std::enable_shared_from_this<FramePool>
{
public:
    FramePool(int width, int height, int format, int capacity);
    ~FramePool();

    FramePool(const FramePool &) = delete;
    FramePool &operator=(const FramePool &) = delete;

    // A frame of the requested size over one free buffer, or null when every
    // buffer is lent out. The size must fit the buffers.
    AVFrame *lend(int width, int height);
    // Back to full capacity; buffers still lent out are freed on return.
    void refill();
    std::chrono::steady_clock::time_point lastUse() const;

private:
    struct Ticket;
    static void releaseBuffer(void *opaque, std::uint8_t *data);
    AVFrame *newTemplate() const;
    static void freeTemplate(AVFrame *frame);

    const int width_;
    const int height_;
    const int capacity_;
    const int format_;
    const int bufferSize_;
    std::deque<AVFrame *> freeBuffers_;
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point lastUse_;
    std::int64_t generation_ = 1;
};

class FramePoolManager
{
public:
    static constexpr int kBufferWidth = 3840;
    static constexpr int kBufferHeight = 3840;
    static constexpr int kCapacity = 16;
    static constexpr std::chrono::seconds kIdleLimit{10};
    static constexpr std::chrono::seconds kCleanupInterval{10};

    static FramePoolManager *getInstance();

    // A frame lent by the pool of the index (created when missing), or null
    // for index 0, a size of 0 or less, a size larger than the buffers, or an
    // exhausted pool. The caller owns it and frees it on any thread.
    AVFrame *getFrame(unsigned index, int width, int height);
    // Frees the frame; the index only decides what is logged. An invalid
    // index or frame is logged and left with the caller.
    void returnFrame(unsigned index, AVFrame *frame);
    // Refills the pool of the index and abandons the buffers still lent out.
    void topUpPool(unsigned index);
    void setLogger(const std::function<void(const std::string &)> &logger);

    // Removes every pool whose last lend lies kIdleLimit or more before now.
    // The cleanup thread runs it every kCleanupInterval.
    void discardIdlePools(std::chrono::steady_clock::time_point now);

private:
    FramePoolManager();
    ~FramePoolManager() = delete;
    void log(const std::string &message);
    void cleanupLoop();

    std::map<unsigned, std::shared_ptr<FramePool>> indexFramePoolMap_;
    std::mutex mapMutex_;
    std::thread cleanupThread_;
    std::mutex loggerMutex_;
    std::function<void(const std::string &)> logger_;
};
