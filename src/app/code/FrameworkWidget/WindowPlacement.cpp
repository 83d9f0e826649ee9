#include "WindowPlacement.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace {

qint64 overlapArea(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// The area that holds most of the frame; the home area when none holds any.
QRect areaHolding(const QList<QRect> &areas, const QRect &home, const QRect &frame)
{
    QRect best = home;
    qint64 bestOverlap = 0;
    for (const QRect &area : areas) {
        const qint64 overlap = overlapArea(area, frame);
        if (overlap > bestOverlap) {
            best = area;
            bestOverlap = overlap;
        }
    }
    return best;
}

} // namespace

QPoint frameInside(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame.topLeft();
    const int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height()));
    return QPoint(x, y);
}

int widestWithin(const QRect &area, const QMargins &frame)
{
    return area.width() - frame.left() - frame.right();
}

QRect resizedWithin(const QRect &area, const QRect &geometry, const QMargins &frame, int width)
{
    if (area.isEmpty())
        return QRect(geometry.topLeft(), QSize(width, geometry.height()));
    if (width > geometry.width())
        width = std::max(geometry.width(), std::min(width, widestWithin(area, frame)));
    const QSize size(width, geometry.height());
    const QRect framed = QRect(geometry.topLeft(), size).marginsAdded(frame);
    return QRect(frameInside(framed, area) + QPoint(frame.left(), frame.top()), size);
}

WindowPlace placeWindow(const QList<QRect> &areas, const QRect &home, QSize preferred, QSize minimum,
                        const QMargins &frame, const std::optional<QPoint> &remembered)
{
    const QPoint clientOffset(frame.left(), frame.top());
    preferred = preferred.expandedTo(minimum);
    QRect area = home;
    if (remembered)
        area = areaHolding(areas, home, QRect(*remembered - clientOffset, preferred.grownBy(frame)));
    WindowPlace place;
    if (area.isEmpty()) {
        // No screen to go by: the window as asked for.
        place.geometry = QRect(remembered.value_or(QPoint()), preferred);
        return place;
    }
    const QSize room = area.size().shrunkBy(frame);
    QSize size = preferred.boundedTo(room);
    if (room.width() < minimum.width() || room.height() < minimum.height()) {
        // Maximised, the window takes the screen whatever its frame; its
        // normal place is the smallest it can be.
        place.maximised = true;
        size = minimum;
    }
    const QSize framed = size.grownBy(frame);
    const QPoint wanted = remembered ? *remembered - clientOffset
                                     : area.topLeft()
                                           + QPoint((area.width() - framed.width()) / 2,
                                                    (area.height() - framed.height()) / 2);
    place.geometry = QRect(frameInside(QRect(wanted, framed), area) + clientOffset, size);
    return place;
}

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

MainWindowPlacement::MainWindowPlacement(QWindow *window, QSize preferred)
    : QObject(window)
    , window_(window)
    , preferred_(preferred)
{
    connect(window, &QWindow::xChanged, this, &MainWindowPlacement::updateWidestWidth);
    connect(window, &QWindow::yChanged, this, &MainWindowPlacement::updateWidestWidth);
    connect(window, &QWindow::widthChanged, this, &MainWindowPlacement::updateWidestWidth);
    connect(window, &QWindow::windowStateChanged, this, &MainWindowPlacement::updateWidestWidth);
    connect(window, &QWindow::visibleChanged, this, &MainWindowPlacement::updateWidestWidth);
    connect(window, &QWindow::screenChanged, this, &MainWindowPlacement::followScreen);
    followScreen(window->screen());
    connect(window, &QWindow::xChanged, this, &MainWindowPlacement::keepNormalPlace);
    connect(window, &QWindow::yChanged, this, &MainWindowPlacement::keepNormalPlace);
    connect(window, &QWindow::widthChanged, this, &MainWindowPlacement::keepNormalPlace);
    connect(window, &QWindow::heightChanged, this, &MainWindowPlacement::keepNormalPlace);
    connect(window, &QWindow::windowStateChanged, this, &MainWindowPlacement::keepNormalPlace);
    connect(window, &QWindow::visibleChanged, this, &MainWindowPlacement::keepNormalPlace);
    keepNormalPlace();
}

void MainWindowPlacement::keepNormalPlace()
{
    // Maximised, full screen or minimised, the window manager holds the
    // window's place; hidden, it has none.
    const Qt::WindowStates held = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
    if (!window_->isVisible() || (window_->windowStates() & held))
        return;
    normal_ = window_->geometry();
    normalFrame_ = window_->frameMargins();
}

