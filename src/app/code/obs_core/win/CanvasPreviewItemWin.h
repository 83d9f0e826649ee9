#pragma once

// The canvas preview: the engine's composed canvas shown inside the QML
// scene. On the engine's graphics thread the main texture is drawn at the
// item's size in device pixels into a texrender and staged, and the mapped
// staging surface is lent to the frame slot (key 0 taken without waiting,
// key 1 released) and announced; on the scene graph's render thread the
// slot's picture is uploaded into an OpenGL texture
// of Qt's context (key 1 waited for up to 100 ms, key 0 released) that a
// texture node shows. The platform halves live in CanvasPreviewItemWin_linux.cpp.

#include "app/code/obs_core/CanvasChange.h"
#include "app/code/obs_core/CanvasPreviewItemBase.h"
#include "app/code/obs_core/win/PreviewFrameSlot.h"
#include "app/code/tool/GpuAdapterSelector.h"

#include <QColor>
#include <QRect>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QOpenGLContext;
class QSGTexture;
class QTimer;
struct gs_texture_render;
struct gs_texture;
struct gs_effect;
struct gs_stage_surface;
struct graphics_subsystem;

namespace canvas_preview {

// The slot's size for an item: its size in device pixels, or when the item
// has none yet 468 rows with the output's aspect ratio (832 x 468 for an
// output without height).
QSize sharedTextureSize(const QSizeF &itemSize, qreal dpr, int outputWidth, int outputHeight);

// The Qt side's set-up attempts: every paint for the first ten failures,
// then every 120th paint, and none after thirty until reset.
class InitRetry
{
public:
    bool shouldAttempt(int paint) const;
    // Counts a failure; the new count.
    int fail();
    void succeed() { failures_.store(0); }
    void reset();
    int failures() const { return failures_.load(); }
    bool hardFailed() const { return hardFailed_.load(); }

    static constexpr int kFreeAttempts = 10;
    static constexpr int kThrottledEvery = 120;
    static constexpr int kHardLimit = 30;

private:
    std::atomic<int32_t> failures_{0};
    std::atomic<bool> hardFailed_{false};
};

// The colour picker's box around the pick point (in 1/10000 of the width and
// height): 5 x 5 pixels, cut at the edges. Empty for a missing pick point.
QRect pickBox(int pickX, int pickY, int width, int height);
// The average of the box's pixels of a BGRA picture (alpha ignored).
QColor averageBox(const std::uint8_t *bgra, int stride, const QRect &box);

struct SampledColour
{
    int h = -1;
    int s = 0;
    int l = 0;
    QString hex;
};
SampledColour describeColour(const QColor &colour);

} // namespace canvas_preview

class CanvasPreviewItemWin : public CanvasPreviewItemBase
{
    Q_OBJECT
public:
    explicit CanvasPreviewItemWin(QQuickItem *parent = nullptr);
    ~CanvasPreviewItemWin() override;

    bool initObsSide(int outputWidth, int outputHeight) override;
    void shutdownObsSide() override;

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

    // Draws the item's picture into the texrender that onObsFrame has begun;
    // true when something was drawn.
    virtual bool renderToTexrender();
    virtual bool tracksLatency() const { return true; }
    // Whether the item copies and redraws only when the canvas changed; an
    // item drawing one source of its own draws it every tick.
    virtual bool redrawsOnlyOnChange() const { return true; }

    // The pixel size of the item: its size times the window's device pixel
    // ratio (1 without a window).
    QSize pixelSize(const QSizeF &size) const;
    qreal devicePixelRatio() const;

    std::atomic<int32_t> sharedTexWidth{0};
    std::atomic<int32_t> sharedTexHeight{0};

protected slots:
    void cleanupRenderResources() override;

private:
    friend struct CanvasPreviewItemWinTestAccess;

    static void obsMainRenderedCallback(void *param);
    static void obsMainDrawCallback(void *param, std::uint32_t width, std::uint32_t height);
    std::uint64_t changeStamp() const;
    void recordTick(qint64 nowMs, std::int64_t injected);
    void onObsFrame();
    void onResizeDebounce();

    // Platform halves.
    bool acquireObsDevice();
    bool createSharedTexture(int width, int height);
    enum class StageResult { Copied, Unchanged, Failed };
    // With onlyIfChanged, a picture equal to the slot's is left out and the
    // slot stays with the engine.
    StageResult stageIntoSlot(gs_texture *texture, int frameNumber, bool onlyIfChanged);
    // Takes the slot from both sides for good and gives back the staging
    // surface it was lent (graphics context).
    void retireSlot();
    void destroyEngineResources();
    bool initQtSide();
    // A texture of Qt's current context for the slot's pictures; 0 when it
    // could not be made (logged).
    static unsigned int createDisplayTexture(QOpenGLContext &context, int width, int height);
    bool uploadFromSlot(int paint);
    void releaseQtResources();
    void sampleColor();
    bool qtContextChanged(int paint);

    void markStage(int stage, std::int64_t pts, std::int64_t &lastMarked);
    void emitColourSample(const QColor &colour);

    // Engine side (GUI thread set-up, graphics thread use).
    graphics_subsystem *obsDevice = nullptr;
    GpuPlatform::Readback obsAdapter;
    // Replaced only inside the engine's graphics context (the frame path
    // reads it there without a lock); the Qt side copies it under the mutex.
    std::mutex slotMutex;
    std::shared_ptr<PreviewFrameSlot> sharedTex_;
    std::atomic<std::uint64_t> sharedHandle{0};
    // Staged in turns: the one lent to the slot stays mapped while Qt may
    // read it, the other takes the next picture.
    gs_stage_surface *stageSurfaces[2] = {};
    int lentSurface = -1;
    gs_texture_render *texrender = nullptr;
    gs_effect *bicubicEffect = nullptr;
    gs_effect *lowresEffect = nullptr;
    QTimer *resizeTimer = nullptr;

    // Qt side (render thread).
    QOpenGLContext *qtDevice = nullptr;
    std::shared_ptr<PreviewFrameSlot> qtSharedTex;
    unsigned int qtDisplayTex_ = 0;
    QSize qtDisplaySize;
    QSGTexture *sgTexture = nullptr;
    std::uint64_t qtOpenedHandle = 0;
    bool frameSwappedHooked = false;
    canvas_preview::InitRetry qtInitRetry;

    int32_t outputWidth = 0;
    int32_t outputHeight = 0;

    // Latency marks.
    std::int64_t lastMarkedStage8 = 0;
    std::int64_t lastMarkedStage9 = 0;
    std::atomic<std::int64_t> copiedPts{0};
    std::atomic<std::int64_t> submittedPts{0};
    std::int64_t lastMarkedStage10 = 0;
    std::int64_t lastMarkedStage11 = 0;
    std::int64_t lastMarkedStage12 = 0;

    // Graphics thread. The engine calls its per-tick hook before it renders
    // the canvas, so the picture a tick copies is the previous render's:
    // the change stamp recorded as that render began is what it shows.
    std::atomic<std::uint64_t> renderedStamp{0};
    canvas_change::RedrawGate redrawGate;
    int stillTicks = 0;

    // Tick statistics (graphics thread).
    std::int64_t lastTickMs = 0;
    std::int64_t lastInjectCount = 0;
    std::int64_t statWindowStartMs = 0;
    std::int64_t maxTickGapMs = 0;
    std::int64_t tickCount = 0;
    std::int64_t noNewFrameTicks = 0;
};
