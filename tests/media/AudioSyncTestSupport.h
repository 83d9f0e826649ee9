/*
 * Helpers for the synchroniser tests: `constantFrame` builds stereo float frames at 48 kHz stamped
 * in milliseconds, `waitUntil` polls a condition that other threads bring about, and
 * `OutputCollector` records what the output callback receives. Each callback copies the frame's
 * fields into an `OutputFrame`, appends it under the collector's mutex and notifies the condition
 * variable that `waitForFrames` waits on.
 */
#pragma once

// Frames, an output collector and waits for the synchroniser's tests.

#include "AudioMixTestSupport.h"
#include "app/code/controller/media/AudioMix/StreamMultipleAudioSyncHandler.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro::test::audio {

constexpr int kStepMs = 20;
// The bytes of one default step: 20 ms at 48000 Hz is 960 samples, times 2 channels times 4 bytes
// per float gives 7680.
constexpr int kStepBytes = 7680;

// A frame of `ms` milliseconds holding `value` on every sample, stamped in
// milliseconds.
inline FrameHandle constantFrame(std::int64_t pts, double value, int ms = kStepMs,
                                 AVSampleFormat format = AV_SAMPLE_FMT_FLT, int rate = 48000,
                                 std::uint64_t mask = AV_CH_LAYOUT_STEREO)
{
    // `rate * ms / 1000` gives the sample count, for example 48000 * 20 / 1000 = 960.
    FrameHandle frame = makeFrame(format, rate, mask, rate * ms / 1000, [value](std::int64_t, int) { return value; },
                                  0, pts);
    // With a millisecond time base, a pts of 1000 means one second.
    frame->time_base = AVRational{1, 1000};
    return frame;
}

// Waits for a condition that other threads bring about; false when the
// deadline passed first.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // The condition is checked before the deadline, so a condition that already holds returns
        // true even after a zero timeout.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What the output callback saw of one frame.
struct OutputFrame
{
    std::int64_t pts = 0;
    AVRational timeBase{0, 1};
    std::uintptr_t opaque = 0;
    int samples = 0;
    int format = -1;
    // The first sample of the left channel, in full-scale units.
    double first = 0.0;
    double peak = 0.0;
};

class OutputCollector
{
public:
    int operator()(AVFrame *frame)
    {
        OutputFrame seen;
        seen.pts = frame->pts;
        seen.timeBase = frame->time_base;
        seen.opaque = reinterpret_cast<std::uintptr_t>(frame->opaque);
        seen.samples = frame->nb_samples;
        seen.format = frame->format;
        // A frame with no samples records 0.0 instead of reading sample 0.
        seen.first = frame->nb_samples > 0 ? sampleAt(frame, 0, 0) : 0.0;
        seen.peak = peak(frame);
        // Only the append needs the lock; the fields come from the caller's frame.
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(seen);
        changed_.notify_all();
        return 0;
    }

    std::function<int(AVFrame *)> callback()
    {
        // The lambda captures `this`, so the collector must outlive whatever holds the callback.
        return [this](AVFrame *frame) { return (*this)(frame); };
    }

    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also covers frames that arrived before the wait began; the result is false
        // if the timeout passes with fewer than `count` frames.
        return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
    }

    std::vector<OutputFrame> frames() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.clear();
    }

    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<OutputFrame> frames_;
};

} // namespace tavro::test::audio
