/*
 * Builds the floating status windows and keeps a guarded pointer to each, so a repeat open returns
 * the same window and a deleted one reads as null. Both windows come from one helper. It sets the
 * QML context and installs the drag filter, then makes the surface frameless, on top and
 * transparent. It loads the page and shows it, places it in a corner on the next event-loop pass,
 * and refits it to its root item after a screen change.
 */
#include "StatusWindows.h"

#include "LatencyStatusVM.h"
#include "MoveFilter.h"
#include "app/code/FrameworkWidget/DisplayCompositor.h"
#include "app/code/model/AppConfig.h"
#include "app/code/view_model/NetworkStatus/NetworkStatusVM.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

constexpr int kCornerMargin = 16;

enum class Corner { BottomLeft, BottomRight };

// QPointer becomes null when its window is deleted, so the getters then return null and an open
// call would build a new window.
QPointer<QQuickView> g_latencyWindow;
QPointer<QQuickView> g_networkWindow;

void placeInCorner(QQuickView *view, Corner corner)
{
    const QScreen *screen = view->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Example: an available area at x 0 and 1920 wide, with a 300-wide view, gives x = 1920 - 300
    // - 16 = 1604 for the bottom-right corner and x = 16 for the bottom-left.
    const int x = corner == Corner::BottomRight ? area.x() + area.width() - view->width() - kCornerMargin
                                                : area.x() + kCornerMargin;
    const int y = area.y() + area.height() - view->height() - kCornerMargin;
    view->setPosition(x, y);
}

void fitToRootItem(QQuickView *view)
{
    // Matches the window to the root item's size, rounded to whole pixels, then asks for a
    // repaint.
    if (const QQuickItem *root = view->rootObject())
        view->resize(int(std::lround(root->width())), int(std::lround(root->height())));
    view->update();
}

QQuickView *createStatusWindow(const char *source, const std::pair<const char *, QVariant> (&context)[2],
                               Corner corner, bool passNoDragItems)
{
    auto *view = new QQuickView;
    for (const auto &[name, value] : context)
        view->rootContext()->setContextProperty(QString::fromLatin1(name), value);
    view->installEventFilter(new MoveFilter(view, passNoDragItems));

    view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    // A transparent colour needs a surface with alpha, and without a
    // compositor even that shows black: the view draws an opaque ground
    // while "displayCompositor" says the display does not composite.
    view->rootContext()->setContextProperty(QStringLiteral("displayCompositor"), DisplayCompositor::getInstance());
    QSurfaceFormat format = view->format();
    format.setAlphaBufferSize(8);
    view->setFormat(format);
    view->setColor(Qt::transparent);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setSource(QUrl(QString::fromLatin1(source)));
    view->show();

    // The window's size is known once it is shown.
    QTimer::singleShot(0, view, [view, corner] { placeInCorner(view, corner); });
    QObject::connect(view, &QWindow::screenChanged, view,
                     [view] { QTimer::singleShot(0, view, [view] { fitToRootItem(view); }); });
    // Deleted through the event loop as the application quits, which also clears the guarded
    // pointer.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, view, &QObject::deleteLater);
    return view;
}

} // namespace

QQuickView *openLatencyStatusWindow()
{
    if (g_latencyWindow)
        return g_latencyWindow;
    const AppConfig *config = AppConfig::getInstance();
    if (!config->enableLatencyStatusWindow())
        return nullptr;

    LatencyStatusVM *viewModel = LatencyStatusVM::getInstance();
    // Started only once the window is really opened; a configuration that leaves the window off
    // never starts the view model.
    viewModel->start();
    const std::pair<const char *, QVariant> context[2] = {
        {"latencyVM", QVariant::fromValue<QObject *>(viewModel)},
        {"latencyScale", config->latencyStatusWindowScale()},
    };
    // Pass-through on: presses on the latency page's "noDrag" items reach those items instead of
    // starting a drag.
    g_latencyWindow = createStatusWindow("qrc:/qml/Page/LatencyStatus.qml", context, Corner::BottomRight, true);
    return g_latencyWindow;
}

QQuickView *openNetworkStatusWindow()
{
    if (g_networkWindow)
        return g_networkWindow;
    const AppConfig *config = AppConfig::getInstance();
    if (!config->enableNetworkStatusWindow())
        return nullptr;

    const std::pair<const char *, QVariant> context[2] = {
        {"networkStatusVM", QVariant::fromValue<QObject *>(NetworkStatusVM::getInstance())},
        {"netStatusScale", config->networkStatusWindowScale()},
    };
    // Pass-through off: any left press on this window starts a drag.
    g_networkWindow = createStatusWindow("qrc:/qml/Page/NetworkStatus.qml", context, Corner::BottomLeft, false);
    return g_networkWindow;
}

QQuickView *latencyStatusWindow()
{
    return g_latencyWindow;
}

QQuickView *networkStatusWindow()
{
    return g_networkWindow;
}
