/*
 * Shows the engine's composed canvas inside a QML item, in two halves that share atomics. On the
 * engine's graphics thread, each tick draws the main texture at the item's device-pixel size into
 * a texrender, stages it into the frame slot and emits frameReady. On the scene graph's render
 * thread, updatePaintNode builds the Qt side from the slot with throttled retries, uploads each
 * new picture and optionally samples a colour from it. initObsSide must run before any tick does
 * work, because obsReady gates the frame path; shutdownObsSide waits for the Qt side to let go
 * before the slot is destroyed. A change in sharedHandle's generation tells the Qt side to reopen
 * a resized slot.
 */
#include "CanvasPreviewItemWin.h"

#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/obs_core/ObsInjectPacer.h"
#include "app/code/obs_core/obs_compat.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QThread>
#include <QTimer>

#include <obs.h>

#include <algorithm>
#include <cmath>

namespace {

// Frame and paint counters start at 1, so logTurn is first true on the 300th call, then on the
// 600th, and so on.
constexpr int kLogEvery = 300;
constexpr int kDefaultHeight = 468;
constexpr int kDefaultWidth = 832;
constexpr int kResizeDebounceMs = 300;
// A gap between engine ticks of this many milliseconds or more is logged as a stall.
constexpr qint64 kStallGapMs = 200;
constexpr qint64 kStatWindowMs = 5000;
// Each iteration pumps events for up to 5 ms and then sleeps 1 ms, so the wait for the Qt side
// lasts at least 150 ms.
constexpr int kShutdownIterations = 150;
constexpr int kQtWaitMs = 100;
// Pick coordinates come in 1/10000 of the picture's width and height.
constexpr int kPickScale = 10000;

// Stage ids handed to LatencyTracker, in the order a picture passes them.
constexpr int kStageRenderEntry = 8;
constexpr int kStageScaled = 9;
constexpr int kStageCopied = 10;
constexpr int kStageSubmitted = 11;
constexpr int kStageShown = 12;

bool logTurn(int count)
{
    return count % kLogEvery == 0;
}

} // namespace

// --- plain pieces ------------------------------------------------------------

