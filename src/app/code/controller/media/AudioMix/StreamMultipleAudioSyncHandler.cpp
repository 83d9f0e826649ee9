/*
 * Mixes audio from input lines, each held in a fixed slot with a line record and a ring of
 * frameBytes_-sized frames. Line ids map to slots under lineMapMutex_. The set of active slots
 * lives under activeLinesMutex_, with an atomic bitmask copy. lineStateMutex_ orders adding,
 * deleting and resetting lines against stopMixer; where these locks nest, they are taken in that
 * order: state, map, active. startMixer runs mixInTask, mixProcTask and mixOutTask on three
 * threads. Around them sit the slot bookkeeping, the choice between GeneralMixer and AiMixer, the
 * buffer-depth targets, xrun resets, and a fixed chunk pool that falls back to the heap when it
 * runs dry.
 */
#include "StreamMultipleAudioSyncHandler.h"

#include "app/code/tool/thread/ThreadUtils.h"

#include <QDebug>
#include <QString>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace {

// Two seconds of 20 ms frames per line.
constexpr int kRingFrames = 2000 / 20;
// Each slot gets room for a full ring of chunks plus ten.
constexpr int kChunkPoolSize = (2000 / 20 + 10) * StreamMultipleAudioSyncHandler::kMaxLines;

} // namespace

StreamMultipleAudioSyncHandler::StreamMultipleAudioSyncHandler()
    : sampleFormat_(AV_SAMPLE_FMT_FLT), frameSamples_(sampleRate_ * frameMs_ / 1000),
      frameBytes_(frameSamples_ * channels_ * static_cast<int>(sizeof(float)))
{
    // The buffer is at least one frame long and at least 1024 floats per channel. Chunks that
    // point at it carry no ring bytes.
    silence_.assign(static_cast<std::size_t>(std::max(frameBytes_, channels_ * 4 * 1024)), 0);
    for (int slot = 0; slot < kMaxLines; ++slot) {
        lines_[slot] = std::make_unique<AudioLine>();
        rings_[slot] = std::make_unique<FragmentedRingBuffer>(static_cast<std::uint32_t>(frameBytes_), kRingFrames);
    }
    // Pool chunks are elements of chunkStorage_. releaseChunk recognises them by their address
    // inside it, so the vector must not be resized while any chunk is out.
    chunkStorage_.resize(kChunkPoolSize);
    freeChunks_.reserve(kChunkPoolSize);
    for (AudioChunk &chunk : chunkStorage_)
        freeChunks_.push_back(&chunk);
}

StreamMultipleAudioSyncHandler::~StreamMultipleAudioSyncHandler()
{
    stopMixer();
}

void StreamMultipleAudioSyncHandler::setOutputCallback(std::function<int(AVFrame *)> callback)
{
    std::lock_guard<std::mutex> lock(outputMutex_);
    outputCallback_ = std::move(callback);
}

// Only a shared_ptr to a const function is swapped under the lock, so anyone still holding the
// previous pointer keeps that function alive until they let go of it.
void StreamMultipleAudioSyncHandler::setOutputBufferingFn(std::function<bool()> fn)
{
    auto holder = std::make_shared<const std::function<bool()>>(std::move(fn));
    std::lock_guard<std::mutex> lock(outputFnMutex_);
    outputBufferingFn_ = std::move(holder);
}

void StreamMultipleAudioSyncHandler::setOutputBufferedFn(std::function<unsigned()> fn)
{
    auto holder = std::make_shared<const std::function<unsigned()>>(std::move(fn));
    std::lock_guard<std::mutex> lock(outputFnMutex_);
    outputBufferedFn_ = std::move(holder);
}

// Always returns 0. Once stopMixer has run, released_ stays set, so the handler cannot be started
// again; a second start while the threads run does nothing.
int StreamMultipleAudioSyncHandler::startMixer()
{
    if (released_.load() || mixInThread_.joinable())
        return 0;
    mixInThread_ = std::thread(&StreamMultipleAudioSyncHandler::mixInTask, this);
    mixProcThread_ = std::thread(&StreamMultipleAudioSyncHandler::mixProcTask, this);
    mixOutThread_ = std::thread(&StreamMultipleAudioSyncHandler::mixOutTask, this);
    return 0;
}

