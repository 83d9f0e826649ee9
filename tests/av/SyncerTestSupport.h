#pragma once

// A synchroniser under test: its steady clock is the test's, its events and
// progress reports are recorded, and its video send thread can be paced.
//
// The video send thread reads the steady clock once after each batch of
// queued frames, with no lock held: the test clock counts those reads, so a
// test can wait until a pushed frame has been written, and can hold the
// thread there while it queues several frames at once.

#include "EncodeTestSupport.h"
#include "VXSyncer.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavro::test::av {

class SyncerClock
{
public:
    VXSyncer::SteadyClock function()
    {
        return [this] { return read(); };
    }
    void advanceMs(std::int64_t ms) { now_.fetch_add(ms * 1'000'000); }
    int videoReads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return videoReads_;
    }
    bool waitVideoReads(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return videoReads_ >= count; });
    }
    // While closed, the video send thread stops at its next clock read.
    void closeGate()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gateClosed_ = true;
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gateClosed_ = false;
        changed_.notify_all();
    }

private:
    static bool onVideoSendThread()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return std::string(name).rfind("[VXSyncer][vide", 0) == 0;
    }
    std::int64_t read()
    {
        if (onVideoSendThread()) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++videoReads_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !gateClosed_; });
        }
        return now_.load();
    }

    std::atomic<std::int64_t> now_{1'000'000'000'000};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int videoReads_ = 0;
    bool gateClosed_ = false;
};

struct SyncerEvent
{
    std::string url;
    int event = 0;
    PusherErrInfo_T info;
};

class SyncerHarness
{
public:
    SyncerHarness(bool videoCompensate, int audioCompFlags)
        : SyncerHarness(std::make_shared<VXSyncer>(videoCompensate, audioCompFlags, std::string()))
    {
    }
    explicit SyncerHarness(std::shared_ptr<VXSyncer> made)
    {
        syncer = std::move(made);
        syncer->setSteadyClock(clock.function());
        syncer->setEventCallback([this](std::string url, PusherEvent_E event, const PusherErrInfo_T &info) {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back({std::move(url), event, info});
            changed_.notify_all();
        });
        syncer->setDurationCallback([this](std::string url, std::uint64_t ms) {
            std::lock_guard<std::mutex> lock(mutex_);
            durations_[url].push_back(ms);
        });
    }

    void video(std::int64_t ptsMs, int seed = 0, int width = 160, int height = 120)
    {
        syncer->pushVideoFrame(1, videoFrame(width, height, seed, ptsMs, {1, 1000}));
    }
    // Pushes a frame that the intake queues and waits until it was written.
    void videoWritten(std::int64_t ptsMs, int seed = 0, int width = 160, int height = 120)
    {
        const int reads = clock.videoReads();
        video(ptsMs, seed, width, height);
        clock.waitVideoReads(reads + 1);
    }
    void audio(std::int64_t ptsMs, int samples = 1024) { syncer->pushAudioFrame(captureAudioFrame(samples, ptsMs)); }

    std::vector<SyncerEvent> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    bool waitEvent(int event, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const SyncerEvent &e : events_)
                if (e.event == event)
                    return true;
            return false;
        });
    }
    std::vector<std::uint64_t> durations(const std::string &url) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = durations_.find(url);
        return it == durations_.end() ? std::vector<std::uint64_t>() : it->second;
    }
    // The number after the text in the first log line that contains it.
    std::int64_t loggedValue(const std::string &text) const
    {
        for (const std::string &line : tap.avLog().matching(text)) {
            const std::size_t at = line.find(text);
            return std::stoll(line.substr(at + text.size()));
        }
        return -999999;
    }

    AvLogTap tap;
    SyncerClock clock;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<SyncerEvent> events_;
    std::map<std::string, std::vector<std::uint64_t>> durations_;

public:
    // Last, so that it goes first: its threads use everything above.
    std::shared_ptr<VXSyncer> syncer;
};

} // namespace tavro::test::av
