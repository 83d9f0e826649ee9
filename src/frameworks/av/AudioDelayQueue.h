#pragma once

// Delays decoded audio frames by a number of milliseconds: frames are held
// until the newest one starts at least the delay after the oldest, which then
// comes out with its pts moved later by the delay. Frames that would come out
// before the last one given out are dropped, so the output stays monotonic.
// All comparisons run on a 1/48000 s clock.

#include <cstdint>
#include <deque>
#include <mutex>

struct AVFrame;

class AudioDelayQueue
{
public:
    explicit AudioDelayQueue(int delayMs);
    ~AudioDelayQueue();

    AudioDelayQueue(const AudioDelayQueue &) = delete;
    AudioDelayQueue &operator=(const AudioDelayQueue &) = delete;

    // Takes the frame; returns the frame to deliver now (the caller's), or
    // null. A null frame or one with pts 0 or less passes straight through.
    AVFrame *process(AVFrame *in);
    // Always true; the queued frames stay as they are.
    bool setAudioDelay(int delayMs);

private:
    static std::int64_t toCommonClock(const AVFrame *frame);
    static void freeFrame(AVFrame *frame);

    int delayMs_ = 0;
    std::int64_t delayPts_ = 0;
    std::mutex mutex_;
    std::deque<AVFrame *> queue_;
    std::int64_t ptsPre_ = 0;
    std::int64_t durationPre_ = 0;
};