// Runs once: released_ is swapped to true first, so a later call, including the destructor's,
// returns at once. The output and processing threads are joined before mixBuffer_ is freed, and
// only then is the input thread woken and joined.
void StreamMultipleAudioSyncHandler::stopMixer()
{
    if (released_.exchange(true))
        return;
    running_.store(false);
    lineDataQueue_.wakeUp();
    outFrameQueue_.wakeUp();
    if (mixOutThread_.joinable()) {
        mixOutThread_.join();
        qDebug().noquote() << "callback join over";
    }
    if (mixProcThread_.joinable()) {
        mixProcThread_.join();
        qDebug().noquote() << "mix join over";
    }
    mixBuffer_.clear();
    mixBuffer_.shrink_to_fit();
    requestQueue_.wakeUp();
    if (mixInThread_.joinable()) {
        mixInThread_.join();
        qDebug().noquote() << "handle join over";
    }

    // A frame still on its way in finishes before the lines go.
    std::lock_guard<std::mutex> stateLock(lineStateMutex_);
    {
        std::lock_guard<std::mutex> lock(activeLinesMutex_);
        activeLines_.clear();
        activeMask_.store(0);
    }
    {
        std::lock_guard<std::mutex> lock(lineMapMutex_);
        lineIdToIndex_.clear();
    }
    // Each slot's queued chunks go back to the pool, then its converter and converted frame are
    // freed, and then its line and ring are destroyed, leaving both pointers null.
    for (int slot = 0; slot < kMaxLines; ++slot) {
        if (AudioLine *line = lines_[slot].get()) {
            AudioChunk *chunk = nullptr;
            while (line->dataQueue.tryPop(chunk))
                releaseChunk(chunk);
            swr_free(&line->swrCtx);
            freeFrame(line->convertedFrame);
            line->convertedFrame = nullptr;
        }
        lines_[slot].reset();
        if (rings_[slot])
            rings_[slot]->release();
        rings_[slot].reset();
    }
    lineDataQueue_.clear();
    for (LineDataSet &set : lineDataSets_)
        set.busy.store(false);
    AVFrame *frame = nullptr;
    while (outFrameQueue_.tryPop(frame))
        freeFrame(frame);
    // With maxLines_ at 0, addAudioLine can find no free slot.
    maxLines_.store(0);
    mixerStarted_.store(false);
    refLine_.store(-1);

    silence_.clear();
    silence_.shrink_to_fit();
    // Taken while lineStateMutex_ is still held.
    std::lock_guard<std::mutex> beamformLock(beamformMutex_);
    aiPending_.clear();
    aiPending_.shrink_to_fit();
    aiPendingLen_ = 0;
    aiPendingPos_ = 0;
    aiExtended_.clear();
    aiExtended_.shrink_to_fit();
    aiBlock_.clear();
    aiBlock_.shrink_to_fit();
    for (auto &accum : monoAccum_)
        accum.clear();
    for (int slot = 0; slot < kAiMixerMaxChannels; ++slot)
        history_[slot].clear();
}

// The caller holds activeLinesMutex_. The mask is rebuilt from the whole set, one bit per slot:
// active slots 0 and 2 give 0b101 = 5.
void StreamMultipleAudioSyncHandler::setSlotActiveLocked(std::uint32_t slot, bool active)
{
    if (active)
        activeLines_.insert(slot);
    else
        activeLines_.erase(slot);
    std::uint16_t mask = 0;
    for (std::uint32_t s : activeLines_)
        mask = static_cast<std::uint16_t>(mask | (1u << s));
    activeMask_.store(mask, std::memory_order_release);
}

