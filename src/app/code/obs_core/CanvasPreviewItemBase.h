#pragma once

// The QML item both engine previews derive from (the canvas and the PTZ
// frame): the engine-facing calls the front end makes on any preview, the
// hand-off of each delivered frame from the engine's graphics thread to the
// GUI thread, the colour picker's state, and the canvas item's registration
// with the front end once QML has created it. Everything platform-specific
// (textures, the engine callback, drawing) lives in the derived item.

#include <QQuickItem>
#include <QString>

#include <atomic>
#include <memory>

class QQuickWindow;
class VXFrameGapMonitor;

class CanvasPreviewItemBase : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool colorPickActive READ colorPickActive WRITE setColorPickActive NOTIFY colorPickActiveChanged)

public:
    explicit CanvasPreviewItemBase(QQuickItem *parent = nullptr);
    ~CanvasPreviewItemBase() override;

    // Prepares the engine side for the engine's output size; sets obsReady
    // on success.
    virtual bool initObsSide(int outputWidth, int outputHeight) = 0;
    virtual void shutdownObsSide() = 0;
    // The engine has finished starting; only logged: drawing waits for the
    // item's own engine side.
    void notifyObsInitComplete();

    bool colorPickActive() const { return colorPickActive_.load(); }
    void setColorPickActive(bool active);
    // Fractions of the item's width and height; outside [0, 1] or NaN clears
    // the pick point. Ignored while picking is off.
    Q_INVOKABLE void updatePickPosition(double normX, double normY);

    // The name of the frame-gap monitor of an item of this class at this
    // address: "预览上屏 <class>@<low 16 address bits, 4 hex digits>".
    static QString gapMonitorName(const char *className, const void *address);

signals:
    void colorPickActiveChanged();
    // h: HSL hue 0..359 or -1 for grey; s, l: 0..255; hex "#RRGGBB".
    void colorSampled(int h, int s, int l, QString hex);
    // Emitted by the derived item on the engine's graphics thread.
    void frameReady();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override = 0;

    std::atomic<bool> obsReady{false};
    std::atomic<bool> qtSideReady{false};
    std::atomic<bool> newFrame{false};
    std::atomic<int32_t> obsFrameCount{0};
    std::atomic<int32_t> paintCount{0};
    std::atomic<bool> colorPickActive_{false};
    // False while the item's window is hidden or minimised: nothing of it
    // can be seen, so the engine side copies nothing. True without a window.
    std::atomic<bool> windowShowing{true};
    // Set by the engine side with a frame that follows a still canvas: the
    // gap before it is no stall.
    std::atomic<bool> resumedAfterStill{false};
    // Pick point in 1/10000 of the width and height; -1 for none.
    std::atomic<int32_t> pickX{0};
    std::atomic<int32_t> pickY{0};
    // Created by the first frame; GUI thread only.
    std::unique_ptr<VXFrameGapMonitor> gapMonitor;

protected slots:
    // Releases the scene-graph resources when a window's scene graph goes;
    // runs on the render thread.
    virtual void cleanupRenderResources();

private slots:
    void onFrameReady();

private:
    friend struct CanvasPreviewItemBaseTestAccess;

    // Follows the window's visibility into windowShowing; cleans up with its
    // scene graph.
    void enterWindow(QQuickWindow *window);
};