void MainWindowPlacement::followScreen(QScreen *screen)
{
    disconnect(screenConnection_);
    if (screen)
        screenConnection_ = connect(screen, &QScreen::availableGeometryChanged, this,
                                    &MainWindowPlacement::updateWidestWidth);
    updateWidestWidth();
}

bool MainWindowPlacement::sizeHeldByWindowManager() const
{
    return window_->windowStates().testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen);
}

void MainWindowPlacement::updateWidestWidth()
{
    const int widest = sizeHeldByWindowManager()
                           ? window_->width()
                           : widestWithin(homeArea(window_->frameGeometry()), frameOrAssumed());
    if (widest == widestWidth_)
        return;
    widestWidth_ = widest;
    emit widestWidthChanged();
}

void MainWindowPlacement::resizeWidth(int width)
{
    if (sizeHeldByWindowManager())
        return;
    const QRect place = resizedWithin(homeArea(window_->frameGeometry()), window_->geometry(), frameOrAssumed(), width);
    if (place != window_->geometry())
        window_->setGeometry(place);
}

QMargins MainWindowPlacement::frameOrAssumed() const
{
    const QMargins frame = window_->frameMargins();
    return frame.isNull() ? kAssumedFrame : frame;
}

QRect MainWindowPlacement::homeArea(const QRect &near) const
{
    QScreen *screen = QGuiApplication::screenAt(near.center());
    if (!screen)
        screen = window_->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void MainWindowPlacement::applyAtStart()
{
    const WindowPlace place = placeWindow(availableScreenAreas(), homeArea(window_->geometry()), preferred_,
                                          window_->minimumSize(), frameOrAssumed(), std::nullopt);
    // Where the window goes is the window manager's choice; what it must
    // hold is ours.
    window_->resize(place.geometry.size());
    if (place.maximised)
        window_->setWindowStates(Qt::WindowMaximized);
    qInfo() << "[MainWindow] start size" << place.geometry.size() << (place.maximised ? "maximised" : "")
            << "on" << homeArea(window_->geometry());
    if (auto *quick = qobject_cast<QQuickWindow *>(window_)) {
        // Emitted on the render thread; the fit runs on this one, once.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(
            quick, &QQuickWindow::frameSwapped, this,
            [this, connection] {
                disconnect(*connection);
                fitFramed();
            },
            Qt::QueuedConnection);
    }
}

void MainWindowPlacement::fitFramed()
{
    const Qt::WindowStates taken = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
    const QMargins frame = window_->frameMargins();
    // Without a window manager there is no frame to fit.
    if (!window_->isVisible() || (window_->windowStates() & taken) || frame.isNull())
        return;
    const WindowPlace place = placeWindow(availableScreenAreas(), homeArea(window_->frameGeometry()), preferred_,
                                          window_->minimumSize(), frame, window_->position());
    if (place.maximised) {
        window_->setWindowStates(Qt::WindowMaximized);
    } else if (place.geometry != window_->geometry()) {
        qInfo() << "[MainWindow] fitted to its screen with the frame" << frame << ":" << place.geometry;
        window_->setGeometry(place.geometry);
    }
    // The real frame is known now.
    updateWidestWidth();
}

void MainWindowPlacement::remember(int visibility)
{
    keptVisibility_ = QWindow::Visibility(visibility);
    keepNormalPlace();
}

void MainWindowPlacement::restore()
{
    const QList<QRect> areas = availableScreenAreas();
    const QSize minimum = window_->minimumSize();
    // The normal place goes with every state: a window shown maximised or
    // full screen takes it back when the user restores it, since a window
    // manager takes the place a window maps at for its normal one. A window
    // that was never shown normal takes its first-start place, framed as a
    // normal window is (a maximised one's frame is thinner).
    const WindowPlace place =
        normal_.isValid()
            ? placeWindow(areas, homeArea(normal_), normal_.size(), minimum, normalFrame_, normal_.topLeft())
            : placeWindow(areas, homeArea(window_->geometry()), preferred_, minimum, kAssumedFrame, std::nullopt);
    // Asked for before the window maps again: a window manager places a
    // window that maps anew by its own rules unless it was told where.
    window_->setGeometry(place.geometry);
    if (keptVisibility_ == QWindow::FullScreen)
        window_->showFullScreen();
    else if (keptVisibility_ == QWindow::Maximized || place.maximised)
        window_->showMaximized();
    else
        window_->showNormal();
}