// Returns 0, or -1 for id 0, a stopped handler, an id already mapped, or no free slot. released_
// is read under lineStateMutex_, which stopMixer holds while destroying lines, so a line is never
// set up in a destroyed slot.
int StreamMultipleAudioSyncHandler::addAudioLine(std::uint64_t lineId, AudioLineType type)
{
    std::lock_guard<std::mutex> stateLock(lineStateMutex_);
    if (lineId == 0 || released_.load())
        return -1;
    {
        std::lock_guard<std::mutex> lock(lineMapMutex_);
        if (lineIdToIndex_.count(lineId))
            return -1;
    }
    int slot = -1;
    const int maxLines = maxLines_.load();
    for (int probe = 0; probe < maxLines; ++probe) {
        std::lock_guard<std::mutex> lock(activeLinesMutex_);
        if (!slotActiveLocked(probe)) {
            slot = probe;
            break;
        }
    }
    if (slot < 0)
        return -1;

    qDebug().noquote() << "[mixer] device index:" << lineId;
    qDebug().noquote() << "[mixer] add new line:" << slot << "type:"
                       << (type != UsbAudioLine ? "Network" : "USB");

    AudioLine &line = *lines_[slot];
    line.type.store(type);
    line.ptsOffset = 0;
    line.ptsOffsetValid = false;
    // A USB line gets a new compensator with a 240-sample dead band and 30% of the smoothed error
    // corrected per 1000 ms evaluation. Each correction is capped at 5000 ppm, i.e. 0.5% of
    // sampleRate_, and there is no headroom check. A converter the slot already holds is bound at
    // once.
    if (type == UsbAudioLine) {
        SRCDriftConfig config;
        config.name = QStringLiteral("mixer:L%1:USB").arg(lineId);
        config.mode = 0;
        config.sampleRate = sampleRate_;
        config.evalIntervalMs = 1000;
        config.thresholdSamples = 240;
        config.correctionGain = 0.3;
        config.maxPpm = 5000.0;
        config.emaAlpha = 0.1;
        config.capacityFrames = 0.0;
        line.compensator = std::make_unique<SRCDriftCompensator>(config);
        if (line.swrCtx)
            line.compensator->setSwrContext(line.swrCtx);
    } else {
        networkLineCount_.fetch_add(1);
    }
    {
        // The map entry and the active bit are set with both locks held, map first as in
        // hasAudioLine, so hasAudioLine sees either both or neither.
        std::lock_guard<std::mutex> mapLock(lineMapMutex_);
        lineIdToIndex_[lineId] = static_cast<std::uint32_t>(slot);
        std::lock_guard<std::mutex> lock(activeLinesMutex_);
        setSlotActiveLocked(static_cast<std::uint32_t>(slot), true);
    }
    lineCount_.fetch_add(1);
    // This runs after activeLinesMutex_ is released, because updateMixerType takes that lock
    // itself.
    updateMixerType();
    return 0;
}

void StreamMultipleAudioSyncHandler::delAudioLine(std::uint64_t lineId)
{
    {
        std::lock_guard<std::mutex> stateLock(lineStateMutex_);
        std::uint32_t slot = 0;
        {
            std::lock_guard<std::mutex> lock(lineMapMutex_);
            const auto found = lineIdToIndex_.find(lineId);
            if (found == lineIdToIndex_.end())
                return;
            slot = found->second;
            lineIdToIndex_.erase(found);
        }
        std::lock_guard<std::mutex> lock(activeLinesMutex_);
        if (slotActiveLocked(static_cast<int>(slot))) {
            qDebug().noquote() << "[mixer] device index:" << lineId;
            qDebug().noquote() << "[mixer] delete line:" << slot;
            AudioLine &line = *lines_[slot];
            // The compare-and-swap decrements only while the count is above 0, so the network
            // count never goes negative.
            if (line.type.load() != UsbAudioLine) {
                int count = networkLineCount_.load();
                while (count > 0 && !networkLineCount_.compare_exchange_weak(count, count - 1)) {
                }
            }
            line.ptsOffset = 0;
            line.ptsOffsetValid = false;
            setSlotActiveLocked(slot, false);
            lineCount_.fetch_sub(1);
            // Both locks are still held here, since resetMixerInternal walks activeLines_. The
            // slot is already inactive, so it cannot keep the mixer marked started.
            resetMixerInternal(static_cast<int>(slot));
            if (activeLines_.empty()) {
                xrunPending_.store(false);
                markDiscontinuity_.store(false);
            }
        }
    }
    updateMixerType();
}

bool StreamMultipleAudioSyncHandler::hasAudioLine(std::uint64_t lineId)
{
    std::lock_guard<std::mutex> mapLock(lineMapMutex_);
    const auto found = lineIdToIndex_.find(lineId);
    if (found == lineIdToIndex_.end())
        return false;
    std::lock_guard<std::mutex> lock(activeLinesMutex_);
    return slotActiveLocked(static_cast<int>(found->second));
}

// When this finishes, lineId is the only mapped line: it is added as USB if it was unmapped, then
// every other id is deleted. The other ids are collected first and deleted after the map lock is
// released, because delAudioLine takes that lock.
void StreamMultipleAudioSyncHandler::setSingleLine(std::uint64_t lineId)
{
    if (lineId == 0)
        return;
    bool mapped = false;
    {
        std::lock_guard<std::mutex> lock(lineMapMutex_);
        mapped = lineIdToIndex_.count(lineId) != 0;
    }
    if (!mapped)
        addAudioLine(lineId, UsbAudioLine);
    std::vector<std::uint64_t> others;
    {
        std::lock_guard<std::mutex> lock(lineMapMutex_);
        for (const auto &[id, slot] : lineIdToIndex_) {
            if (id != lineId)
                others.push_back(id);
        }
    }
    for (std::uint64_t id : others)
        delAudioLine(id);
}

