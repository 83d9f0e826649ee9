// The canvas's wall-clock timestamps: the engine-entry history, the latency
// gauge and CanvasCapture::alignCanvasPts.

#include "CanvasCapture.h"

#include "CanvasPixelFormats.h"
#include "EngineClock.h"
#include "frameworks/qt/tool/WallClock.h"

#include <obs.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include <cstdlib>

// Ring of wall-time and pts pairs for network frames entering the engine, written by
// recordObsFrameEntry and searched backwards by alignCanvasPts.
ObsFrameEntry obsFrameEntries[kObsFrameEntryCount];
std::atomic<std::uint32_t> obsFrameEntryIndex{0};
// The newest pts on its own, so a change can be seen without scanning the ring; 0 until a frame is
// recorded.
std::atomic<std::int64_t> lastObsFrameEntryPts{0};

namespace {

// Gauge state, fed from the network capturer's thread and read on the
// engine's video thread.
std::atomic<std::int64_t> gaugeEstimateQ10{-1};
// The last accepted sample, kept for the logs.
std::atomic<std::int64_t> gaugeLastSampleMs{0};
// The time of the last markLatencyGaugeAlive; samples are accepted only within 2 s of it.
std::atomic<std::int64_t> gaugeLastAliveMs{0};
// The time of the last accepted sample; the gauge reads as stale 2 s after it.
std::atomic<std::int64_t> gaugeLastFeedMs{0};
std::atomic<std::uint64_t> gaugeSnapCount{0};
std::atomic<std::uint64_t> gaugeClampCount{0};

constexpr std::int64_t kGaugeWindowMs = 2000;
constexpr std::int64_t kGaugeMinMs = 200;
constexpr std::int64_t kGaugeMaxMs = 10000;
constexpr std::int64_t kGaugeSnapMs = 500;

constexpr std::int64_t kPipeMaxMs = 500;
constexpr std::int64_t kDisplayFreshMs = 500;
constexpr std::int64_t kDisplayBiasMs = 30;
constexpr std::int64_t kSpikeMs = 500;
constexpr std::int32_t kSpikeConfirmFrames = 3;
constexpr std::int64_t kNominalFrameMs = 33;
constexpr std::int64_t kLogSpacingMs = 1000;
constexpr std::int64_t kAnchorHorizonMs = 30000;
constexpr std::int64_t kBridgeCapMs = 1000;
constexpr std::int64_t kBridgeFloorMs = 16;
constexpr std::int64_t kBridgeDecayMs = 8;
constexpr std::uint64_t kSummaryEvery = 512;

// Every one of the AVFrame's 8 plane slots is written, so no plane pointer from an earlier frame
// survives.
constexpr int kPlaneSlots = 8;

std::int64_t nsToMs(std::uint64_t ns)
{
    // Rescales with round-to-nearest: 1,500,000 ns gives 2 ms.
    return av_rescale_q(std::int64_t(ns), AVRational{1, 1000000000}, AVRational{1, 1000});
}

} // namespace

void recordObsFrameEntry(std::int64_t wallMs, std::int64_t ptsMs)
{
    // The mask wraps the index only because kObsFrameEntryCount must be a power of two; the last
    // slot plus one masks to 0.
    const std::uint32_t slot = (obsFrameEntryIndex.load(std::memory_order_relaxed) + 1) & (kObsFrameEntryCount - 1);
    ObsFrameEntry &entry = obsFrameEntries[slot];
    // Time last: a reader never pairs the new pts with the old time.
    entry.wallMs.store(0, std::memory_order_release);
    entry.ptsMs.store(ptsMs, std::memory_order_release);
    entry.wallMs.store(wallMs, std::memory_order_release);
    // The index is published only after the entry is complete, so a reader starting from it finds
    // both fields written.
    obsFrameEntryIndex.store(slot, std::memory_order_release);
    lastObsFrameEntryPts.store(ptsMs, std::memory_order_release);
}

// Returns every ring slot, the index and all gauge state to their initial values; CanvasCapture's
// own per-capture fields are not touched.
void resetCanvasPtsStateForTests()
{
    for (ObsFrameEntry &entry : obsFrameEntries) {
        entry.wallMs.store(0);
        entry.ptsMs.store(0);
    }
    obsFrameEntryIndex.store(0);
    lastObsFrameEntryPts.store(0);
    gaugeEstimateQ10.store(-1);
    gaugeLastSampleMs.store(0);
    gaugeLastAliveMs.store(0);
    gaugeLastFeedMs.store(0);
    gaugeSnapCount.store(0);
    gaugeClampCount.store(0);
}

