// The line input path: one frame of one line into 20 ms chunks on the
// line's timeline.

#include "StreamMultipleAudioSyncHandler.h"

#include "frameworks/qt/tool/WallClock.h"

#include <QDebug>
#include <QString>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstdlib>
#include <cstring>

namespace {

// A device clock within this distance of the local wall clock is taken as
// synchronised with it.
constexpr std::int64_t kNetSyncedMs = 5000;
// A network line that resumes further than this ahead of where it stands
// gets silence for the gap, at most kMaxSilentChunks chunks.
constexpr std::int64_t kSilentInsertThresholdMs = 60;
// Caps the silence put in for one resumed gap at 30 chunks of 20 ms, so a gap longer than 600 ms
// is filled only in part.
constexpr int kMaxSilentChunks = 30;
// The interval of every rate-limited diagnostic in this path, in milliseconds.
constexpr qint64 kDiagIntervalMs = 5000;

// A native-ordered layout gives its bit mask and any other order gives 0, so the converter check
// below sees two non-native layouts as equal.
std::uint64_t channelMask(const AVChannelLayout &layout)
{
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

} // namespace

// Returns the queue length after the push, which the input path compares against the ready depth
// and the request depths.
std::size_t StreamMultipleAudioSyncHandler::pushChunk(int slot, AudioChunk *chunk)
{
    AudioLine &line = *lines_[slot];
    // A full queue would lose the oldest chunk with its frame still held in
    // the ring; it leaves as an eviction instead, frame and all.
    int evicted = 0;
    std::size_t queued = 0;
    bool pushed = false;
    // The line's oldest chunks are evicted one at a time until the queue has room; when nothing is
    // left to evict, the chunk is pushed unconditionally and the length is read from the queue.
    while (!(pushed = line.dataQueue.pushIfRoom(chunk, queued)) && evictOldestChunk(slot))
        ++evicted;
    if (!pushed) {
        line.dataQueue.push(chunk);
        queued = line.dataQueue.size();
    }
    noteEvictions(slot, evicted);
    return queued;
}

// The reused frame only grows: it is reallocated when more samples per channel are asked than it
// holds, and kept otherwise, so calls of equal or smaller size get the same buffer.
std::uint8_t *StreamMultipleAudioSyncHandler::convertedData(AudioLine &line, int samples)
{
    if (samples > line.convertedCapacity) {
        freeFrame(line.convertedFrame);
        line.convertedFrame = nullptr;
        // Capacity is cleared before the allocation, so a failure below leaves the line with no
        // frame and capacity 0, and the next call tries again.
        line.convertedCapacity = 0;
        line.convertedFrame = av_frame_alloc();
        if (!line.convertedFrame)
            return nullptr;
        line.convertedFrame->format = sampleFormat_;
        line.convertedFrame->sample_rate = sampleRate_;
        av_channel_layout_from_mask(&line.convertedFrame->ch_layout, channelMask_);
        line.convertedFrame->nb_samples = samples;
        // Align 1 means no padding; with the packed output format all channels sit interleaved in
        // data[0], which is what the caller writes to the ring.
        if (av_samples_alloc(line.convertedFrame->data, line.convertedFrame->linesize, channels_, samples,
                             static_cast<AVSampleFormat>(sampleFormat_), 1)
            < 0) {
            av_frame_free(&line.convertedFrame);
            return nullptr;
        }
        line.convertedLinesize = line.convertedFrame->linesize[0];
        line.convertedCapacity = samples;
    }
    return line.convertedFrame->data[0];
}

void StreamMultipleAudioSyncHandler::noteEvictions(int slot, int evicted)
{
    if (evicted == 0)
        return;
    LineDiagnostics &d = diag_[slot];
    d.evicted += evicted;
    // Evictions add up per slot and are logged at most once per interval; the sum is cleared on
    // each log, so the count covers everything since the previous log.
    if (logDue(d.evictTimer, kDiagIntervalMs)) {
        const FragmentedRingBuffer &ring = *rings_[slot];
        qWarning().noquote()
            << QStringLiteral("[RINGBUF_EVICT] lineId=%1 | evicted=%2 in 5s | thisCall=%3 | ringUsed=%4/%5 | "
                              "dataQueue=%6")
                   .arg(slot)
                   .arg(d.evicted)
                   .arg(evicted)
                   .arg(ring.getUsedSize())
                   .arg(ring.getCapacity())
                   .arg(lines_[slot]->dataQueue.size());
        d.evicted = 0;
    }
}

// Runs from the input path with the line state lock held, on the first frame seen in the done
// state; that frame itself is refused.
void StreamMultipleAudioSyncHandler::finishReset()
{
    const std::uint16_t mask = activeMask();
    for (int slot = 0; slot < kMaxLines; ++slot) {
        // Every active line's ring is reset, not only the line that asked for the reset.
        if (mask & (1u << slot))
            resetRing(slot);
    }
    // Only a stream-on reset makes lines buffer anew: each active line waits for its ready depth
    // again, and linePts stays as it was, so timelines continue; reanchorAfterXrun only leads to a
    // log at the next anchoring in this path.
    if (streamOnReset_.exchange(false)) {
        for (int slot = 0; slot < kMaxLines; ++slot) {
            if (!(mask & (1u << slot)))
                continue;
            lines_[slot]->ready = false;
            lines_[slot]->reanchorAfterXrun = true;
        }
        qInfo().noquote() << "[XRUN] streamOn reset, re-buffering with readyFrameNum USB:" << usbSafety_.load() + 1
                          << "Net:" << netSafety_.load() + 1 << "| linePts KEPT (content conserve)";
    }
    // Moves only from done to none: if a new reset has moved the state meanwhile, it is left in
    // place.
    int expected = RstStateDone;
    resetState_.compare_exchange_strong(expected, RstStateNone);
}

int StreamMultipleAudioSyncHandler::addAudioData(std::uint64_t lineId, AVFrame *frame)
{
    if (!frame)
        return -1;
    // The line state lock is held across the whole frame, so resets, line operations and other
    // frames wait; it is released before the output side is asked anything.
    std::unique_lock<std::mutex> stateLock(lineStateMutex_);
    if (!running_.load())
        return -1;
    std::uint32_t slot = 0;
    {
        // Changed only under the line state lock, held here.
        const auto found = lineIdToIndex_.find(lineId);
        if (found == lineIdToIndex_.end())
            return -1;
        slot = found->second;
    }
    // While a reset passes through its stages every frame is refused; in the done stage the frame
    // finishes the reset and is still refused.
    const int state = resetState_.load();
    if (state == RstStateDone) {
        finishReset();
        return -1;
    }
    if (state != RstStateNone)
        return -1;
    if (slot >= kMaxLines)
        return -1;
    if (!lines_[slot]) {
        qWarning().noquote() << "node is null for lineId:" << slot;
        return -1;
    }

    AudioLine &line = *lines_[slot];
    FragmentedRingBuffer &ring = *rings_[slot];
    const AudioLineType type = line.type.load();
    // Any type other than USB is handled as a network line here.
    const bool network = type != UsbAudioLine;
    const std::int64_t threshold = getPtsThreshold(type);
    // Read once and only where a timestamp has to be mapped or a line told.
    std::int64_t wallMs = -1;
    const auto wall = [&wallMs] {
        if (wallMs < 0)
            wallMs = vx::wallclock::nowMs();
        return wallMs;
    };

    // Device time of a network line onto local time.
    if (network && !line.ptsOffsetValid) {
        const std::int64_t raw = wall() - frame->pts;
        if (std::llabs(raw) < kNetSyncedMs) {
            line.ptsOffset = 0;
            qInfo().noquote() << QStringLiteral("[NET-PTS-SYNC] NTP synced, using device PTS directly | lineId=%1 | "
                                                "rtpPts=%2ms | epochTime=%3ms | diff=%4ms")
                                     .arg(slot)
                                     .arg(frame->pts)
                                     .arg(wall())
                                     .arg(raw);
        } else {
            const AudioLine *reference = nullptr;
            const std::uint16_t mask = activeMask();
            // Slots are tried in ascending order, so the lowest suitable slot lends its offset.
            for (int other = 0; other < kMaxLines && !reference; ++other) {
                if (other == static_cast<int>(slot) || !(mask & (1u << other)) || !lines_[other])
                    continue;
                const AudioLine &candidate = *lines_[other];
                if (candidate.type.load() != UsbAudioLine && candidate.ptsOffsetValid)
                    reference = &candidate;
            }
            if (reference) {
                line.ptsOffset = reference->ptsOffset;
                qInfo().noquote() << QStringLiteral("[NET-PTS-SYNC] Using reference offset from existing line | "
                                                    "lineId=%1 | refOffset=%2ms | rawOffset=%3ms | diff=%4ms")
                                         .arg(slot)
                                         .arg(reference->ptsOffset)
                                         .arg(raw)
                                         .arg(raw - reference->ptsOffset);
            } else {
                line.ptsOffset = raw;
                qInfo().noquote()
                    << QStringLiteral("[NET-PTS-SYNC] First network line, using arrival-time offset | lineId=%1 | "
                                      "offset=%2ms")
                           .arg(slot)
                           .arg(raw);
            }
        }
        line.ptsOffsetValid = true;
    }
    if (network)
        frame->pts += line.ptsOffset;
    const std::int64_t pts = frame->pts;

    // The converter, built on the first frame and whenever the input
    // changes.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = frame->ch_layout.nb_channels;
        av_channel_layout_uninit(&frame->ch_layout);
        av_channel_layout_default(&frame->ch_layout, channels);
    }
    const std::uint64_t inMask = channelMask(frame->ch_layout);
    // A change of input layout mask, rate or format rebuilds the converter; the compensator is
    // reset first and pointed at the new converter once it is set up.
    if (!line.swrCtx || inMask != line.inChannelMask || frame->sample_rate != line.inSampleRate
        || frame->format != line.inFormat) {
        qDebug().noquote() << "mixer input avframe parameter changed!";
        if (line.compensator)
            line.compensator->reset();
        swr_free(&line.swrCtx);
        line.swrCtx = swr_alloc();
        if (!line.swrCtx) {
            if (line.compensator)
                line.compensator->setSwrContext(nullptr);
            // The line is left without a converter and the frame is refused; the next frame tries
            // again, since a null converter always rebuilds.
            return -1;
        }
        AVChannelLayout outLayout{};
        av_channel_layout_from_mask(&outLayout, channelMask_);
        av_opt_set_chlayout(line.swrCtx, "in_chlayout", &frame->ch_layout, 0);
        av_opt_set_int(line.swrCtx, "in_sample_rate", frame->sample_rate, 0);
        av_opt_set_sample_fmt(line.swrCtx, "in_sample_fmt", static_cast<AVSampleFormat>(frame->format), 0);
        av_opt_set_chlayout(line.swrCtx, "out_chlayout", &outLayout, 0);
        av_opt_set_int(line.swrCtx, "out_sample_rate", sampleRate_, 0);
        av_opt_set_sample_fmt(line.swrCtx, "out_sample_fmt", static_cast<AVSampleFormat>(sampleFormat_), 0);
        av_channel_layout_uninit(&outLayout);
        // A converter that failed to initialise fails its conversions, which
        // drops the frame below.
        swr_init(line.swrCtx);
        line.inChannelMask = inMask;
        line.inSampleRate = frame->sample_rate;
        line.inFormat = frame->format;
        // The frame's own time base when both parts are positive, else milliseconds.
        line.timeBase = frame->time_base.num > 0 && frame->time_base.den > 0 ? frame->time_base : AVRational{1, 1000};
        if (line.compensator)
            line.compensator->setSwrContext(line.swrCtx);
    }