namespace canvas_preview {

// Falls back when either side rounds below one pixel. For example, a 0 x 0 item with a 1920 x 1080
// output gives 1920*468/1080 = 832, so 832 x 468. The qint64 keeps the product from overflowing.
QSize sharedTextureSize(const QSizeF &itemSize, qreal dpr, int outputWidth, int outputHeight)
{
    int width = int(itemSize.width() * dpr);
    int height = int(itemSize.height() * dpr);
    if (width < 1 || height < 1) {
        height = kDefaultHeight;
        width = outputHeight > 0 ? int(qint64(outputWidth) * kDefaultHeight / outputHeight) : kDefaultWidth;
    }
    return {width, height};
}

// With 10 or more failures, only paints whose number is a multiple of 120 try again, for example
// paint 240 but not paint 241.
bool InitRetry::shouldAttempt(int paint) const
{
    if (hardFailed_.load())
        return false;
    return failures_.load() < kFreeAttempts || paint % kThrottledEvery == 0;
}

int InitRetry::fail()
{
    // fetch_add returns the old count, so the +1 gives the new count; the 30th failure sets the
    // hard stop.
    const int failures = failures_.fetch_add(1) + 1;
    if (failures >= kHardLimit)
        hardFailed_.store(true);
    return failures;
}

void InitRetry::reset()
{
    failures_.store(0);
    hardFailed_.store(false);
}

// For pickX = 5000 and width = 1920, cx = 960 and the columns run from 958 to 962. For pickX = 0,
// cx = 0 and only columns 0 to 2 remain. Negative coordinates mean no pick point.
QRect pickBox(int pickX, int pickY, int width, int height)
{
    if (pickX < 0 || pickY < 0 || width < 1 || height < 1)
        return {};
    // The clamp keeps pickX = 10000 on the last column instead of one past it.
    const int cx = std::clamp(int(double(pickX) / kPickScale * width), 0, width - 1);
    const int cy = std::clamp(int(double(pickY) / kPickScale * height), 0, height - 1);
    const int left = std::max(cx - 2, 0);
    const int top = std::max(cy - 2, 0);
    const int right = std::min(cx + 3, width);
    const int bottom = std::min(cy + 3, height);
    // QRect's bottom-right corner is inclusive, hence the -1 on both exclusive ends.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// stride is in bytes per row. The box must lie inside the picture; the sums are 64-bit, and the
// average is truncated by integer division.
QColor averageBox(const std::uint8_t *bgra, int stride, const QRect &box)
{
    if (box.isEmpty())
        return {};
    qint64 blue = 0, green = 0, red = 0;
    for (int row = box.top(); row <= box.bottom(); ++row) {
        const std::uint8_t *pixel = bgra + qsizetype(row) * stride + qsizetype(box.left()) * 4;
        for (int column = 0; column < box.width(); ++column, pixel += 4) {
            blue += pixel[0];
            green += pixel[1];
            red += pixel[2];
        }
    }
    const qint64 count = qint64(box.width()) * box.height();
    return QColor(int(red / count), int(green / count), int(blue / count), 255);
}

SampledColour describeColour(const QColor &colour)
{
    // Qt's hslHue is -1 for grey, which matches SampledColour's default. The name is "#RRGGBB" in
    // upper case.
    return {colour.hslHue(), colour.hslSaturation(), colour.lightness(), colour.name().toUpper()};
}

} // namespace canvas_preview

// --- the item --------------------------------------------------------------------

CanvasPreviewItemWin::CanvasPreviewItemWin(QQuickItem *parent)
    : CanvasPreviewItemBase(parent)
{
}

CanvasPreviewItemWin::~CanvasPreviewItemWin()
{
    // Shutting down the engine side already waits for the Qt side. The qualified call then
    // releases whatever that wait did not, without virtual dispatch.
    shutdownObsSide();
    if (qtSideReady.load())
        CanvasPreviewItemWin::cleanupRenderResources();
}

qreal CanvasPreviewItemWin::devicePixelRatio() const
{
    QQuickWindow *w = window();
    return w ? w->devicePixelRatio() : 1.0;
}

QSize CanvasPreviewItemWin::pixelSize(const QSizeF &size) const
{
    const qreal dpr = devicePixelRatio();
    return {int(size.width() * dpr), int(size.height() * dpr)};
}

// Two paths. If already ready, only the slot is swapped for the new size; otherwise the device,
// slot, texrender, effects and engine callbacks are set up. Resetting qtInitRetry gives a Qt side
// that hard-failed another run.
bool CanvasPreviewItemWin::initObsSide(int outputWidth_, int outputHeight_)
{
    const bool wasReady = obsReady.load();
    qtInitRetry.reset();
    outputWidth = outputWidth_;
    outputHeight = outputHeight_;

    const qreal dpr = devicePixelRatio();
    const QSize size = canvas_preview::sharedTextureSize(QSizeF(width(), height()), dpr, outputWidth_, outputHeight_);
    const int w = size.width();
    const int h = size.height();
    qInfo() << "[CanvasPreviewWin] initObsSide:" << (wasReady ? "RESIZE" : "INIT") << "widget=" << width() << "x"
            << height() << "dpr=" << dpr << "sharedTex=" << w << "x" << h;

    if (wasReady) {
        // Hot swap: the frame path leaves the slot alone meanwhile, and the
        // Qt side keeps the old slot until it sees the new generation.
        obsReady.store(false);
        obs_enter_graphics();
        // The new slot is empty, and a still canvas asks for nothing.
        redrawGate.invalidate();
        // A failed swap leaves the old slot in place, so the item goes on showing pictures at the
        // old size.
        if (!createSharedTexture(w, h)) {
            qWarning() << "[CanvasPreviewWin] resize: slot creation failed";
            obsReady.store(true);
            obs_leave_graphics();
            return false;
        }
        obs_leave_graphics();
        obsReady.store(true);
        qInfo() << "[CanvasPreviewWin] resize: hot-swap OK, sharedTex=" << w << "x" << h;
        return true;
    }

    sharedTexWidth.store(w);
    sharedTexHeight.store(h);
    obs_enter_graphics();
    bool inGraphics = true;
    gs_effect_t *loadedLowres = nullptr;
    gs_effect_t *loadedBicubic = nullptr;
    // Undoes the set-up from whatever point it reached. Only effects loaded by this call are
    // destroyed; effects kept from earlier stay.
    const auto fail = [&] {
        if (!inGraphics)
            obs_enter_graphics();
        gs_texrender_destroy(texrender);
        texrender = nullptr;
        if (loadedLowres) {
            gs_effect_destroy(loadedLowres);
            lowresEffect = nullptr;
        }
        if (loadedBicubic) {
            gs_effect_destroy(loadedBicubic);
            bicubicEffect = nullptr;
        }
        destroyEngineResources();
        obs_leave_graphics();
        obsDevice = nullptr;
        return false;
    };

    if (!acquireObsDevice())
        return fail();
    if (!createSharedTexture(w, h))
        return fail();
    qInfo() << "[CanvasPreviewWin] shared texture created" << w << "x" << h;
    texrender = gs_texrender_create(GS_BGRA, GS_ZS_NONE);

    // Tries the engine's data search path first, then the libobs data folder two levels above the
    // executable.
    const auto loadEffect = [](const char *fileName) -> gs_effect_t * {
        if (char *path = obs_find_data_file(fileName)) {
            gs_effect_t *effect = gs_effect_create_from_file(path, nullptr);
            bfree(path);
            if (effect)
                return effect;
        }
        const QByteArray fallback =
            (QCoreApplication::applicationDirPath() + QStringLiteral("/../../data/libobs/") + QLatin1String(fileName))
                .toUtf8();
        return gs_effect_create_from_file(fallback.constData(), nullptr);
    };
    // Effects already loaded are reused; shutdownObsSide destroys them and sets them to null.
    if (!lowresEffect) {
        lowresEffect = loadedLowres = loadEffect("bilinear_lowres_scale.effect");
        qInfo() << "[CanvasPreviewWin] bilinear_lowres_scale.effect" << (lowresEffect ? "loaded OK" : "load FAILED");
    }
    if (!bicubicEffect) {
        bicubicEffect = loadedBicubic = loadEffect("bicubic_scale.effect");
        qInfo() << "[CanvasPreviewWin] bicubic_scale.effect" << (bicubicEffect ? "loaded OK" : "load FAILED");
    }
    obs_leave_graphics();
    inGraphics = false;
    if (!texrender) {
        qCritical() << "[CanvasPreviewWin] gs_texrender_create failed";
        return fail();
    }

    // Callbacks are registered last and obsReady is set after them, so the first tick already
    // finds the slot, texrender and effects in place.
    canvas_change::installEngineHooks();
    renderedStamp.store(0);
    // Outside the graphics context: the engine holds its draw-callback lock
    // while it waits for the context in its tick.
    obs_add_main_render_callback(&CanvasPreviewItemWin::obsMainDrawCallback, this);
    obs_add_main_rendered_callback(&CanvasPreviewItemWin::obsMainRenderedCallback, this);
    obsReady.store(true);
    qInfo() << "[CanvasPreviewWin] OBS side ready: output=" << outputWidth_ << "x" << outputHeight_ << "sharedTex=" << w
            << "x" << h;
    return true;
}

void CanvasPreviewItemWin::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only a real size change continues, and only if it changes the slot's pixel size.
    if (qFuzzyCompare(newGeometry.width(), oldGeometry.width())
        && qFuzzyCompare(newGeometry.height(), oldGeometry.height()))
        return;
    if (!obsReady.load() || outputWidth <= 0)
        return;
    const QSize pixels = pixelSize(newGeometry.size());
    if (pixels.width() == sharedTexWidth.load() && pixels.height() == sharedTexHeight.load())
        return;
    qInfo() << "[CanvasPreviewWin] geometryChange:" << oldGeometry.width() << "x" << oldGeometry.height() << "->"
            << newGeometry.width() << "x" << newGeometry.height() << "pixel=" << pixels.width() << "x"
            << pixels.height();
    // The single-shot timer restarts on each change, so a drag ends in one resize 300 ms after its
    // last step.
    if (!resizeTimer) {
        resizeTimer = new QTimer(this);
        resizeTimer->setSingleShot(true);
        connect(resizeTimer, &QTimer::timeout, this, &CanvasPreviewItemWin::onResizeDebounce);
    }
    resizeTimer->start(kResizeDebounceMs);
}

