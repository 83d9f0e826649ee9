#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// Time stamps of a camera frame's road through the program, stage by stage.
// A frame is known by its key: its pts in wall-clock milliseconds, the same
// at every stage. Recording is off until setEnabled(true).
//
// This holds what the media engine's frame tap needs: each stage counts its
// marks and keeps the newest key.
class LatencyTracker
{
public:
    static constexpr int kStageCount = 13;

    static LatencyTracker &getInstance();

    // Records that the frame with `key` reached `stage` (0 to 12). Ignored
    // while disabled, for another stage and for a key of 0 or less. Any
    // thread.
    void mark(int stage, std::int64_t key);

    // One sample of the monitor output: the pts of a mixed frame put out and
    // the audio buffered ahead of the speaker then, both in milliseconds. The
    // caller checks isEnabled. Any thread.
    void recordAudioSink(std::int64_t ptsMs, double bufferedMs);

    struct AudioSinkStats
    {
        std::uint64_t count = 0;
        std::int64_t lastPts = 0;
        double lastBufferedMs = 0.0;
        double maxBufferedMs = 0.0;
        double sumBufferedMs = 0.0;
    };
    AudioSinkStats audioSinkStats() const;

    void setEnabled(bool enabled);
    bool isEnabled() const;

    // Marks of the stage so far; 0 for another stage.
    std::uint64_t markCount(int stage) const;
    // The key of the stage's newest mark; 0 before the first.
    std::int64_t lastKey(int stage) const;

private:
    LatencyTracker() = default;

    struct Stage
    {
        mutable std::mutex mutex;
        std::uint64_t count = 0;
        std::int64_t lastKey = 0;
    };

    std::array<Stage, kStageCount> stages_;
    mutable std::mutex audioSinkMutex_;
    AudioSinkStats audioSink_;
    std::atomic<bool> enabled_{false};
};