    // A frame far from where the previous one said the line stands.
    if (line.lastDelta > threshold) {
        qWarning().noquote() << QStringLiteral("Invalid audio PTS, reset Mixer | linePts=%1 | pts=%2 | Δ=%3 | "
                                               "threshold=%4")
                                    .arg(line.linePts)
                                    .arg(pts)
                                    .arg(line.lastDelta)
                                    .arg(threshold);
        // Taken after the line state lock, as the lock order requires.
        std::lock_guard<std::mutex> lock(activeLinesMutex_);
        if (slotActiveLocked(static_cast<int>(slot)))
            resetMixerInternal(static_cast<int>(slot));
    }

    // How far the device runs from the nominal 20 ms per chunk.
    if (!network) {
        if (pts > 0 && line.linePts > 0 && line.compensator) {
            line.compensator->feedTimestamps(pts, line.linePts);
        } else {
            ++line.feedSkipCount;
            if (line.lastFeedSkipLogMs == 0 || wall() - line.lastFeedSkipLogMs >= kDiagIntervalMs) {
                line.lastFeedSkipLogMs = wall();
                qInfo().noquote()
                    << QStringLiteral("[SRC_HB][mixer:line%1] feed skipped: skips=%2 pts=%3 linePts=%4 "
                                      "compensator=%5")
                           .arg(slot)
                           .arg(line.feedSkipCount)
                           .arg(pts)
                           .arg(line.linePts)
                           .arg(line.compensator ? QStringLiteral("ok") : QStringLiteral("NULL"));
            }
        }
    }

