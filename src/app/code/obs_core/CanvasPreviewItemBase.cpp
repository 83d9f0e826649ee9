/*
 * Implements the shared preview item's GUI-side behaviour. It registers the item with the front
 * end once QML completes it and follows the window the item is in, and whether that window can be
 * seen. Each frameReady emitted on the engine's graphics thread becomes a queued GUI-thread call
 * that feeds a frame-gap monitor, sets newFrame and schedules a repaint. The colour-picker setters
 * keep the pick point in atomics scaled to 1/10000, so the derived item's render side can read it
 * without a lock.
 */
#include "CanvasPreviewItemBase.h"

#include "app/code/obs_frontend/VXOBSApp.h"
#include "frameworks/qt/tool/VXStageTimer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQuickWindow>

#include <cmath>

namespace {

// Passed to each new monitor as its gap threshold and rate window.
constexpr qint64 kGapThresholdMs = 100;
constexpr qint64 kRateWindowMs = 5000;
// Logs every 300th engine frame by obsFrameCount; a count of 0 also logs, since 0 % 300 == 0.
constexpr int kFramesPerLog = 300;
// Pick fractions become integers: 0.5 is stored as 5000.
constexpr int kPickScale = 10000;

} // namespace

CanvasPreviewItemBase::CanvasPreviewItemBase(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag Qt never calls updatePaintNode for the item.
    setFlag(ItemHasContents);
    // frameReady comes from the engine's graphics thread; the work belongs
    // to the item's own thread.
    connect(this, &CanvasPreviewItemBase::frameReady, this, &CanvasPreviewItemBase::onFrameReady,
            Qt::QueuedConnection);
    // An item made with its parent is in its window before this class
    // exists to hear of it.
    if (QQuickWindow *w = window())
        enterWindow(w);
}

CanvasPreviewItemBase::~CanvasPreviewItemBase() = default;

QString CanvasPreviewItemBase::gapMonitorName(const char *className, const void *address)
{
    // Keeps the low 16 bits of the address, zero-padded to four hex digits: an address ending in
    // 0x00f0 gives "00f0".
    const quintptr low = reinterpret_cast<quintptr>(address) & 0xFFFF;
    return QStringLiteral("预览上屏 %1@%2")
        .arg(QString::fromLatin1(className))
        .arg(qulonglong(low), 4, 16, QLatin1Char('0'));
}

void CanvasPreviewItemBase::componentComplete()
{
    QQuickItem::componentComplete();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The front end publishes itself as a void* application property; if it is absent, the item
    // simply stays unregistered.
    auto *obsApp = static_cast<VXOBSApp *>(app->property("VXOBSAppPtr").value<void *>());
    if (obsApp)
        obsApp->setCanvasPreviewItem(this);
}

void CanvasPreviewItemBase::itemChange(ItemChange change, const ItemChangeData &data)
{
    // A null window means the item left every window; with no visibility to follow, windowShowing
    // goes back to true.
    if (change == ItemSceneChange && data.window)
        enterWindow(data.window);
    else if (change == ItemSceneChange)
        windowShowing.store(true);
    QQuickItem::itemChange(change, data);
}

void CanvasPreviewItemBase::enterWindow(QQuickWindow *entered)
{
    // Every window the item enters keeps its connections: the item may move
    // back and forth between windows.
    connect(entered, &QQuickWindow::sceneGraphInvalidated, this, &CanvasPreviewItemBase::cleanupRenderResources,
            Qt::DirectConnection);
    // Connections to windows already left remain, so the lambda acts only for the item's current
    // window and old windows cannot overwrite windowShowing.
    const auto follow = [this, entered](QWindow::Visibility visibility) {
        if (entered == window())
            windowShowing.store(visibility != QWindow::Hidden && visibility != QWindow::Minimized);
    };
    connect(entered, &QWindow::visibilityChanged, this, follow);
    // Takes the window's present state at once rather than waiting for its next change.
    follow(entered->visibility());
}

void CanvasPreviewItemBase::notifyObsInitComplete()
{
    qInfo() << "[CanvasPreview] notifyObsInitComplete — Qt 侧渲染门控已解除";
}

void CanvasPreviewItemBase::cleanupRenderResources() {}

void CanvasPreviewItemBase::onFrameReady()
{
    // A fresh monitor after a still canvas restarts gap measurement, so the pause while nothing
    // changed is not reported as a stall; exchange also clears the flag in the same step.
    if (!gapMonitor || resumedAfterStill.exchange(false)) {
        gapMonitor = std::make_unique<VXFrameGapMonitor>(gapMonitorName(metaObject()->className(), this),
                                                         kGapThresholdMs, kRateWindowMs);
    }
    gapMonitor->onFrame();
    const int32_t frames = obsFrameCount.load();
    if (frames % kFramesPerLog == 0)
        qInfo() << "[CanvasPreview] onFrameReady obsFrame #" << frames;
    // newFrame tells updatePaintNode there is a frame to take; update() only schedules the paint.
    newFrame.store(true);
    update();
}

void CanvasPreviewItemBase::setColorPickActive(bool active)
{
    // Setting the same value again emits nothing, so bindings on colorPickActive are not
    // re-triggered.
    if (colorPickActive_.load() == active)
        return;
    colorPickActive_.exchange(active);
    emit colorPickActiveChanged();
    qInfo() << "[CanvasPreview] colorPickActive =" << active;
}

void CanvasPreviewItemBase::updatePickPosition(double normX, double normY)
{
    if (!colorPickActive_.load())
        return;
    // NaN fails every comparison, so it needs its own test; exactly 0 and 1 count as inside.
    const auto outside = [](double value) { return std::isnan(value) || value < 0.0 || value > 1.0; };
    if (outside(normX) || outside(normY)) {
        // -1 in both marks no pick point.
        pickX.store(-1);
        pickY.store(-1);
        return;
    }
    // The conversion truncates toward zero: 0.12345 gives 1234.
    pickX.store(int32_t(normX * kPickScale));
    pickY.store(int32_t(normY * kPickScale));
}
