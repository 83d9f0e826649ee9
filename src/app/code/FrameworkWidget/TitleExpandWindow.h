#pragma once

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QQuickView>
#include <QRect>
#include <QStringList>

class QQmlEngine;
class QTimer;
class TitleBarFallbackStrip;

// Extra caption buttons for the main window: a small frameless tool window
// that sits in the host's caption, left of the window manager's buttons.
// Published to QML as "titleExpandWindow", it is also the platform service
// of the other caption overlays, and it replaces a caption window that gets
// no pixels by a software-drawn fallback strip.
class TitleExpandWindow : public QQuickView
{
    Q_OBJECT

public:
    explicit TitleExpandWindow(QQmlEngine *engine);
    ~TitleExpandWindow() override;

    // Whether the system caption of a window can carry a window of ours.
    // X11 window managers draw their own frames and Wayland lets no window
    // sit on another's: there the caption buttons are items of their window.
    static bool captionHostsWindows();

    void setupAndShow(QWindow *host, const QRect &hostGeometry);
    // The host's proposed frame in physical pixels while it is dragged.
    bool onHostMoving(const QRect &frame);

    Q_INVOKABLE void bindChildWindow(QWindow *child, QWindow *parent);
    Q_INVOKABLE int titleBarButtonY(QWindow *host, int hostClientY, int childHeight) const;
    Q_INVOKABLE bool placeInHostCaption(QWindow *child, QWindow *host, int rightMarginLogical);
    bool placeInHostCaption(QWindow *child, QWindow *host, const QRect &hostFrame, int rightMarginLogical);
    Q_INVOKABLE void allowShowOverFullScreen(QWindow *window);
    Q_INVOKABLE void recreatePlatformWindow(QWindow *window);
    Q_INVOKABLE void activateFallbackStrip(QWindow *sourceOverlay, QWindow *host, const QStringList &iconUrls,
                                           const QColor &iconColor);
    Q_INVOKABLE void configWindowThemeAppearance(QWindow *window, bool isDark);
    // Puts `window`, frame included, wholly inside the available area of the
    // screen `reference` is on: centred on the reference and level with its
    // top where that fits, moved inside otherwise. Until the window manager
    // has framed the window, the reference's frame margins stand in for its
    // own.
    Q_INVOKABLE void placeOnScreenOf(QWindow *window, QWindow *reference);
    // The same, keeping the window's place where it already lies inside.
    Q_INVOKABLE void keepOnScreenOf(QWindow *window, QWindow *reference);
    // Moves `window`'s client area to `place`, or as near to it as keeps its
    // frame wholly inside the available area of the screen under `anchor`
    // (global coordinates). The reference's frame margins stand in for the
    // window's own until the window manager has framed it.
    Q_INVOKABLE void moveOnScreenAt(QWindow *window, const QPointF &place, const QPointF &anchor,
                                    QWindow *reference);

    // The strip standing in for the source; null when there is none.
    TitleBarFallbackStrip *fallbackStrip(QWindow *source) const { return fallbackStrips_.value(source); }
    int renderRetry() const { return renderRetry_; }
    QTimer *recoverTimer() const { return recoverTimer_; }

public slots:
    void onGeometryChanged(const QRect &rect);
    void cursorEnter() {}
    void cursorLeave() {}

signals:
    void sigFallbackButtonClicked(QObject *sourceOverlay, int buttonIndex);

private:
    void setupRenderRecovery();
    void replaceAfterResize();
    void syncStripGeometry(TitleBarFallbackStrip *strip, QWindow *source);
    void showStrip(TitleBarFallbackStrip *strip, QWindow *source, QWindow *host);

    QPointer<QWindow> host_;
    QTimer *recoverTimer_ = nullptr;
    int renderRetry_ = 0;
    int dpiReplaceBudget_ = 0;
    QHash<QWindow *, TitleBarFallbackStrip *> fallbackStrips_;
};