void markLatencyGaugeAlive()
{
    gaugeLastAliveMs.store(vx::wallclock::nowMs());
}

void feedLatencyGauge(std::int64_t latencyMs)
{
    const std::int64_t now = vx::wallclock::nowMs();
    // A sample arriving more than 2 s after the last alive mark is dropped without being counted.
    if (now - gaugeLastAliveMs.load() > kGaugeWindowMs)
        return;
    // A sample outside 200 to 10000 ms is counted as clamped and dropped; the estimate and the
    // last sample stay as they were.
    if (latencyMs < kGaugeMinMs || latencyMs > kGaugeMaxMs) {
        gaugeClampCount.fetch_add(1);
        return;
    }
    gaugeLastSampleMs.store(latencyMs);
    const std::int64_t estimate = gaugeEstimateQ10.load();
    // The estimate is held as ms × 1024 so the 1/128 smoothing keeps sub-millisecond steps; -1
    // means no estimate yet, and the first sample is taken as it is.
    const std::int64_t sampleQ10 = latencyMs * 1024;
    if (estimate < 0) {
        gaugeEstimateQ10.store(sampleQ10);
    } else {
        const std::int64_t current = estimate >> 10;
        // A sample more than 500 ms off the estimate replaces it outright: an estimate of 300 ms
        // and a sample of 900 ms snaps to 900.
        if (latencyMs - current > kGaugeSnapMs || current - latencyMs > kGaugeSnapMs) {
            gaugeSnapCount.fetch_add(1);
            gaugeEstimateQ10.store(sampleQ10);
        } else {
            // Exponential average with weight 1/128: an estimate of 300 ms and a sample of 428 ms
            // moves it up by exactly 1 ms.
            gaugeEstimateQ10.store(estimate + ((sampleQ10 - estimate) >> 7));
        }
    }
    gaugeLastFeedMs.store(now);
}

bool readLatencyGauge(std::uint64_t *latencyMs)
{
    const std::int64_t estimate = gaugeEstimateQ10.load();
    // Dropped or clamped samples never refresh gaugeLastFeedMs, so a stream of rejected samples
    // still lets the gauge go stale.
    if (estimate < 0 || vx::wallclock::nowMs() - gaugeLastFeedMs.load() > kGaugeWindowMs)
        return false;
    if (latencyMs)
        *latencyMs = std::uint64_t(estimate >> 10);
    return true;
}

std::int64_t latencyGaugeLastSample()
{
    return gaugeLastSampleMs.load();
}

std::uint64_t latencyGaugeSnapCount()
{
    return gaugeSnapCount.load();
}

std::uint64_t latencyGaugeClampCount()
{
    return gaugeClampCount.load();
}

std::int64_t latencyGaugeEstimateQ10()
{
    return gaugeEstimateQ10.load();
}