// AiMixer needs at least two active lines with at least one network line among them; anything else
// selects GeneralMixer. One USB line plus one network line gives a mixed AiMixer, and two USB
// lines give GeneralMixer. Each switch is a compare-and-swap from the other type, so only the call
// that makes the change sets the fade-in or clears the accumulators, and only that call logs.
void StreamMultipleAudioSyncHandler::updateMixerType()
{
    int n = 0;
    {
        std::lock_guard<std::mutex> lock(activeLinesMutex_);
        n = static_cast<int>(activeLines_.size());
    }
    const int k = networkLineCount_.load();
    if (n >= 2 && k >= 1) {
        int expected = GeneralMixer;
        if (!mixerType_.compare_exchange_strong(expected, AiMixer))
            return;
        {
            std::lock_guard<std::mutex> lock(beamformMutex_);
            fadeInPending_ = true;
        }
        if (n > kAiMixerMaxChannels) {
            qWarning().noquote() << "[MIXER WARNING] Device count exceeds AI_MIXER_MAX_CHANNELS!"
                                 << "| totalLines:" << n << "| maxSupported:" << kAiMixerMaxChannels
                                 << "| note: Only first" << kAiMixerMaxChannels << "channels will be used";
        } else if (n > 4) {
            qInfo().noquote() << "[MIXER INFO] Using" << n << "channels for BeamformIt"
                              << "| note: More channels = higher CPU usage";
        }
        qInfo().noquote() << "[MIXER] AiMixer (BeamformIt) enabled"
                          << "| mode:" << (n == k ? "Pure-Network" : "Mixed(USB+Network)")
                          << "| networkLines:" << k << "| usbLines:" << n - k << "| totalLines:" << n
                          << "| maxChannels:" << kAiMixerMaxChannels;
        return;
    }
    int expected = AiMixer;
    if (!mixerType_.compare_exchange_strong(expected, GeneralMixer))
        return;
    {
        std::lock_guard<std::mutex> lock(beamformMutex_);
        for (auto &accum : monoAccum_)
            accum.clear();
        accumBlocks_ = 0;
        for (int slot = 0; slot < kAiMixerMaxChannels; ++slot)
            history_[slot].clear();
    }
    qInfo().noquote() << "[MIXER] GeneralMixer enabled"
                      << "| reason:" << (n < 2 ? "single-device" : "pure-USB") << "| networkLineCount:" << k
                      << "| totalLines:" << n;
}

// t counts all lines, k network lines and u USB lines. Network lines wait for 4 safety chunks
// unless there is at most one line in total. For example, t = 2 and k = 1 give usbSafety 1 and
// netSafety 4.
void StreamMultipleAudioSyncHandler::resetBufferDepth()
{
    const int t = lineCount_.load();
    const int k = networkLineCount_.load();
    const int u = t > k ? t - k : 0;
    // A USB line with one other USB line at most beside it waits for two
    // chunks, with two or more others for three.
    const int newUsb = t <= 1 ? 0 : (u >= 3 ? 2 : 1);
    const int newNet = t <= 1 ? 0 : 4;
    const int oldUsb = usbSafety_.exchange(newUsb);
    const int oldNet = netSafety_.exchange(newNet);
    if (oldUsb == newUsb && oldNet == newNet)
        return;
    qInfo().noquote() << "[DEVICE] Buffer depth reset | singleDevice:" << (t <= 1) << "| multiUsb:" << (u >= 2)
                      << QStringLiteral("(usbCount=%1)").arg(u) << "| usbSafety:" << oldUsb << "->" << newUsb
                      << QStringLiteral("(readyFrameNum=%1)").arg(newUsb + 1) << "| netSafety:" << oldNet << "->"
                      << newNet;
}

void StreamMultipleAudioSyncHandler::requestMix()
{
    if (mixerStarted_.load())
        requestQueue_.push(true);
}