void CanvasPreviewItemWin::onResizeDebounce()
{
    // Checked again because the engine side may have shut down during the wait.
    if (!obsReady.load() || outputWidth <= 0)
        return;
    qInfo() << "[CanvasPreviewWin] resize debounce: reinit sharedTex";
    // obsReady is true here, so this takes the hot-swap path.
    initObsSide(outputWidth, outputHeight);
}

void CanvasPreviewItemWin::obsMainRenderedCallback(void *param)
{
    if (!param)
        return;
    auto *item = static_cast<CanvasPreviewItemWin *>(param);
    // Statistics come before the frame so that skipped ticks are counted too.
    item->recordTick(vx::wallclock::nowMs(), injectedFrameCount.load(std::memory_order_relaxed));
    item->onObsFrame();
}

void CanvasPreviewItemWin::obsMainDrawCallback(void *param, std::uint32_t, std::uint32_t)
{
    auto *item = static_cast<CanvasPreviewItemWin *>(param);
    // Runs as the engine begins rendering the canvas; the stamp saved here is the one the next
    // tick's copied picture shows.
    item->renderedStamp.store(item->changeStamp(), std::memory_order_release);
}

std::uint64_t CanvasPreviewItemWin::changeStamp() const
{
    // Either a canvas change or an injected frame raises the stamp, and the redraw gate compares
    // successive stamps.
    return canvas_change::changeCount() + std::uint64_t(injectedFrameCount.load(std::memory_order_relaxed));
}