    // Conversion straight onto the end of the line's ring where it has room
    // for the most the converter can give, else into the line's reused
    // frame, which is written to the ring once the oldest chunks made room.
    const int wanted = swr_get_out_samples(line.swrCtx, frame->nb_samples);
    // The bytes of one sample over all channels, from the chunk's byte and sample counts.
    const int sampleBytes = frameBytes_ / frameSamples_;
    // The ring is asked for room for the converter's upper bound; a null place means no room at
    // its end, and the frame goes through the reused frame.
    std::uint8_t *place = wanted > 0 ? ring.writePlace(static_cast<std::uint32_t>(wanted * sampleBytes)) : nullptr;
    std::uint8_t *out = place ? place : wanted > 0 ? convertedData(line, wanted) : nullptr;
    // Zero samples wanted is a success with no bytes; otherwise -1 stands until a conversion
    // succeeds, so a missing buffer or a negative estimate drops the frame.
    int converted = wanted == 0 ? 0 : -1;
    if (out) {
        // Into the ring the limit is exactly the room asked for; into the reused frame it is the
        // frame's whole capacity, which may exceed wanted.
        converted = swr_convert(line.swrCtx, &out, place ? wanted : line.convertedCapacity,
                                const_cast<const std::uint8_t **>(frame->extended_data), frame->nb_samples);
        const std::int64_t delay = swr_get_delay(line.swrCtx, frame->sample_rate);
        if (delay > frame->nb_samples / 4) {
            qDebug().noquote() << "swrFreeNbSamples too large:" << delay << ", expected <" << frame->nb_samples / 4;
        }
    }
    // A failed conversion frees the converter and the reused frame, so the next frame rebuilds
    // both.
    if (converted < 0) {
        swr_free(&line.swrCtx);
        if (line.compensator)
            line.compensator->setSwrContext(nullptr);
        freeFrame(line.convertedFrame);
        line.convertedFrame = nullptr;
        line.convertedCapacity = 0;
        line.convertedLinesize = 0;
        return -1;
    }
    int bytes = converted * sampleBytes;

