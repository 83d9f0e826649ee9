#include "CanvasChange.h"

#include "VXOBSManager.h"

#include <obs.h>

#include <QByteArray>

#include <atomic>
#include <cstring>
#include <mutex>

namespace canvas_change {
namespace {

std::atomic<std::uint64_t> g_changes{1};
std::mutex g_hooksMutex;

// Graphics thread only.
std::uint64_t g_scannedAt = 0;
bool g_animated = false;

void onAnySignal(void *, const char *, calldata_t *)
{
    markChanged();
}

// Once per handler, however often the hooks are installed.
void watchSource(obs_source_t *source)
{
    if (!source)
        return;
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    signal_handler_disconnect_global(handler, &onAnySignal, nullptr);
    signal_handler_connect_global(handler, &onAnySignal, nullptr);
}

void onCoreSignal(void *, const char *signal, calldata_t *data)
{
    // A new source's own signals (settings, filters, scene items) count
    // from its creation on; its handler goes with it.
    if (std::strcmp(signal, "source_create") == 0)
        watchSource(static_cast<obs_source_t *>(calldata_ptr(data, "source")));
    markChanged();
}

bool isAnimatedPicture(obs_source_t *source)
{
    const char *id = obs_source_get_unversioned_id(source);
    if (!id || std::strcmp(id, "image_source") != 0)
        return false;
    obs_data_t *settings = obs_source_get_settings(source);
    const QByteArray file = QByteArray(obs_data_get_string(settings, "file")).toLower();
    obs_data_release(settings);
    return file.endsWith(".gif");
}

// A camera source of the program: its pictures arrive only through the
// pacer, which counts them, and leave only through a clear marked as a
// change.
bool isPacedCamera(obs_source_t *source)
{
    const char *id = obs_source_get_unversioned_id(source);
    return id && std::strcmp(id, VXOBSManager::kCameraSourceType) == 0;
}

bool animatedInput(void *param, obs_source_t *source)
{
    if (!obs_source_showing(source) || !obs_source_enabled(source) || isPacedCamera(source))
        return true;
    const std::uint32_t flags = obs_source_get_output_flags(source);
    if ((flags & OBS_SOURCE_ASYNC_VIDEO) == OBS_SOURCE_ASYNC_VIDEO || isAnimatedPicture(source)) {
        *static_cast<bool *>(param) = true;
        return false;
    }
    return true;
}

} // namespace

std::uint64_t changeCount()
{
    return g_changes.load(std::memory_order_acquire);
}

void markChanged()
{
    g_changes.fetch_add(1, std::memory_order_acq_rel);
}

void installEngineHooks()
{
    // Not once per process: an engine shut down and started again has new
    // handlers without the hooks. Installing twice connects nothing twice.
    std::lock_guard lock(g_hooksMutex);
    signal_handler_t *core = obs_get_signal_handler();
    signal_handler_disconnect_global(core, &onCoreSignal, nullptr);
    signal_handler_connect_global(core, &onCoreSignal, nullptr);
    const auto watch = [](void *, obs_source_t *source) {
        watchSource(source);
        obs_source_enum_filters(
            source, [](obs_source_t *, obs_source_t *filter, void *) { watchSource(filter); }, nullptr);
        return true;
    };
    obs_enum_sources(watch, nullptr);
    obs_enum_scenes(watch, nullptr);
    markChanged();
}

bool animatedContentShowing()
{
    const std::uint64_t now = changeCount();
    if (now != g_scannedAt) {
        g_scannedAt = now;
        bool animated = false;
        obs_enum_sources(&animatedInput, &animated);
        g_animated = animated;
    }
    return g_animated;
}

RedrawGate::Action RedrawGate::onTick(std::uint64_t stamp, bool animated, std::int64_t nowMs)
{
    if (pending_ || animated || stamp != lastStamp_) {
        pending_ = false;
        lastStamp_ = stamp;
        lastCopyMs_ = nowMs;
        return Action::Draw;
    }
    if (nowMs - lastCopyMs_ >= kProbeIntervalMs) {
        lastCopyMs_ = nowMs;
        return Action::Probe;
    }
    return Action::Skip;
}

} // namespace canvas_change