void CanvasPreviewItemWin::recordTick(qint64 now, std::int64_t injected)
{
    // The first tick only seeds lastTickMs. For ticks at 1000 and 1250 ms the gap is 250, which is
    // logged as a stall. The window opens at the second tick and is reported and reset once 5000
    // ms have passed.
    if (lastTickMs != 0) {
        const qint64 gap = now - lastTickMs;
        const std::int64_t newFrames = injected - lastInjectCount;
        ++tickCount;
        maxTickGapMs = std::max<std::int64_t>(maxTickGapMs, gap);
        if (newFrames == 0)
            ++noNewFrameTicks;
        const QString who = QString::fromLatin1(metaObject()->className());
        if (gap >= kStallGapMs) {
            qWarning().noquote() << QStringLiteral("[渲染卡顿] who=%1 OBS 渲染 tick 间隔 %2ms（正常约 33ms），本拍注入帧数 %3")
                                        .arg(who)
                                        .arg(gap)
                                        .arg(newFrames);
        }
        if (statWindowStartMs == 0) {
            statWindowStartMs = now;
        } else if (now - statWindowStartMs >= kStatWindowMs) {
            qInfo().noquote() << QStringLiteral("[渲染] who=%1 %2 拍/%3ms，最大 tick 间隔 %4ms，无新帧 %5 拍")
                                     .arg(who)
                                     .arg(tickCount)
                                     .arg(now - statWindowStartMs)
                                     .arg(maxTickGapMs)
                                     .arg(noNewFrameTicks);
            tickCount = 0;
            maxTickGapMs = 0;
            noNewFrameTicks = 0;
            statWindowStartMs = now;
        }
    }
    lastTickMs = now;
    lastInjectCount = injected;
}

void CanvasPreviewItemWin::markStage(int stage, std::int64_t pts, std::int64_t &lastMarked)
{
    // Each pts is marked once per stage, so a still picture shown again adds no marks.
    if (!tracksLatency() || pts == lastMarked)
        return;
    lastMarked = pts;
    LatencyTracker::getInstance().mark(stage, pts);
}