    // A jump far back restarts the line's timeline with this frame.
    if (line.lastPts > 0 && pts < line.lastPts) {
        ++line.discontinuityCount;
        qWarning().noquote() << "PTS discontinuity detected! lineId:" << slot << "current:" << pts
                             << "last:" << line.lastPts << "count:" << line.discontinuityCount;
        if (pts < line.lastPts - threshold) {
            qWarning().noquote() << "PTS severe discontinuity, resetting line state. lineId:" << slot;
            line.linePts = 0;
            line.lastDelta = 0;
            if (line.compensator)
                line.compensator->reset();
        }
    }

    // Anchoring.
    const std::int64_t mixerPts = mixerPts_.load();
    // An unanchored line takes the frame's timestamp, unless that lies more than one chunk behind
    // a running timeline, when it snaps to mixerPts. Example: mixerPts 5000, a device pts of 4970
    // is snapped, 4990 is kept.
    if (line.linePts == 0) {
        line.lastDelta = 0;
        const std::int64_t devicePts = pts;
        if (line.reanchorAfterXrun) {
            line.reanchorAfterXrun = false;
            qInfo().noquote() << QStringLiteral("[REANCHOR-XRUN] lineId=%1 | devicePts=%2 | mixerPts=%3 | "
                                                "delta=%4ms | gapSinceLastValid=%5ms")
                                     .arg(slot)
                                     .arg(devicePts)
                                     .arg(mixerPts)
                                     .arg(mixerPts - devicePts)
                                     .arg(line.lastPts > 0 ? devicePts - line.lastPts : -1);
        }
        if (mixerPts > 0 && devicePts < mixerPts - frameMs_) {
            qInfo().noquote() << QStringLiteral("[FIX_DELAY_ALIGN] lineId=%1 | avframe.pts=%2 | mixerPts=%3 | "
                                                "delta=%4ms | snap to mixerPts")
                                     .arg(slot)
                                     .arg(devicePts)
                                     .arg(mixerPts)
                                     .arg(mixerPts - devicePts);
            line.linePts = mixerPts;
        } else {
            line.linePts = devicePts;
        }
        qInfo().noquote() << QStringLiteral("[FIRST_FRAME] lineId=%1 | linePts=%2 | mixerPts=%3 | gap=%4ms | "
                                            "mixerStarted=%5")
                                 .arg(slot)
                                 .arg(line.linePts)
                                 .arg(mixerPts)
                                 .arg(line.linePts - mixerPts)
                                 .arg(mixerStarted_.load() ? 1 : 0);
        qInfo().noquote() << QStringLiteral("[REANCHOR] lineId=%1 | newLinePts=%2 | oldMixerPts=%3 | wall=%4 | "
                                            "lagWall=%5ms")
                                 .arg(slot)
                                 .arg(line.linePts)
                                 .arg(mixerPts)
                                 .arg(wall())
                                 .arg(wall() - line.linePts);
    } else {
        // Records how far this frame is from where the line stands, for the next frame's reset
        // check; a line more than one chunk behind the timeline is snapped forward to it.
        line.lastDelta = pts - line.linePts;
        if (mixerPts > 0 && mixerPts - line.linePts > frameMs_) {
            qInfo().noquote() << QStringLiteral("[FIX_LINEPTS_CATCH_UP] lineId=%1 | lag=%2ms | linePts=%3 | "
                                                "mixerPts=%4 | snap linePts forward")
                                     .arg(slot)
                                     .arg(mixerPts - line.linePts)
                                     .arg(line.linePts)
                                     .arg(mixerPts);
            line.linePts = mixerPts;
            if (line.compensator)
                line.compensator->reset();
        }
    }
    line.lastPts = pts;

