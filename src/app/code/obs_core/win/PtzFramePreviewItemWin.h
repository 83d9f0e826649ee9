#pragma once

// The PTZ picture-in-picture preview: one camera source, rotated and
// mirrored, drawn into the canvas preview's texrender in place of the whole
// canvas. Everything else (frame slot, Qt side, resizing, shut-down) is the
// canvas preview's.

#include "app/code/obs_core/win/CanvasPreviewItemWin.h"

#include <atomic>
#include <mutex>

struct obs_source;

namespace ptz_preview {

// How a source of srcW x srcH is drawn: onto an extent of outW x outH (the
// source's sides swapped for a quarter turn); without a transform for no
// rotation and no mirroring; otherwise mirrored by the scales.
struct Placement
{
    float outW = 0;
    float outH = 0;
    bool transformed = false;
    float scaleX = 1;
    float scaleY = 1;
};
Placement placement(uint32_t srcW, uint32_t srcH, float rotation, bool hFlip, bool vFlip);

} // namespace ptz_preview

class PtzFramePreviewItemWin : public CanvasPreviewItemWin
{
    Q_OBJECT
    Q_PROPERTY(bool hasValidSource READ hasValidSource NOTIFY hasValidSourceChanged)
public:
    explicit PtzFramePreviewItemWin(QQuickItem *parent = nullptr);
    ~PtzFramePreviewItemWin() override;

    // The caller keeps the source alive until it replaces or clears it; once
    // this returns, no render uses the source it replaced.
    void setSource(obs_source *source, float rotation, bool hFlip, bool vFlip);
    bool hasValidSource() const { return hasValidSource_.load(); }

    // Tests only: the next render is the process's first again, which is
    // logged.
    static void resetRenderLogForTests();

signals:
    void hasValidSourceChanged();

protected:
    void componentComplete() override;
    bool renderToTexrender() override;
    bool tracksLatency() const override { return false; }
    bool redrawsOnlyOnChange() const override { return false; }

private:
    friend struct PtzFramePreviewItemWinTestAccess;

    // Marks the change and queues its signal to the item's thread; false
    // when the value did not change.
    bool changeValidity(bool valid);

    // Held by a render from reading the source to drawing it, and by a
    // source change: a render that began before the change would otherwise
    // draw the old source after its caller let it go, and mark it valid
    // after the change had cleared it.
    std::mutex renderMutex_;
    std::atomic<obs_source *> source_{nullptr};
    std::atomic<float> rotation_{0.0f};
    std::atomic<bool> hFlip_{false};
    std::atomic<bool> vFlip_{false};
    std::atomic<bool> hasValidSource_{false};
};
