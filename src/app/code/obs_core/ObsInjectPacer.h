#pragma once

#include <QList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct AVFrame;

// Frames the pacer has handed to the engine since the process started, all
// cameras together; the canvas preview watches it for stalls.
extern std::atomic<std::int64_t> injectedFrameCount;

// Hands the media engine at most one camera frame per camera and engine
// frame. Each camera's processing thread submits its frames to its channel;
// the engine's graphics tick delivers the oldest waiting frame of every
// channel to the channel's sink. A camera faster than the engine loses its
// older waiting frames (overruns); a tick with nothing waiting is an
// underrun.
//
// Lock order: the pacer lock, then a channel lock, never the reverse.
class ObsInjectPacer
{
public:
    // Called on the graphics thread with the channel lock held. The frame
    // is valid only during the call; the sink must not call the pacer.
    using Sink = std::function<void(AVFrame *)>;

    static constexpr int maxQueueDepth = 2;
    static constexpr int ringSize = 4;

    struct ChannelStats
    {
        bool valid = false;
        double feedMs = 0.0;
        std::int32_t depth = 0;
        std::int32_t underrunPerSec = 0;
        std::int32_t overrunPerSec = 0;
        std::uint64_t underrunTotal = 0;
        std::uint64_t overrunTotal = 0;
    };

    static ObsInjectPacer &getInstance();

    ObsInjectPacer(const ObsInjectPacer &) = delete;
    ObsInjectPacer &operator=(const ObsInjectPacer &) = delete;

    // Creates the camera's channel, or replaces the sink of the one it has
    // (ring, waiting frames and counters stay). An empty sink is refused.
    void registerChannel(std::uint32_t camIndex, Sink sink);
    // Copies the frame into the channel's ring; the caller keeps the frame.
    void submitFrame(std::uint32_t camIndex, const AVFrame *frame);
    void unregisterChannel(std::uint32_t camIndex);

    QList<std::uint32_t> channelIds() const;
    // The current statistics window of the channel; the read starts the
    // next window.
    ChannelStats channelStats(std::uint32_t camIndex);
    void resetTotals();

private:
    friend struct ObsInjectPacerTestAccess;

    struct Channel
    {
        Sink sink;
        std::mutex mutex;
        std::deque<AVFrame *> readyFrames;
        std::deque<AVFrame *> freeFrames;
        std::vector<AVFrame *> ringFrames;
        std::int32_t ringWidth = 0;
        std::int32_t ringHeight = 0;
        std::int32_t ringFormat = -1;
        std::int64_t lastDeliverMs = 0;
        double feedIntervalSumMs = 0.0;
        std::int32_t feedIntervalCount = 0;
        std::int32_t windowUnderruns = 0;
        std::int32_t windowOverruns = 0;
        std::uint64_t totalUnderruns = 0;
        std::uint64_t totalOverruns = 0;
        std::int64_t windowStartMs = 0;

        ~Channel();
        // Frees the ring; the caller holds the channel lock.
        void freeRing();
    };

    ObsInjectPacer() = default;
    ~ObsInjectPacer();

    // Under the pacer lock only for the look-up: the caller then takes the
    // channel lock alone.
    std::shared_ptr<Channel> findChannel(std::uint32_t camIndex) const;
    // Every channel in ascending camera order.
    std::vector<std::shared_ptr<Channel>> channelsSnapshot() const;
    // Installs the graphics-tick hook once; the caller holds the pacer lock.
    void ensureTickHook();
    void onGraphicsTick();
    static void tickCallback(void *param);
    // Stops the deliveries for good and removes the hook.
    void teardown();

    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<Channel>> channels_;
    bool tickHookInstalled_ = false;
    std::atomic<bool> stopping_{false};
    // Frames written into the ring past the caches; off, through them (the
    // benchmarks measure both ways).
    std::atomic<bool> streamedCopies_{true};
};
