/*
 * Registers and attaches a pass-through engine filter that timestamps frames for latency
 * measurement. The filter type is registered once per process, or again after resetForTests;
 * attachTo registers on demand and adds at most one tap, found by its display name, to a source.
 * The video callback turns each frame's nanosecond timestamp into milliseconds and reports it,
 * with the current wall clock, to the canvas capture history and the latency tracker.
 */
#include "ObsFrameTapFilter.h"

#include "CanvasCapture.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDebug>

#include <atomic>

namespace {

constexpr const char *kTypeId = "vx_frame_tap";
constexpr const char *kTapName = "VX Frame Tap (debug)";
// The stage the latency window shows as the engine taking the frame.
constexpr int kTapStage = 7;

std::atomic<bool> g_registered{false};
obs_source_info g_info = {};

const char *frameTapGetName(void *)
{
    return kTapName;
}

void *frameTapCreate(obs_data_t *, obs_source_t *source)
{
    // The source pointer is returned only so the filter has non-null data; the tap keeps no state
    // of its own.
    return source;
}

void frameTapDestroy(void *)
{
}

obs_source_frame *frameTapFilterVideo(void *, obs_source_frame *frame)
{
    if (!frame)
        return nullptr;
    // The camera path sets the timestamp to the frame's pts in ms, in ns.
    const std::int64_t tsMs = std::int64_t(frame->timestamp / 1000000u);
    recordObsFrameEntry(vx::wallclock::nowMs(), tsMs);
    LatencyTracker::getInstance().mark(kTapStage, tsMs);
    return frame;
}

} // namespace

void ObsFrameTap::registerFilterType()
{
    bool expected = false;
    // Only the caller that flips the flag from false to true registers, even when several callers
    // race.
    if (!g_registered.compare_exchange_strong(expected, true))
        return;
    g_info = {};
    g_info.id = kTypeId;
    g_info.type = OBS_SOURCE_TYPE_FILTER;
    g_info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_ASYNC;
    g_info.get_name = frameTapGetName;
    g_info.create = frameTapCreate;
    g_info.destroy = frameTapDestroy;
    g_info.filter_video = frameTapFilterVideo;
    obs_register_source_s(&g_info, sizeof(obs_source_info));
    qInfo() << "[FRAME-TAP] filter type registered:" << kTypeId;
}

void ObsFrameTap::resetForTests()
{
    g_registered.store(false);
}

void ObsFrameTap::attachTo(obs_source_t *source)
{
    if (!source)
        return;
    registerFilterType();
    // Looked up by display name, so any filter of that name on the source counts as the tap; the
    // reference the lookup returns is released at once.
    if (obs_source_t *existing = obs_source_get_filter_by_name(source, kTapName)) {
        obs_source_release(existing);
        return;
    }
    obs_source_t *filter = obs_source_create_private(kTypeId, kTapName, nullptr);
    if (!filter) {
        qCritical() << "[FRAME-TAP] create filter failed";
        return;
    }
    obs_source_filter_add(source, filter);
    // The source now holds the filter, so this call's own reference is dropped.
    obs_source_release(filter);
    qInfo() << "[FRAME-TAP] attached to source" << obs_source_get_name(source);
}

bool configureSourceTransfer(obs_source_t *, int)
{
    return true;
}