    // A network line that resumes after a gap gets silence for it.
    if (network && line.ready && line.linePts != 0) {
        const std::int64_t delta = pts - line.linePts;
        if (delta > kSilentInsertThresholdMs) {
            // The silence goes before the frame: the frame's bytes wait in
            // the reused frame meanwhile (a frame that cannot wait is lost).
            if (place) {
                std::uint8_t *held = bytes > 0 ? convertedData(line, converted) : nullptr;
                if (held)
                    std::memcpy(held, place, static_cast<std::size_t>(bytes));
                else
                    bytes = 0;
                place = nullptr;
            }
            // Rounded to whole chunks by taking half a chunk off first: a 100 ms gap gives
            // (100-10)/20 = 4 chunks, 61 ms gives 2, and 610 ms or more gives the cap of 30.
            const std::int64_t n = std::min<std::int64_t>((delta - frameMs_ / 2) / frameMs_, kMaxSilentChunks);
            int inserted = 0;
            for (std::int64_t i = 0; i < n; ++i) {
                // Stops at the first short write, leaving the rest of the gap unfilled.
                if (ring.write(silence_.data(), static_cast<std::uint32_t>(frameBytes_))
                    != static_cast<std::uint32_t>(frameBytes_))
                    break;
                ++inserted;
            }
            if (inserted > 0) {
                qInfo().noquote() << QStringLiteral("[CL_SILENT_INSERT] lineId=%1 | type=%2 | delta=%3ms | "
                                                    "threshold=%4ms | inserted=%5")
                                         .arg(slot)
                                         .arg(QStringLiteral("NET"))
                                         .arg(delta)
                                         .arg(kSilentInsertThresholdMs)
                                         .arg(inserted);
            }
        }
    }