// Gives a composed canvas frame a pts in milliseconds on the wall-clock axis, in one of three
// modes. Display uses the network frame on screen plus a bias, when the gauge is live and that
// frame changed recently. Latency carries the pts forward from the last display pts, or uses now
// minus the gauge. ComposeWallClock moves the engine's compose time onto the wall clock. Mode
// changes and confirmed jumps are bridged by a decaying offset, output pts never go backwards, and
// the AVFrame's planes point into the engine's buffers.
void CanvasCapture::alignCanvasPts(const video_data *in, AVFrame *out)
{
    const std::int64_t now = vx::wallclock::nowMs();
    out->format = pixelFormat_;
    out->width = width_;
    out->height = height_;

    // Both values are in engine milliseconds; their difference is how long ago the engine composed
    // this frame.
    const std::int64_t frameMs = nsToMs(in->timestamp);
    const std::int64_t engineNowMs = nsToMs(vx::engineclock::nowNs());
    std::int64_t pipeMs = 0;

    // The pts of the network frame the engine had taken when it composed
    // this canvas frame.
    std::int64_t entry = -1;
    const std::int64_t latest = lastObsFrameEntryPts.load(std::memory_order_acquire);
    if (latest >= 1) {
        // The entry age is measured only when the latest pts changes, as wall time now minus that
        // pts, and entryChangedAtMs_ records when this happened.
        if (latest != lastSeenEntryPts_) {
            lastSeenEntryPts_ = latest;
            entryAgeMs_ = now - latest;
            entryChangedAtMs_ = now;
        }
        pipeMs = engineNowMs - frameMs;
        entry = latest;
        // The history is searched only for a plausible pipeline delay of 1 to 500 ms; otherwise
        // the newest entry stands.
        if (pipeMs >= 1 && pipeMs <= kPipeMaxMs) {
            const std::int64_t composedAt = now - pipeMs;
            // Walks back from the newest entry to the first one recorded no later than the compose
            // moment. With entries at 1000, 1033 and 1066 ms and composedAt 1050, it takes the pts
            // recorded at 1033. Zeroed entries are skipped, and if none qualifies, entry stays the
            // latest pts.
            std::uint32_t slot = obsFrameEntryIndex.load(std::memory_order_acquire);
            for (int i = 0; i < kObsFrameEntryCount; ++i) {
                const ObsFrameEntry &candidate = obsFrameEntries[slot];
                const std::int64_t wallMs = candidate.wallMs.load(std::memory_order_acquire);
                if (wallMs > 0 && wallMs <= composedAt) {
                    const std::int64_t pts = candidate.ptsMs.load(std::memory_order_acquire);
                    entry = pts > 0 ? pts : latest;
                    break;
                }
                // Steps back one slot with wrap; adding the count first takes slot 0 to the last
                // slot.
                slot = (slot + kObsFrameEntryCount - 1) & (kObsFrameEntryCount - 1);
            }
        }
    }

    std::uint64_t gaugeValue = 0;
    const bool gaugeOk = readLatencyGauge(&gaugeValue);
    const std::int64_t gaugeMs = std::int64_t(gaugeValue);
    // Used only in the logs; -1 while entryAgeMs_ is negative.
    const std::int64_t queueMs = entryAgeMs_ < 0 ? -1 : entryAgeMs_ - gaugeMs;

    std::int64_t p = 0;
    // Display mode needs a live gauge, a known entry and an entry that changed within the last 500
    // ms; a frozen network picture falls through to the other modes.
    if (gaugeOk && entry > 0 && entryChangedAtMs_ >= 0 && now - entryChangedAtMs_ <= kDisplayFreshMs) {
        std::int64_t candidate = entry + kDisplayBiasMs;
        ptsMode_ = std::int32_t(CanvasPtsMode::Display);
        // The first Display frame after other modes starts the spike reference at its own value.
        if (spikeRefPts_ < 0)
            spikeRefPts_ = candidate;
        // A jump of more than 500 ms over the reference is held for two frames, each replaced by
        // the reference plus one nominal frame; a third jumping frame in a row is followed. With
        // reference 10000 and candidates 10700, 10733 and 10766, the output is 10033, then 10066,
        // then 10766.
        if (candidate - spikeRefPts_ > kSpikeMs) {
            ++spikeHold_;
            if (spikeHold_ < kSpikeConfirmFrames) {
                ++spikeBlocked_;
                if (now - lastSpikeLogMs_ >= kLogSpacingMs) {
                    lastSpikeLogMs_ = now;
                    log("[CANVAS-SPIKE-GATE] blocked jump=" + std::to_string(candidate - spikeRefPts_)
                            + "ms | pureRendered=" + std::to_string(entry) + " | ref=" + std::to_string(spikeRefPts_)
                            + " | inst=" + std::to_string(latencyGaugeLastSample()) + " | hold="
                            + std::to_string(spikeHold_) + " | blk=" + std::to_string(spikeBlocked_),
                        0);
                }
                candidate = spikeRefPts_ + kNominalFrameMs;
            } else {
                ++spikeConfirmed_;
                log("[CANVAS-SPIKE-GATE] real jump confirmed: follow to " + std::to_string(candidate) + " (ref="
                        + std::to_string(spikeRefPts_) + ", confirm=" + std::to_string(spikeConfirmed_) + ")",
                    0);
                spikeConfirmEvent_ = true;
                spikeHold_ = 0;
            }
        } else {
            // A frame within range resets the hold, so spikes that are not consecutive never add
            // up to a confirmation.
            spikeHold_ = 0;
        }
        spikeRefPts_ = candidate;
        // Within Display, a pts not above the last aligned one is moved 1 ms past it; on entry
        // from another mode, the bridge below handles the step instead.
        if (prevPtsMode_ == std::int32_t(CanvasPtsMode::Display) && lastAlignedPts_ > 0 && candidate <= lastAlignedPts_) {
            candidate = lastAlignedPts_ + 1;
            ++monoGuardHits_;
        }
        p = candidate;
        lastDisplayPts_ = p;
        lastDisplayAtMs_ = now;
        // onGaugeAxis_ records whether the pts comes from a gauge-based mode, and counts each
        // switch into or out of them.
        if (!onGaugeAxis_) {
            onGaugeAxis_ = true;
            ++axisSwitches_;
        }
        ++displayFrames_;
        if (++alignedFrames_ % kSummaryEvery == 0) {
            log("[CANVAS-PTS-ALIGN] mode=display | lag=" + std::to_string(gaugeMs) + "ms | inst="
                    + std::to_string(latencyGaugeLastSample()) + " | queueMs=" + std::to_string(queueMs)
                    + "ms | pipeMs=" + std::to_string(pipeMs) + " | bias=" + std::to_string(kDisplayBiasMs)
                    + " | aligned=" + std::to_string(alignedFrames_) + " | dispAxis=" + std::to_string(displayFrames_)
                    + " | dispFb=" + std::to_string(latencyFrames_) + " | fallback="
                    + std::to_string(composeFallbackFrames_) + " | monoGuard=" + std::to_string(monoGuardHits_)
                    + " | spikeBlk=" + std::to_string(spikeBlocked_) + " | spikeConf="
                    + std::to_string(spikeConfirmed_) + " | bridge=" + std::to_string(bridgeOffsetMs_) + "ms/"
                    + std::to_string(bridgesBuilt_) + "b/" + std::to_string(bridgePassThroughs_) + "p"
                    + " | axisSwitch=" + std::to_string(axisSwitches_) + " | gaugeSnap="
                    + std::to_string(latencyGaugeSnapCount()) + " | gaugeClamp="
                    + std::to_string(latencyGaugeClampCount()),
                0);
        }
    } else {
        // Leaving Display resets the spike gate, so the next Display frame starts from its own
        // pts.
        spikeRefPts_ = -1;
        spikeHold_ = 0;
        if (gaugeOk) {
            ++latencyFrames_;
            ptsMode_ = std::int32_t(CanvasPtsMode::Latency);
            // For up to 30 s after the last Display frame, the pts runs on from it at wall-clock
            // speed: a last display pts of 5000 at wall 20000 gives 5100 at wall 20100.
            if (lastDisplayAtMs_ > 0 && now - lastDisplayAtMs_ <= kAnchorHorizonMs) {
                p = lastDisplayPts_ + (now - lastDisplayAtMs_);
                ++latencyAnchoredFrames_;
            } else {
                // After that horizon, the pts is wall time minus the smoothed latency.
                p = now - gaugeMs;
                ++latencyGaugeFrames_;
            }
            if (lastAlignedPts_ > 0 && p <= lastAlignedPts_) {
                p = lastAlignedPts_ + 1;
                ++monoGuardHits_;
            }
            if (!onGaugeAxis_) {
                onGaugeAxis_ = true;
                ++axisSwitches_;
            }
            if (++alignedFrames_ % kSummaryEvery == 0) {
                log("[CANVAS-PTS-ALIGN] mode=ema | lag=" + std::to_string(gaugeMs) + "ms | inst="
                        + std::to_string(latencyGaugeLastSample()) + " | queueMs=" + std::to_string(queueMs) + "ms"
                        + " | b2Anc=" + std::to_string(latencyAnchoredFrames_) + " | b2Ema="
                        + std::to_string(latencyGaugeFrames_) + " | aligned=" + std::to_string(alignedFrames_)
                        + " | dispAxis=" + std::to_string(displayFrames_) + " | dispFb="
                        + std::to_string(latencyFrames_) + " | fallback=" + std::to_string(composeFallbackFrames_)
                        + " | monoGuard=" + std::to_string(monoGuardHits_) + " | bridge="
                        + std::to_string(bridgeOffsetMs_) + "ms/" + std::to_string(bridgesBuilt_) + "b/"
                        + std::to_string(bridgePassThroughs_) + "p" + " | axisSwitch="
                        + std::to_string(axisSwitches_) + " | gaugeSnap=" + std::to_string(latencyGaugeSnapCount())
                        + " | gaugeClamp=" + std::to_string(latencyGaugeClampCount()),
                    0);
            }
        } else {
            // The engine's compose time carried over to the wall clock.
            p = now - engineNowMs + frameMs;
            ptsMode_ = std::int32_t(CanvasPtsMode::ComposeWallClock);
            if (onGaugeAxis_) {
                onGaugeAxis_ = false;
                ++axisSwitches_;
                log("[CANVAS-PTS-ALIGN] gauge stale, fell back to compose wall clock | axisSwitch="
                        + std::to_string(axisSwitches_),
                    0);
            }
            ++composeFallbackFrames_;
        }
    }

    // A change of source, or a confirmed jump, would step the pts: bridge
    // the step and let the offset decay.
    const bool event = (prevPtsMode_ >= 0 && ptsMode_ != prevPtsMode_) || spikeConfirmEvent_;
    // A confirmed jump and a mode change in the same frame are logged as confirm.
    const char *label = spikeConfirmEvent_ ? "confirm" : "axisSwitch";
    spikeConfirmEvent_ = false;
    prevPtsMode_ = ptsMode_;
    // No bridge is built before the first frame has been output.
    if (event && lastOutputPts_ > 0) {
        // This offset places the frame one nominal frame after the last output: a last output of
        // 10000 and p of 9500 give a gap of 533, so the output is 10033.
        const std::int64_t gap = lastOutputPts_ - p + kNominalFrameMs;
        const std::int64_t size = std::llabs(gap);
        // Steps over 1 s pass through and drop any running offset; steps of 16 ms or less build
        // nothing and keep the old offset for this frame.
        if (size > kBridgeCapMs) {
            ++bridgePassThroughs_;
            bridgeOffsetMs_ = 0;
            log("[CANVAS-AXIS-BRIDGE] pass-through: gap=" + std::to_string(gap) + "ms exceeds bridge cap (event="
                    + label + ", pass=" + std::to_string(bridgePassThroughs_) + ")",
                0);
        } else if (size > kBridgeFloorMs) {
            bridgeOffsetMs_ = gap;
            ++bridgesBuilt_;
            if (now - lastBridgeLogMs_ >= kLogSpacingMs) {
                lastBridgeLogMs_ = now;
                log("[CANVAS-AXIS-BRIDGE] built: gap=" + std::to_string(gap) + "ms | event=" + label
                        + " | mode=" + std::to_string(ptsMode_) + " | build=" + std::to_string(bridgesBuilt_),
                    0);
            }
        }
    } else if (bridgeOffsetMs_ != 0) {
        // Otherwise the offset shrinks toward zero by up to 8 ms a frame, so an offset of 533 ms
        // is gone after 67 frames.
        const std::int64_t step = std::min<std::int64_t>(std::llabs(bridgeOffsetMs_), kBridgeDecayMs);
        bridgeOffsetMs_ += bridgeOffsetMs_ > 0 ? -step : step;
    }
    // The pts before the offset is kept, so the guards inside each mode compare values on the same
    // footing.
    lastAlignedPts_ = p;
    std::int64_t pts = p + bridgeOffsetMs_;
    // Final guard: output pts rise by at least 1 ms per frame whatever the bridge does.
    if (lastOutputPts_ > 0 && pts <= lastOutputPts_) {
        pts = lastOutputPts_ + 1;
        ++monoGuardHits_;
    }
    lastOutputPts_ = pts;
    out->pts = pts;
    out->time_base = AVRational{1, 1000};

    // The plane count comes from the format table; an unlisted format gives 0 and leaves every
    // plane null. The frame points into the engine's buffers and holds no copy of them.
    const canvas_formats::Entry *format = canvas_formats::find(pixelFormat_);
    const int planes = format ? format->planes : 0;
    for (int i = 0; i < kPlaneSlots; ++i) {
        out->data[i] = i < planes ? in->data[i] : nullptr;
        out->linesize[i] = i < planes ? int(in->linesize[i]) : 0;
    }
}
