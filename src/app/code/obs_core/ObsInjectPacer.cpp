/*
 * Paces camera frames into the engine's render loop through one channel per camera, each with a
 * small ring of preallocated frames. Camera threads call submitFrame, which copies a frame into a
 * free ring slot and queues it, dropping the oldest queued frame beyond the depth limit; the
 * engine's main-rendered callback runs onGraphicsTick, which hands each channel's oldest queued
 * frame to its sink and returns the slot. Both sides count underruns, overruns and delivery
 * intervals, which channelStats reads and restarts per window. Channels are held by shared
 * pointers, so one removed during a call stays alive until that call ends.
 */
#include "ObsInjectPacer.h"

#include "FrameUtils.h"
#include "frameworks/qt/tool/WallClock.h"
#include "obs_compat.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDebug>

// Incremented relaxed: it is a plain counter and orders no other data.
std::atomic<std::int64_t> injectedFrameCount{0};

namespace {

// A writable frame of the geometry with its own buffers, or null.
AVFrame *allocRingFrame(int width, int height, int format)
{
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Planes aligned to 32 bytes; on failure the half-built frame is freed.
    if (av_frame_get_buffer(frame, 32) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    return frame;
}

std::int64_t nowMs()
{
    return vx::wallclock::nowMs();
}

} // namespace

ObsInjectPacer::Channel::~Channel()
{
    freeRing();
}

void ObsInjectPacer::Channel::freeRing()
{
    for (AVFrame *frame : ringFrames)
        av_frame_free(&frame);
    // The two lists only point into the ring, so they are cleared, not freed, once the ring is
    // gone.
    ringFrames.clear();
    readyFrames.clear();
    freeFrames.clear();
}

ObsInjectPacer &ObsInjectPacer::getInstance()
{
    static ObsInjectPacer pacer;
    return pacer;
}

ObsInjectPacer::~ObsInjectPacer()
{
    teardown();
}

void ObsInjectPacer::teardown()
{
    // Set before the hook is removed, so a tick that starts in between returns at once.
    stopping_.exchange(true);
    bool installed = false;
    {
        std::lock_guard lock(mutex_);
        installed = tickHookInstalled_;
    }
    // Waits for a tick in progress; later ticks see stopping_ first. An
    // engine already shut down has dropped the hook itself.
    if (installed && obs_initialized())
        obs_remove_main_rendered_callback(&ObsInjectPacer::tickCallback, this);
    std::lock_guard lock(mutex_);
    // Each channel frees its ring in its destructor once the last shared pointer to it goes.
    channels_.clear();
}

std::shared_ptr<ObsInjectPacer::Channel> ObsInjectPacer::findChannel(std::uint32_t camIndex) const
{
    std::lock_guard lock(mutex_);
    const auto found = channels_.find(camIndex);
    return found == channels_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<ObsInjectPacer::Channel>> ObsInjectPacer::channelsSnapshot() const
{
    std::vector<std::shared_ptr<Channel>> channels;
    std::lock_guard lock(mutex_);
    channels.reserve(channels_.size());
    for (const auto &entry : channels_)
        channels.push_back(entry.second);
    return channels;
}

void ObsInjectPacer::registerChannel(std::uint32_t camIndex, Sink sink)
{
    if (!sink)
        return;
    std::lock_guard lock(mutex_);
    const auto found = channels_.find(camIndex);
    if (found == channels_.end()) {
        // A new channel starts with ringFormat -1, so its first frame always builds the ring.
        auto channel = std::make_shared<Channel>();
        channel->sink = std::move(sink);
        channels_.emplace(camIndex, std::move(channel));
    } else {
        // The swap takes the channel lock because the tick calls the sink under that lock.
        std::lock_guard channelLock(found->second->mutex);
        found->second->sink = std::move(sink);
    }
    // A channel registered before the engine started gets the hook only when a later registration
    // happens after the start.
    ensureTickHook();
    // With maxQueueDepth 2 this logs one buffered frame and a ring of 4.
    qInfo() << "[PACER] channel registered, cam=" << camIndex << "maxQueueDepth=" << maxQueueDepth
            << "(缓冲存量" << maxQueueDepth - 1 << "帧) ringSize=" << ringSize;
}

void ObsInjectPacer::ensureTickHook()
{
    // Before the engine has started there is nothing to hook into (libobs
    // would crash); a registration after the start installs it.
    if (tickHookInstalled_ || !obs_initialized())
        return;
    obs_add_main_rendered_callback(&ObsInjectPacer::tickCallback, this);
    tickHookInstalled_ = true;
    qInfo() << "[PACER] tick hook installed (driven by OBS graphics tick)";
}

void ObsInjectPacer::submitFrame(std::uint32_t camIndex, const AVFrame *frame)
{
    if (!frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0)
        return;
    const std::shared_ptr<Channel> channel = findChannel(camIndex);
    if (!channel)
        return;

    std::lock_guard lock(channel->mutex);
    // Any change of width, height or pixel format rebuilds the whole ring before the copy.
    if (frame->width != channel->ringWidth || frame->height != channel->ringHeight
        || frame->format != channel->ringFormat) {
        // Waiting frames of the old geometry are discarded, not overruns.
        channel->freeRing();
        for (int i = 0; i < ringSize; ++i) {
            AVFrame *ringFrame = allocRingFrame(frame->width, frame->height, frame->format);
            if (!ringFrame) {
                qCritical() << "[PACER] alloc ring frame failed, cam=" << camIndex;
                // A partial ring is kept; with no frames at all, every later submission of this
                // geometry stops at the empty free-list check.
                break;
            }
            channel->ringFrames.push_back(ringFrame);
            channel->freeFrames.push_back(ringFrame);
        }
        // Also after a failure: the same geometry does not try again.
        channel->ringWidth = frame->width;
        channel->ringHeight = frame->height;
        channel->ringFormat = frame->format;
        qInfo() << "[PACER] ring (re)built, cam=" << camIndex << frame->width << "x" << frame->height
                << "fmt=" << frame->format;
    }

    // At most maxQueueDepth - 1 frames stay waiting ahead of the new one: with two waiting, the
    // oldest goes back to the free list and one overrun is counted.
    while (channel->readyFrames.size() >= std::size_t(maxQueueDepth)) {
        channel->freeFrames.push_back(channel->readyFrames.front());
        channel->readyFrames.pop_front();
        ++channel->windowOverruns;
        ++channel->totalOverruns;
    }

    // Empty only if the ring could not be allocated or the channel was unregistered while this
    // call held it; otherwise four slots, at most two waiting and the tick returning its slot
    // under the same lock leave at least two free.
    if (channel->freeFrames.empty())
        return;
    // The copy goes past the caches: the engine's graphics thread reads the
    // frame next, on another core, and writing through this core's cache
    // first pulled each of its lines back from the core that read it at its
    // last delivery.
    AVFrame *target = channel->freeFrames.back();
    channel->freeFrames.pop_back();
    // A negative result counts as failure, and the slot goes back unused.
    const int copied = streamedCopies_.load(std::memory_order_relaxed) ? streamVideoPixels(target, frame)
                                                                       : av_frame_copy(target, frame);
    if (copied < 0) {
        channel->freeFrames.push_back(target);
        return;
    }
    // Copied after the pixels, so the queued frame also carries the source frame's properties.
    copyVideoFrameProps(target, frame);
    channel->readyFrames.push_back(target);
}

void ObsInjectPacer::tickCallback(void *param)
{
    if (param)
        static_cast<ObsInjectPacer *>(param)->onGraphicsTick();
}

void ObsInjectPacer::onGraphicsTick()
{
    // Set only by teardown; once set, deliveries never resume.
    if (stopping_.load())
        return;
    const std::int64_t now = nowMs();
    for (const std::shared_ptr<Channel> &channel : channelsSnapshot()) {
        std::lock_guard lock(channel->mutex);
        // The first tick of a new channel opens its statistics window, unless a stats read has
        // opened one already.
        if (channel->windowStartMs == 0)
            channel->windowStartMs = now;
        if (channel->readyFrames.empty()) {
            ++channel->windowUnderruns;
            ++channel->totalUnderruns;
            continue;
        }
        AVFrame *frame = channel->readyFrames.front();
        channel->readyFrames.pop_front();
        // Intervals run between deliveries, not ticks: deliveries at 1000, 1033 and 1067 ms add 67
        // ms over 2 intervals, 33.5 ms on average.
        if (channel->lastDeliverMs != 0) {
            channel->feedIntervalSumMs += double(now - channel->lastDeliverMs);
            ++channel->feedIntervalCount;
        }
        channel->lastDeliverMs = now;
        if (channel->sink) {
            // Runs with the channel lock held, so submitFrame can't reuse this slot until the sink
            // returns.
            channel->sink(frame);
            injectedFrameCount.fetch_add(1, std::memory_order_relaxed);
        }
        channel->freeFrames.push_back(frame);
    }
}

void ObsInjectPacer::unregisterChannel(std::uint32_t camIndex)
{
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard lock(mutex_);
        const auto found = channels_.find(camIndex);
        if (found == channels_.end())
            return;
        channel = found->second;
        // Removed under the pacer lock; the ring is then freed under the channel lock alone,
        // keeping the lock order.
        channels_.erase(found);
    }
    std::lock_guard lock(channel->mutex);
    // A submitFrame already holding this channel then finds the same geometry and no free slot,
    // and returns without rebuilding.
    channel->freeRing();
    qInfo() << "[PACER] channel unregistered, cam=" << camIndex;
}

QList<std::uint32_t> ObsInjectPacer::channelIds() const
{
    QList<std::uint32_t> ids;
    std::lock_guard lock(mutex_);
    for (const auto &entry : channels_)
        ids.append(entry.first);
    return ids;
}

ObsInjectPacer::ChannelStats ObsInjectPacer::channelStats(std::uint32_t camIndex)
{
    ChannelStats stats;
    const std::shared_ptr<Channel> channel = findChannel(camIndex);
    if (!channel)
        return stats;
    const std::int64_t now = nowMs();

    std::lock_guard lock(channel->mutex);
    stats.valid = true;
    stats.depth = std::int32_t(channel->readyFrames.size());
    if (channel->feedIntervalCount > 0)
        stats.feedMs = channel->feedIntervalSumMs / channel->feedIntervalCount;
    stats.underrunTotal = channel->totalUnderruns;
    stats.overrunTotal = channel->totalOverruns;
    const std::int64_t elapsed = channel->windowStartMs > 0 ? now - channel->windowStartMs : 0;
    if (elapsed > 0) {
        // Widened before the multiply; for example 15 underruns over 500 ms give 30 per second. A
        // window with no elapsed time reports zero rates.
        stats.underrunPerSec = std::int32_t(std::int64_t(channel->windowUnderruns) * 1000 / elapsed);
        stats.overrunPerSec = std::int32_t(std::int64_t(channel->windowOverruns) * 1000 / elapsed);
    }

    // The read closes the window: its sums and counts restart now, while the totals keep counting.
    channel->feedIntervalSumMs = 0.0;
    channel->feedIntervalCount = 0;
    channel->windowUnderruns = 0;
    channel->windowOverruns = 0;
    channel->windowStartMs = now;
    return stats;
}

void ObsInjectPacer::resetTotals()
{
    // Only the totals change; the window counters carry on until the next stats read.
    for (const std::shared_ptr<Channel> &channel : channelsSnapshot()) {
        std::lock_guard lock(channel->mutex);
        channel->totalUnderruns = 0;
        channel->totalOverruns = 0;
    }
    qInfo() << "[PACER] totals reset by user";
}