    // A frame converted in the ring had its room; one in the reused frame
    // gets room from the oldest chunks.
    if (place) {
        // Commits the converted size, which may be less than the room reserved.
        ring.commitWrite(static_cast<std::uint32_t>(bytes));
    } else if (bytes > 0) {
        // Oldest chunks are evicted until the used size plus the new bytes fits the capacity or
        // none is left; the sum is taken in 64 bits.
        int evicted = 0;
        const std::uint64_t capacity = ring.getCapacity();
        while (std::uint64_t(ring.getUsedSize()) + std::uint64_t(bytes) > capacity
               && evictOldestChunk(static_cast<int>(slot)))
            ++evicted;
        noteEvictions(static_cast<int>(slot), evicted);
        // A write that returns all bits set counts as an overflow and its bytes are lost; count
        // and log are per slot.
        if (ring.write(line.convertedFrame->data[0], static_cast<std::uint32_t>(bytes))
            == static_cast<std::uint32_t>(-1)) {
            LineDiagnostics &d = diag_[slot];
            ++d.overflowCount;
            if (logDue(d.overflowTimer, kDiagIntervalMs)) {
                qWarning().noquote()
                    << QStringLiteral("[DIAG_OVERFLOW] index=%1, lineId=%2, linePts=%3, mixerPts_=%4, "
                                      "gap=%5, ringUsed=%6, ringTotal=%7, overflowCount=%8")
                           .arg(lineId)
                           .arg(slot)
                           .arg(line.linePts)
                           .arg(mixerPts)
                           .arg(line.linePts - mixerPts)
                           .arg(ring.getUsedSize())
                           .arg(ring.getCapacity())
                           .arg(d.overflowCount);
            }
        }
    }

    // Whole frames of the ring become chunks, each as long on the timeline
    // as the correction in force makes it.
    const int readyFrameNum = (network ? netSafety_.load() : usbSafety_.load()) + 1;
    const int compensation = line.compensator ? line.compensator->compensation() : 0;
    // A zero sample rate leaves the factor at 1.
    const double stepFactor = sampleRate_ > 0 ? static_cast<double>(compensation) / sampleRate_ + 1.0 : 1.0;
    bool pastEnd = false;
    // The queue's length with the last chunk in it, as its push told it.
    std::size_t queued = 0;
    bool pushed = false;
    // Chunks that found the queue past the depth of an output that still
    // fills up, and past that of a playing one: each asks for a step.
    int pastFillingDepth = 0;
    int pastPlayingDepth = 0;
    // Each whole chunk the ring can hand out becomes a chunk stamped with linePts and the ring's
    // current generation; pastEnd reports the ring running past its end while cutting.
    while (std::uint8_t *data = ring.getNextFragmentedPtr(&pastEnd)) {
        AudioChunk *chunk = acquireChunk();
        chunk->data = data;
        chunk->size = frameBytes_;
        chunk->channels = frame->ch_layout.nb_channels;
        chunk->pts = line.linePts;
        chunk->ringEpoch = line.ringEpoch;
        // The step is 20 ms scaled by the factor and truncated to whole milliseconds: compensation
        // 480 gives 20.2, a 20 ms step; -480 gives 19.8, a 19 ms step.
        line.linePts += static_cast<std::int64_t>(frameMs_ * stepFactor);
        queued = pushChunk(static_cast<int>(slot), chunk);
        pushed = true;
        // Counted only while the timeline runs: with ready depth N, a queue above N is past the
        // filling depth and one above N+2 past the playing depth. Example N=2: length 3 counts
        // once, length 5 in both.
        if (mixerStarted_.load()) {
            pastFillingDepth += queued > static_cast<std::size_t>(readyFrameNum - 1) + 1 ? 1 : 0;
            pastPlayingDepth += queued > static_cast<std::size_t>(readyFrameNum - 1) + 3 ? 1 : 0;
        }
    }
    if (pastEnd)
        qWarning().noquote() << "getNextFragmentedPtr overflow when fragment data !!! index:" << lineId
                             << "lineId:" << slot;