void CanvasPreviewItemWin::onObsFrame()
{
    // Whatever shows when the item or its window comes back is drawn anew.
    if (!obsReady.load() || !isVisible() || !windowShowing.load()) {
        redrawGate.invalidate();
        return;
    }
    const int n = obsFrameCount.fetch_add(1) + 1;
    const bool logThis = logTurn(n);
    const std::int64_t pts = lastObsFrameEntryPts.load(std::memory_order_acquire);
    markStage(kStageRenderEntry, pts, lastMarkedStage8);

    if (!qtSideReady.load()) {
        if (logThis)
            qInfo() << "[CanvasPreviewWin] onObsFrame #" << n << "qtSideReady=false, waiting for Qt init";
        redrawGate.invalidate();
        // A Qt side that gave up is set up again only by a new engine side:
        // asking for paints would only redraw an empty item.
        if (!qtInitRetry.hardFailed())
            emit frameReady();
        return;
    }
    if (!texrender)
        return;
    using Action = canvas_change::RedrawGate::Action;
    // Items that do not wait for changes draw on every tick.
    Action action = Action::Draw;
    if (redrawsOnlyOnChange()) {
        const std::uint64_t stamp = renderedStamp.load(std::memory_order_acquire);
        // The picker samples each uploaded picture: while it is on, the
        // picture keeps coming, so a moved pick point is answered at once.
        const bool everyTick = colorPickActive_.load() || canvas_change::animatedContentShowing();
        // Probe draws but lets stageIntoSlot drop a picture equal to the one in the slot; Skip
        // does nothing this tick.
        action = redrawGate.onTick(stamp, everyTick, vx::wallclock::nowMs());
        if (action == Action::Skip) {
            ++stillTicks;
            return;
        }
    }
    // A picture the gate asked for that does not reach the slot (no main
    // texture yet right after the start, a failed render or copy) is asked
    // for again at the next tick, not only at the next change.
    const auto notDrawn = [&] {
        if (action == Action::Draw)
            redrawGate.missed();
    };
    gs_texrender_reset(texrender);
    if (!gs_texrender_begin(texrender, uint32_t(sharedTexWidth.load()), uint32_t(sharedTexHeight.load()))) {
        if (logThis)
            qWarning() << "[CanvasPreviewWin] onObsFrame #" << n << "gs_texrender_begin failed";
        notDrawn();
        return;
    }
    vec4 transparent;
    vec4_zero(&transparent);
    // Cleared to transparent so that parts the sprite does not cover show nothing.
    gs_clear(GS_CLEAR_COLOR, &transparent, 0.0f, 0);
    const bool drawn = renderToTexrender();
    markStage(kStageScaled, pts, lastMarkedStage9);
    gs_texrender_end(texrender);
    if (!drawn) {
        notDrawn();
        return;
    }

    gs_texture_t *tex = gs_texrender_get_texture(texrender);
    if (!tex) {
        if (logThis)
            qWarning() << "[CanvasPreviewWin] onObsFrame #" << n << "gs_texrender_get_texture() null";
        notDrawn();
        return;
    }
    // Probe passes onlyIfChanged, so an unchanged picture returns Unchanged and is not reported as
    // missed.
    const StageResult staged = stageIntoSlot(tex, n, action == Action::Probe);
    if (staged == StageResult::Failed)
        notDrawn();
    // Unchanged and Failed both count as still ticks.
    if (staged != StageResult::Copied) {
        ++stillTicks;
        return;
    }
    // A picture after a still canvas ends no stall: the gap was wanted.
    resumedAfterStill.store(stillTicks > 0);
    stillTicks = 0;
    copiedPts.store(pts);
    if (logThis)
        qInfo() << "[CanvasPreviewWin] onObsFrame #" << n << "fullres OK" << sharedTexWidth.load() << "x"
                << sharedTexHeight.load();
    markStage(kStageCopied, lastObsFrameEntryPts.load(std::memory_order_acquire), lastMarkedStage10);
    emit frameReady();
}

// The orthographic projection spans the source size while the texrender is the slot's size, so one
// sprite is scaled to fill the slot.
bool CanvasPreviewItemWin::renderToTexrender()
{
    gs_texture_t *tex = obs_get_main_texture();
    if (!tex)
        return false;
    const uint32_t srcW = gs_texture_get_width(tex);
    const uint32_t srcH = gs_texture_get_height(tex);
    gs_ortho(0.0f, float(srcW), 0.0f, float(srcH), -100.0f, 100.0f);

    // A 1080-row source into a 468-row slot is more than a 2x reduction (1080 > 936) and uses the
    // low-resolution effect. A 600-row slot (1080 <= 1200) uses bicubic. If the chosen effect
    // failed to load, the default effect is used.
    const bool downscaleByMoreThanTwo = srcH > 2 * uint32_t(sharedTexHeight.load());
    gs_effect_t *effect = downscaleByMoreThanTwo ? lowresEffect : bicubicEffect;
    if (!effect)
        effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), tex);
    // The bicubic parameters are set only when bicubic really draws; the fallback effect has none.
    if (!downscaleByMoreThanTwo && effect == bicubicEffect) {
        if (gs_eparam_t *param = gs_effect_get_param_by_name(effect, "base_dimension")) {
            vec2 dimension;
            vec2_set(&dimension, float(srcW), float(srcH));
            gs_effect_set_vec2(param, &dimension);
        }
        if (gs_eparam_t *param = gs_effect_get_param_by_name(effect, "base_dimension_i")) {
            vec2 inverse;
            vec2_set(&inverse, 1.0f / float(srcW), 1.0f / float(srcH));
            gs_effect_set_vec2(param, &inverse);
        }
    }
    while (gs_effect_loop(effect, "Draw"))
        gs_draw_sprite(tex, 0, srcW, srcH);
    return true;
}

