#pragma once

// The interrupt and time-out base of every framework class that owns FFmpeg
// format contexts. A caller opens a time-out window around a blocking FFmpeg
// call; another thread may ask FFmpeg to give up at once. The interrupt
// callback that the derived class registers evaluates both.

#include <atomic>
#include <cstdint>
#include <mutex>

class VXIOInterrupt
{
public:
    VXIOInterrupt() = default;
    virtual ~VXIOInterrupt();

    VXIOInterrupt(const VXIOInterrupt &) = delete;
    VXIOInterrupt &operator=(const VXIOInterrupt &) = delete;
    VXIOInterrupt(VXIOInterrupt &&) = delete;
    VXIOInterrupt &operator=(VXIOInterrupt &&) = delete;

    // Opens the window at startUs (FFmpeg's wall clock, av_gettime) and
    // withdraws a pending interrupt request.
    virtual void startTimeout(std::int64_t startUs);
    virtual void stopTimeout();
    virtual std::int64_t timeoutStart();
    virtual void setTimeout(std::int64_t timeoutUs);
    virtual std::int64_t timeout();

    // 1 to make FFmpeg give up, 0 to let it go on.
    int checkInterrupt();
    void requestInterrupt();
    bool timedOut() const;

private:
    std::int64_t startTimeUs_ = 0;
    std::int64_t timeoutUs_ = 0;
    std::atomic<bool> armed_{false};
    std::atomic<bool> timedOut_{false};
    std::atomic<bool> interruptRequested_{false};
    std::mutex checkMutex_;
};
