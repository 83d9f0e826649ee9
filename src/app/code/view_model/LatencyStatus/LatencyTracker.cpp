#include "LatencyTracker.h"

#include <algorithm>

LatencyTracker &LatencyTracker::getInstance()
{
    static LatencyTracker tracker;
    return tracker;
}

void LatencyTracker::mark(int stage, std::int64_t key)
{
    // Unsigned, so a negative stage is out of range too.
    if (!enabled_.load(std::memory_order_relaxed) || static_cast<unsigned>(stage) >= kStageCount || key <= 0)
        return;
    Stage &record = stages_[static_cast<std::size_t>(stage)];
    std::lock_guard lock(record.mutex);
    ++record.count;
    record.lastKey = key;
}

void LatencyTracker::recordAudioSink(std::int64_t ptsMs, double bufferedMs)
{
    std::lock_guard lock(audioSinkMutex_);
    ++audioSink_.count;
    audioSink_.lastPts = ptsMs;
    audioSink_.lastBufferedMs = bufferedMs;
    audioSink_.maxBufferedMs = std::max(audioSink_.maxBufferedMs, bufferedMs);
    audioSink_.sumBufferedMs += bufferedMs;
}

LatencyTracker::AudioSinkStats LatencyTracker::audioSinkStats() const
{
    std::lock_guard lock(audioSinkMutex_);
    return audioSink_;
}

void LatencyTracker::setEnabled(bool enabled)
{
    enabled_.store(enabled, std::memory_order_relaxed);
}

bool LatencyTracker::isEnabled() const
{
    return enabled_.load(std::memory_order_relaxed);
}

std::uint64_t LatencyTracker::markCount(int stage) const
{
    if (static_cast<unsigned>(stage) >= kStageCount)
        return 0;
    const Stage &record = stages_[static_cast<std::size_t>(stage)];
    std::lock_guard lock(record.mutex);
    return record.count;
}

std::int64_t LatencyTracker::lastKey(int stage) const
{
    if (static_cast<unsigned>(stage) >= kStageCount)
        return 0;
    const Stage &record = stages_[static_cast<std::size_t>(stage)];
    std::lock_guard lock(record.mutex);
    return record.lastKey;
}
