/*
 * Draws one camera source into the canvas preview's texrender, rotated and mirrored about its
 * centre. setSource swaps the source and its transform under renderMutex_, and renderToTexrender
 * reads them under that same lock, so a render sees either all the old values or all the new ones.
 * Each render also keeps hasValidSource_ current: it becomes true once the source has a nonzero
 * size, and false when the source is null or 0x0. Each change queues hasValidSourceChanged.
 * placement turns the source size and transform into the orthographic extent and mirror scales
 * that the render uses.
 */
#include "PtzFramePreviewItemWin.h"

#include "app/code/obs_frontend/VXOBSApp.h"

#include <QCoreApplication>
#include <QDebug>

#include <obs.h>

namespace {

// Degrees times this gives radians, for example 90 degrees becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;

// Shared by every PTZ item: the first five renders and every 300th are logged.
std::atomic<int32_t> renderCount{0};

} // namespace

namespace ptz_preview {

Placement placement(uint32_t srcW, uint32_t srcH, float rotation, bool hFlip, bool vFlip)
{
    Placement result;
    // Only exact 90 or 270 swaps the sides: a 1920x1080 source at 90 gets outW 1080 and outH 1920,
    // while 180 keeps 1920x1080.
    const bool quarterTurn = rotation == 90.0f || rotation == 270.0f;
    result.outW = float(quarterTurn ? srcH : srcW);
    result.outH = float(quarterTurn ? srcW : srcH);
    // A 180 rotation is still transformed even though the extent is unchanged.
    result.transformed = rotation != 0.0f || hFlip || vFlip;
    result.scaleX = hFlip ? -1.0f : 1.0f;
    result.scaleY = vFlip ? -1.0f : 1.0f;
    return result;
}

} // namespace ptz_preview

PtzFramePreviewItemWin::PtzFramePreviewItemWin(QQuickItem *parent)
    : CanvasPreviewItemWin(parent)
{
}

PtzFramePreviewItemWin::~PtzFramePreviewItemWin()
{
    shutdownObsSide();
    if (qtSideReady.load())
        CanvasPreviewItemWin::cleanupRenderResources();
}

void PtzFramePreviewItemWin::componentComplete()
{
    qInfo() << "[PtzFramePreviewWin] componentComplete: registering with App()";
    QQuickItem::componentComplete();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The application object carries its VXOBSApp pointer as a void* property; if that is
        // null, the item is not registered.
        if (auto *obsApp = static_cast<VXOBSApp *>(app->property("VXOBSAppPtr").value<void *>()))
            obsApp->setPtzFramePreviewItem(this);
    }
    qInfo() << "[PtzFramePreviewWin] componentComplete: done, obsReady=" << obsReady.load();
}

bool PtzFramePreviewItemWin::changeValidity(bool valid)
{
    // exchange returns the old value, so an unchanged value neither signals nor reports true.
    if (hasValidSource_.exchange(valid) == valid)
        return false;
    // Queued, so the signal is emitted on the item's thread even when a render thread calls this.
    QMetaObject::invokeMethod(this, "hasValidSourceChanged", Qt::QueuedConnection);
    return true;
}

void PtzFramePreviewItemWin::setSource(obs_source *source, float rotation, bool hFlip, bool vFlip)
{
    const std::lock_guard<std::mutex> lock(renderMutex_);
    // A repeat of the current settings returns before logging or storing anything.
    if (source == source_.load() && rotation == rotation_.load() && hFlip == hFlip_.load() && vFlip == vFlip_.load())
        return;
    qInfo() << "[PtzFramePreviewWin] setSource: source=" << static_cast<void *>(source) << "rotation=" << rotation
            << "hFlip=" << hFlip << "vFlip=" << vFlip;
    source_.store(source);
    rotation_.store(rotation);
    hFlip_.store(hFlip);
    vFlip_.store(vFlip);
    // Only clearing is handled here; validity becomes true in a render, once the source reports a
    // nonzero size.
    if (!source && hasValidSource_.load() && changeValidity(false))
        qInfo() << "[PtzFramePreviewWin] hasValidSource -> false (source cleared)";
}

void PtzFramePreviewItemWin::resetRenderLogForTests()
{
    renderCount.store(0);
}

bool PtzFramePreviewItemWin::renderToTexrender()
{
    const std::lock_guard<std::mutex> lock(renderMutex_);
    // fetch_add returns the count before this render, so renders 0 to 4 are logged, then 300, 600
    // and so on.
    const int32_t c = renderCount.fetch_add(1);
    const bool logThis = c < 5 || c % 300 == 0;
    obs_source_t *source = source_.load();
    const float rotation = rotation_.load();
    if (logThis) {
        qInfo() << "[PtzFramePreviewWin] renderToTexrender #" << c << "source_=" << static_cast<void *>(source)
                << "rotation_=" << rotation;
    }
    if (!source) {
        if (logThis)
            qWarning() << "[PtzFramePreviewWin] renderToTexrender: source_ is null, skip";
        if (hasValidSource_.load() && changeValidity(false))
            qInfo() << "[PtzFramePreviewWin] hasValidSource -> false (source null)";
        return false;
    }
    const uint32_t srcW = obs_source_get_width(source);
    const uint32_t srcH = obs_source_get_height(source);
    if (srcW == 0 || srcH == 0) {
        if (logThis)
            qWarning() << "[PtzFramePreviewWin] renderToTexrender: source size 0x0, skip";
        if (hasValidSource_.load() && changeValidity(false))
            qInfo() << "[PtzFramePreviewWin] hasValidSource -> false (source size 0x0)";
        return false;
    }
    if (!hasValidSource_.load() && changeValidity(true))
        qInfo() << "[PtzFramePreviewWin] hasValidSource -> true (srcW=" << srcW << "srcH=" << srcH << ")";
    if (logThis)
        qInfo() << "[PtzFramePreviewWin] renderToTexrender: srcW=" << srcW << "srcH=" << srcH;

    const ptz_preview::Placement place = ptz_preview::placement(srcW, srcH, rotation, hFlip_.load(), vFlip_.load());
    // The extent equals the output size, so one unit is one source pixel.
    gs_ortho(0.0f, place.outW, 0.0f, place.outH, -100.0f, 100.0f);
    if (!place.transformed) {
        obs_source_video_render(source);
        return true;
    }
    // The transforms apply to the source in reverse order. The source's centre is moved to the
    // origin, mirrored, rotated, then moved to the extent's centre. At 90 degrees a 1920x1080
    // source ends up centred at (540, 960) in a 1080x1920 extent. Pushing and popping keeps the
    // matrix unchanged for later drawing.
    gs_matrix_push();
    gs_matrix_translate3f(place.outW / 2.0f, place.outH / 2.0f, 0.0f);
    gs_matrix_rotaa4f(0.0f, 0.0f, 1.0f, rotation * kDegreesToRadians);
    // The scale is applied only when at least one side is mirrored.
    if (place.scaleX != 1.0f || place.scaleY != 1.0f)
        gs_matrix_scale3f(place.scaleX, place.scaleY, 1.0f);
    gs_matrix_translate3f(-float(srcW) / 2.0f, -float(srcH) / 2.0f, 0.0f);
    obs_source_video_render(source);
    gs_matrix_pop();
    return true;
}
