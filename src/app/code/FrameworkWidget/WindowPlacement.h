#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWindow>

class QScreen;

#include <optional>

// Where a top-level window goes on the screens there are, the window
// manager's frame included: every caption button, the window manager's own
// among them, must be reachable on a laptop's screen as on a large one.

struct WindowPlace
{
    // The client area. For a maximised window, the place it takes when the
    // user restores it.
    QRect geometry;
    bool maximised = false;
};

// The place of a window that would rather be `preferred` large and cannot be
// smaller than `minimum`, with a frame of `frame` around it. `areas` are the
// available areas of the live screens; `home` is the area of the screen it
// opens on. A remembered place (the client area's top left) keeps the window
// on the screen that holds most of it, or on the home screen when it lies
// beyond every screen; without one the window is centred on the home screen.
// The size is the preferred one where the screen holds it with the frame,
// else the largest that fits; where not even the minimum fits, the window
// is maximised.
WindowPlace placeWindow(const QList<QRect> &areas, const QRect &home, QSize preferred, QSize minimum,
                        const QMargins &frame, const std::optional<QPoint> &remembered);

// The top left that puts `frame` inside `area`, moved as little as possible;
// a frame larger than the area keeps its top left corner in it.
QPoint frameInside(const QRect &frame, const QRect &area);

// The widest client area that `area` holds with the frame around it.
int widestWithin(const QRect &area, const QMargins &frame);

// The client area `geometry` made `width` wide on `area`: a window that
// grows becomes no wider than the area holds with its frame (one already
// wider keeps its width), and the frame is moved as little as keeps it in
// the area.
QRect resizedWithin(const QRect &area, const QRect &geometry, const QMargins &frame, int width);

// The available areas of the screens there are now.
QList<QRect> availableScreenAreas();

// The main window's place on the screens: the first start fits it to the
// screen it opens on, and a return from mini mode brings it back as it was
// (maximised, full screen or normal, kept inside a screen that is still
// there). Lives as long as the window (its parent). GUI thread.
class MainWindowPlacement : public QObject
{
    Q_OBJECT
    // The widest the window can become without its frame leaving its
    // screen; its own width while the window manager holds its size
    // (maximised, full screen).
    Q_PROPERTY(int widestWidth READ widestWidth NOTIFY widestWidthChanged)

public:
    MainWindowPlacement(QWindow *window, QSize preferred);

    // Sizes the window for its screen. Until the window manager has framed
    // it, a typical frame stands in; once its first frame is on the screen
    // it is fitted again with the real one.
    void applyAtStart();

    // Keeps the window's state before it is hidden; `visibility` (a
    // QWindow::Visibility) is the state the user had, which may differ from
    // the current one (full screen is left before hiding).
    Q_INVOKABLE void remember(int visibility);
    // Shows the window in the remembered state, with the last place it had
    // while shown normal (the place the user gets back from maximised or
    // full screen) kept inside a screen that is there now.
    Q_INVOKABLE void restore();

    int widestWidth() const { return widestWidth_; }
    // Makes the window `width` wide, no wider than its screen holds it
    // (resizedWithin); a window whose size the window manager holds keeps
    // it.
    void resizeWidth(int width);

    // What the window manager's frame is taken to be before it is known.
    static constexpr QMargins kAssumedFrame{4, 32, 4, 4};

signals:
    void widestWidthChanged();

private:
    QMargins frameOrAssumed() const;
    QRect homeArea(const QRect &near) const;
    bool sizeHeldByWindowManager() const;
    void fitFramed();
    void followScreen(QScreen *screen);
    void updateWidestWidth();
    void keepNormalPlace();

    QWindow *window_;
    QSize preferred_;
    // The window's geometry and frame the last time it was shown normal.
    QRect normal_;
    QMargins normalFrame_;
    QWindow::Visibility keptVisibility_ = QWindow::Windowed;
    int widestWidth_ = 0;
    QMetaObject::Connection screenConnection_;
};