void CanvasPreviewItemWin::shutdownObsSide()
{
    if (!obsReady.load())
        return;
    // Cleared first so that any tick still running leaves the resources below alone.
    obsReady.store(false);
    // Outside the graphics context, as it was added.
    obs_remove_main_render_callback(&CanvasPreviewItemWin::obsMainDrawCallback, this);
    obs_enter_graphics();
    // Removed inside the graphics context, so no tick is mid-call while texrender and the effects
    // are destroyed.
    obs_remove_main_rendered_callback(&CanvasPreviewItemWin::obsMainRenderedCallback, this);
    gs_texrender_destroy(texrender);
    texrender = nullptr;
    gs_effect_destroy(lowresEffect);
    lowresEffect = nullptr;
    gs_effect_destroy(bicubicEffect);
    bicubicEffect = nullptr;
    obs_leave_graphics();

    if (window())
        update();
    for (int i = 0; i < kShutdownIterations && qtSideReady.load(); ++i) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        QThread::msleep(1);
    }
    if (qtSideReady.load()) {
        qWarning() << "[CanvasPreviewWin] shutdownObsSide: Qt side cleanup TIMEOUT (>150ms), forcing cleanup";
        cleanupRenderResources();
    } else {
        qInfo() << "[CanvasPreviewWin] shutdownObsSide: Qt side cleanup confirmed";
    }

    obs_enter_graphics();
    // The slot goes only after the Qt side has released it or was forced to.
    destroyEngineResources();
    obs_leave_graphics();
    obsDevice = nullptr;
    qInfo() << "[CanvasPreviewWin] OBS side shut down";
}

// --- Qt side ------------------------------------------------------------------------