// The started flag is cleared here, so later xruns are ignored until it is set again.
void StreamMultipleAudioSyncHandler::notifyXrun(XrunType type)
{
    if (!mixerStarted_.load())
        return;
    const int count = xrunCount_.fetch_add(1) + 1;
    const int usb = usbSafety_.load();
    const int net = netSafety_.load();
    qInfo().noquote() << "[XRUN]" << (type != Overrun ? "UNDERRUN" : "OVERRUN") << "Reset #" << count
                      << "| usbSafety:" << usb << QStringLiteral("(ready=%1)").arg(usb + 1) << "| netSafety:" << net
                      << QStringLiteral("(ready=%1)").arg(net + 1);
    streamOnReset_.store(true);
    mixerStarted_.store(false);
    xrunPending_.store(true);
    resetMixer();
}

// Unlike resetMixerInternal, this leaves queued chunks and ring bytes in place. It drops pending
// output frames, clears each line's timestamp and ready flag, restarts its compensator, and wakes
// every queue.
void StreamMultipleAudioSyncHandler::resetMixer()
{
    resetState_.exchange(RstStateMixProc);
    AVFrame *frame = nullptr;
    while (outFrameQueue_.tryPop(frame))
        freeFrame(frame);
    {
        std::lock_guard<std::mutex> stateLock(lineStateMutex_);
        for (auto &line : lines_) {
            if (!line)
                continue;
            line->dataQueue.wakeUp();
            line->linePts = 0;
            line->ready = false;
            if (line->compensator)
                line->compensator->reset();
        }
    }
    mixerStarted_.store(false);
    requestQueue_.wakeUp();
    lineDataQueue_.wakeUp();
    outFrameQueue_.wakeUp();
}

// Callers hold lineStateMutex_ and activeLinesMutex_. Chunks are dropped before the ring is reset.
// The reset bumps ringEpoch, so a chunk of the old ring discarded later fails the epoch check in
// discardFrame instead of releasing bytes of new data.
void StreamMultipleAudioSyncHandler::resetMixerInternal(int slot)
{
    if (slot < 0 || slot >= kMaxLines || !lines_[slot] || !rings_[slot])
        return;
    AudioLine &line = *lines_[slot];
    dropAllChunks(slot);
    resetRing(slot);
    line.ready = false;
    line.linePts = 0;
    if (line.compensator)
        line.compensator->reset();
    // A USB line learns its timestamp offset again, while a network line keeps its offset across
    // the reset.
    if (line.type.load() == UsbAudioLine) {
        line.ptsOffsetValid = false;
    } else if (line.ptsOffsetValid) {
        qInfo().noquote() << QStringLiteral(
                                 "[NET-PTS-RESET] Preserving ptsOffset across mixer reset | lineId=%1 | ptsOffset=%2ms")
                                 .arg(slot)
                                 .arg(line.ptsOffset);
    }
    // The mixer stays started while any active line is still ready. This slot was just made not
    // ready, so it is never counted.
    for (std::uint32_t active : activeLines_) {
        if (lines_[active] && lines_[active]->ready)
            return;
    }
    mixerStarted_.store(false);
}

void StreamMultipleAudioSyncHandler::resetLine(std::uint32_t slot)
{
    if (slot >= kMaxLines)
        return;
    std::lock_guard<std::mutex> stateLock(lineStateMutex_);
    std::lock_guard<std::mutex> lock(activeLinesMutex_);
    if (slotActiveLocked(static_cast<int>(slot)))
        resetMixerInternal(static_cast<int>(slot));
}

// Picks the active, ready slot with the most queued chunks, taking the lower slot on a tie.
// Returns all bits set when no slot has any.
std::uint32_t StreamMultipleAudioSyncHandler::mostQueuedLine()
{
    std::lock_guard<std::mutex> stateLock(lineStateMutex_);
    std::uint32_t best = static_cast<std::uint32_t>(-1);
    std::size_t bestCount = 0;
    const std::uint16_t mask = activeMask();
    for (int slot = 0; slot < kMaxLines; ++slot) {
        if (!(mask & (1u << slot)) || !lines_[slot] || !lines_[slot]->ready)
            continue;
        const std::size_t count = lines_[slot]->dataQueue.size();
        if (count > 0 && count > bestCount) {
            best = static_cast<std::uint32_t>(slot);
            bestCount = count;
        }
    }
    return best;
}