    // Readiness, and the first ready line starts the timeline.
    const std::size_t ready = static_cast<std::size_t>(readyFrameNum);
    // With no new chunk, the line's present queue length decides readiness.
    if (!pushed)
        queued = line.dataQueue.size();
    // Set once the queue reaches its depth and never cleared here; finishReset clears it on a
    // stream-on reset.
    if (!line.ready && queued >= ready)
        line.ready = true;
    // Before the timeline starts, a queue beyond twice the depth is cut back to the depth by
    // evicting the oldest: depth 2 and 5 queued evicts 3. One trim log timer serves all lines.
    if (!mixerStarted_.load() && queued > 2 * ready) {
        int trimmed = 0;
        while (line.dataQueue.size() > ready && evictOldestChunk(static_cast<int>(slot)))
            ++trimmed;
        trimmedTotal_ += trimmed;
        if (logDue(trimTimer_, kDiagIntervalMs)) {
            qWarning().noquote() << QStringLiteral("[STARTUP_TRIM] lineId=%1 | trimmed=%2 | total=%3 | dataQueue=%4 | "
                                                   "readyFrameNum=%5 | ringUsed=%6/%7")
                                        .arg(slot)
                                        .arg(trimmed)
                                        .arg(trimmedTotal_)
                                        .arg(line.dataQueue.size())
                                        .arg(readyFrameNum)
                                        .arg(ring.getUsedSize())
                                        .arg(ring.getCapacity());
        }
    }
    // The first line ready before the timeline starts becomes the reference: the timeline begins
    // at the timestamp its next chunk will get, takes its time base, and one request starts the
    // first step. A pending xrun becomes a discontinuity mark here.
    if (line.ready && !mixerStarted_.load()) {
        mixerPts_.store(line.linePts);
        mixerTimeBase_.store(line.timeBase);
        refLine_.store(static_cast<std::int32_t>(slot));
        if (xrunPending_.exchange(false))
            markDiscontinuity_.store(true);
        mixerStarted_.store(true);
        requestQueue_.push(true);
        qInfo().noquote() << "[PULL_MODE] Mixer stream init | refLine:" << slot << "| mixerPts:" << mixerPts_.load()
                          << "| readyFrameNum:" << readyFrameNum << "| preFill:" << 1 << "| linePts:" << line.linePts;
        qInfo().noquote() << QStringLiteral("[REANCHOR_APPLY] refLine=%1 | mixerPts=%2 | wall=%3 | lagWall=%4ms")
                                 .arg(slot)
                                 .arg(mixerPts_.load())
                                 .arg(wall())
                                 .arg(wall() - mixerPts_.load());
    }
    stateLock.unlock();

    // Which depth holds is asked only of a queue past the shallower one, and
    // after the line state is unlocked: the answer comes from the output
    // side, which may itself be calling in here. Asking on every frame took
    // a lock the mix-in thread takes on every step.
    if (pastFillingDepth > 0) {
        // Copying the shared holder keeps the function alive through the call even if it is
        // swapped meanwhile.
        std::shared_ptr<const std::function<bool()>> bufferingFn;
        {
            std::lock_guard<std::mutex> lock(outputFnMutex_);
            bufferingFn = outputBufferingFn_;
        }
        // Playing means a buffering function is set, non-empty, and answers false; with none set
        // the output counts as filling, so every chunk past the filling depth asks for a step.
        const bool outputPlaying = bufferingFn && *bufferingFn && !(*bufferingFn)();
        // One mix request per counted chunk.
        for (int i = outputPlaying ? pastPlayingDepth : pastFillingDepth; i > 0; --i)
            requestQueue_.push(true);
    }
    return 0;
}