QSGNode *CanvasPreviewItemWin::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    const int p = paintCount.fetch_add(1) + 1;
    // Both flags are read once so the whole paint acts on one view of them.
    const bool qtReady0 = qtSideReady.load();
    const bool obsReady0 = obsReady.load();

    // The picture this paint may upload is the last one the frame path copied.
    submittedPts.store(copiedPts.load());
    markStage(kStageSubmitted, submittedPts.load(), lastMarkedStage11);

    if (!frameSwappedHooked && window()) {
        frameSwappedHooked = true;
        // Hooked once per item. The direct connection marks the shown stage on the thread that
        // swapped.
        connect(
            window(), &QQuickWindow::frameSwapped, this,
            [this] { markStage(kStageShown, submittedPts.load(), lastMarkedStage12); }, Qt::DirectConnection);
        qInfo() << "[CanvasPreviewWin] [LAT] frameSwapped hooked for T8";
    }
    if (logTurn(p)) {
        qInfo() << "[CanvasPreviewWin] updatePaintNode #" << p << "qtSideReady=" << qtReady0 << "obsReady=" << obsReady0
                << "newFrame=" << newFrame.load() << "sgTexture=" << static_cast<void *>(sgTexture);
    }

    if (qtReady0) {
        if (!obsReady0) {
            qInfo() << "[CanvasPreviewWin] updatePaintNode #" << p << "obsReady=false, cleaning up Qt side";
            // Returning null after deleting the old node removes the picture from the scene.
            cleanupRenderResources();
            delete oldNode;
            return nullptr;
        }
        if (qtContextChanged(p))
            cleanupRenderResources();
        // A new slot generation means the engine side hot-swapped the slot; the Qt side is rebuilt
        // around it.
        if (qtSideReady.load() && sharedHandle.load() != qtOpenedHandle) {
            qInfo() << "[CanvasPreviewWin] updatePaintNode #" << p << "sharedHandle changed, rebuilding Qt side";
            cleanupRenderResources();
        }
    }

    if (!qtSideReady.load() && obsReady0) {
        if (!qtInitRetry.shouldAttempt(p)) {
            delete oldNode;
            return nullptr;
        }
        qInfo() << "[CanvasPreviewWin] updatePaintNode #" << p << "calling initQtSide() attempt#"
                << qtInitRetry.failures() + 1;
        if (!initQtSide()) {
            const int f = qtInitRetry.fail();
            qWarning() << "[CanvasPreviewWin] updatePaintNode #" << p << "initQtSide() failed, total failures =" << f;
            if (qtInitRetry.hardFailed()) {
                qCritical() << "[CanvasPreviewWin] *** initQtSide 连续失败" << f
                            << "次，判定为硬失败，停止重试（预览保持空白）*** 最常见原因是 OBS 与 Qt 落在不同物理 GPU：请 grep "
                               "[GpuSelect]，看 VERIFY / TOO LATE / ResetVideo 回读 "
                               "三类行确认两侧适配器。下次 initObsSide（分辨率变化/设备重连）会重置计数并自动重试";
            }
            delete oldNode;
            return nullptr;
        }
        // Only the failure count is cleared; a hard stop cannot have been reached here.
        qtInitRetry.succeed();
    }

    if (!qtSideReady.load() || !sgTexture) {
        if (logTurn(p))
            qWarning() << "[CanvasPreviewWin] updatePaintNode #" << p << "not ready, returning null node";
        delete oldNode;
        return nullptr;
    }

    auto *node = static_cast<QSGSimpleTextureNode *>(oldNode);
    if (!node) {
        node = new QSGSimpleTextureNode;
        node->setFiltering(QSGTexture::Linear);
        // The node must not own sgTexture, because releaseQtResources deletes it.
        node->setOwnsTexture(false);
    }
    node->setTexture(sgTexture);

    // exchange consumes the flag, so each announced picture is uploaded at most once.
    if (newFrame.exchange(false)) {
        // Waits up to 100 ms for the engine to release key 1. On timeout the texture keeps its
        // last picture and the flag stays cleared.
        const std::uint32_t hr = qtSharedTex->acquireSync(1, kQtWaitMs);
        if (hr == PreviewFrameSlot::kOk) {
            uploadFromSlot(p);
            // The picker reads the picture now on screen, before the engine
            // may write the next one.
            if (colorPickActive_.load())
                sampleColor();
            // Key 0 hands the slot back to the engine for its next picture.
            qtSharedTex->releaseSync(0);
            node->markDirty(QSGNode::DirtyMaterial);
        } else {
            qWarning() << "[CanvasPreviewWin] updatePaintNode #" << p << "AcquireSync(1, 100ms) timeout hr=0x"
                       << Qt::hex << hr;
        }
    }
    // Set on every paint so the node follows the item's size even before the slot is resized.
    node->setRect(boundingRect());
    return node;
}

// Runs while the slot is held with key 1, so the pixels cannot change under the average.
void CanvasPreviewItemWin::sampleColor()
{
    const QRect box = canvas_preview::pickBox(pickX.load(), pickY.load(), qtSharedTex->width(), qtSharedTex->height());
    if (box.isEmpty() || !qtSharedTex->pixels())
        return;
    emitColourSample(canvas_preview::averageBox(qtSharedTex->pixels(), qtSharedTex->stride(), box));
}

void CanvasPreviewItemWin::emitColourSample(const QColor &colour)
{
    const canvas_preview::SampledColour sample = canvas_preview::describeColour(colour);
    // sampleColor runs on the render thread; queuing onto the item's own thread emits colorSampled
    // there.
    QMetaObject::invokeMethod(
        this, [this, sample] { emit colorSampled(sample.h, sample.s, sample.l, sample.hex); }, Qt::QueuedConnection);
}

void CanvasPreviewItemWin::cleanupRenderResources()
{
    qtSideReady.store(false);
    // Zeroing the opened handle, together with qtSideReady, makes the next paint open the current
    // slot afresh.
    qtOpenedHandle = 0;
    qtInitRetry.reset();
    releaseQtResources();
    qInfo() << "[CanvasPreviewWin] render resources cleaned up";
}