// A pool chunk is reset to a default AudioChunk before reuse. When the pool is empty a heap chunk
// is made, and releaseChunk deletes it later instead of pooling it.
StreamMultipleAudioSyncHandler::AudioChunk *StreamMultipleAudioSyncHandler::acquireChunk()
{
    AudioChunk *chunk = nullptr;
    {
        std::lock_guard<std::mutex> lock(chunkPoolMutex_);
        if (!freeChunks_.empty()) {
            chunk = freeChunks_.back();
            freeChunks_.pop_back();
        }
    }
    if (!chunk)
        return new AudioChunk{};
    *chunk = AudioChunk{};
    return chunk;
}

void StreamMultipleAudioSyncHandler::releaseChunk(AudioChunk *chunk)
{
    if (!chunk)
        return;
    const bool pooled = !chunkStorage_.empty() && chunk >= chunkStorage_.data()
                        && chunk < chunkStorage_.data() + chunkStorage_.size();
    if (!pooled) {
        delete chunk;
        return;
    }
    std::lock_guard<std::mutex> lock(chunkPoolMutex_);
    freeChunks_.push_back(chunk);
}

// Returns 1 when size bytes were discarded. Returns 0 when the line or ring is gone, when the
// epoch predates a ring reset, or when fewer than size bytes are held. Returns -1 when fewer than
// size bytes are handed out.
int StreamMultipleAudioSyncHandler::discardFrame(int slot, std::uint32_t epoch, std::uint32_t size)
{
    AudioLine *line = lines_[slot].get();
    FragmentedRingBuffer *ring = rings_[slot].get();
    if (!line || !ring)
        return 0;
    std::lock_guard<std::mutex> lock(line->ringMutex);
    if (epoch != line->ringEpoch || !ring->peekDiscardPtr(size))
        return 0;
    return ring->discard(size) == static_cast<std::uint32_t>(-1) ? -1 : 1;
}

// The epoch is bumped under the same lock that discardFrame checks it under, so no discard meant
// for the old ring can land after the reset.
void StreamMultipleAudioSyncHandler::resetRing(int slot)
{
    AudioLine &line = *lines_[slot];
    std::lock_guard<std::mutex> lock(line.ringMutex);
    ++line.ringEpoch;
    rings_[slot]->reset();
}

// Only chunks whose data is not the shared silence buffer release a frame in the ring. Returns
// false when the queue is empty.
bool StreamMultipleAudioSyncHandler::evictOldestChunk(int slot)
{
    AudioChunk *chunk = nullptr;
    if (!lines_[slot]->dataQueue.tryPop(chunk))
        return false;
    if (chunk && chunk->data && chunk->data != silence_.data())
        discardFrame(slot, chunk->ringEpoch, static_cast<std::uint32_t>(chunk->size));
    releaseChunk(chunk);
    return true;
}

// Chunks return to the pool without discarding their ring bytes; in resetMixerInternal, the ring
// reset right after drops those bytes.
void StreamMultipleAudioSyncHandler::dropAllChunks(int slot)
{
    AudioChunk *chunk = nullptr;
    while (lines_[slot]->dataQueue.tryPop(chunk))
        releaseChunk(chunk);
}

// True on the first call, while the timer is not valid, and then once every intervalMs; each true
// restarts the timer.
bool StreamMultipleAudioSyncHandler::logDue(VXElapsedTimer &timer, qint64 intervalMs)
{
    if (timer.isValid() && timer.elapsed() < intervalMs)
        return false;
    timer.restart();
    return true;
}

void StreamMultipleAudioSyncHandler::freeFrame(AVFrame *frame)
{
    if (!frame)
        return;
    av_freep(&frame->data[0]);
    av_frame_free(&frame);
}

// Gives 0 for a slot out of range or a ring that stopMixer has already destroyed.
std::uint32_t StreamMultipleAudioSyncHandler::ringUsedBytes(std::uint32_t slot) const
{
    return slot < kMaxLines && rings_[slot] ? rings_[slot]->getUsedSize() : 0;
}

std::int64_t StreamMultipleAudioSyncHandler::getLinePts(std::uint32_t slot) const
{
    std::lock_guard<std::mutex> stateLock(lineStateMutex_);
    return slot < kMaxLines && lines_[slot] ? lines_[slot]->linePts : 0;
}

std::size_t StreamMultipleAudioSyncHandler::queuedChunks(std::uint32_t slot) const
{
    return slot < kMaxLines && lines_[slot] ? lines_[slot]->dataQueue.size() : 0;
}

std::size_t StreamMultipleAudioSyncHandler::freeChunks() const
{
    std::lock_guard<std::mutex> lock(chunkPoolMutex_);
    return freeChunks_.size();
}
