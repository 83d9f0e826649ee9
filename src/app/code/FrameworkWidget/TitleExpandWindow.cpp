/*
 * Places a small frameless QML tool window of caption buttons in a host window's caption, and
 * keeps it there as the host moves, resizes or changes screen. setupAndShow loads the QML, pins
 * the size, shows, binds to the host and then positions the window. onGeometryChanged and
 * onHostMoving re-arm a budget of two re-placements that later size and screen changes use up. A
 * swapchain-failure broadcast starts a 500 ms single-shot timer: the first timeout recreates the
 * native window, and the second replaces the overlay by a TitleBarFallbackStrip that mirrors the
 * overlay's physical frame and forwards clicks as sigFallbackButtonClicked. The remaining helpers
 * clamp other windows' frames into a screen's available area.
 */
#include "TitleExpandWindow.h"

#include "app/code/FrameworkWidget/RenderFailureNotifier.h"
#include "app/code/FrameworkWidget/TitleBarFallbackStrip.h"
#include "app/code/FrameworkWidget/WindowDarkTitleBar.h"
#include "app/code/FrameworkWidget/WindowPlacement.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Right margin in logical pixels, handed to placeInHostCaption.
constexpr int kCaptionMargin = 24;
// The window manager's buttons and the margin, in logical pixels.
constexpr int kSystemButtonsArea = 160;

// The frame in physical pixels, as the window system places windows.
QRect physicalFrame(const QWindow *window)
{
    // Each edge value is rounded on its own: a frame at 100,50 sized 800x600 at ratio 1.25 gives
    // 125,63 (62.5 rounds away from zero) sized 1000x750.
    const QRect frame = window->frameGeometry();
    const double ratio = window->devicePixelRatio();
    return QRect(int(std::lround(frame.x() * ratio)), int(std::lround(frame.y() * ratio)),
                 int(std::lround(frame.width() * ratio)), int(std::lround(frame.height() * ratio)));
}

// Null margins mean the window is not framed yet, so the reference's margins are used when there
// is a reference.
QMargins frameMarginsOf(const QWindow *window, const QWindow *reference)
{
    const QMargins own = window->frameMargins();
    if (!own.isNull() || !reference)
        return own;
    return reference->frameMargins();
}

// The screen is chosen from the reference, then the window, then the primary screen. An empty rect
// means no screen, and frameInside then leaves the frame where it is.
QRect availableAreaOf(const QWindow *window, const QWindow *reference)
{
    QScreen *screen = reference && reference->screen() ? reference->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Moves the frame's top left to `wanted`, clamped so that the frame lies in
// `area` (its top-left corner wins where the frame is larger).
void moveFrameInside(QWindow *window, const QMargins &margins, QPoint wanted, const QRect &area)
{
    // The frame is the client size grown by the margins and placed at `wanted`. The clamped
    // top-left is turned back into a client position by adding the left and top margins. Example:
    // wanted -10,5, size 300x200, margins 8,31,8,8, area 0,0 1920x1040 gives frame 0,5 and client
    // 8,36.
    const QRect frame(wanted, window->size().grownBy(margins));
    const QPoint client = frameInside(frame, area) + QPoint(margins.left(), margins.top());
    if (window->position() != client)
        window->setPosition(client);
}

} // namespace

// Decided at compile time: true only in Windows builds.
bool TitleExpandWindow::captionHostsWindows()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

TitleExpandWindow::TitleExpandWindow(QQmlEngine *engine)
    : QQuickView(engine, nullptr)
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setColor(Qt::transparent);
    // The view takes the QML root's size, which setupAndShow then pins as both minimum and
    // maximum.
    setResizeMode(QQuickView::SizeViewToRootObject);
}

TitleExpandWindow::~TitleExpandWindow() = default;

void TitleExpandWindow::setupAndShow(QWindow *host, const QRect &hostGeometry)
{
    host_ = host;
    // Runs on every show, not only the first. The rebind and re-placement use the host's client
    // geometry.
    connect(this, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible || !host_)
            return;
        // Both native windows exist only once the show has completed.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Re-checked because the host may be gone, or this window hidden, by the time the
                // queued call runs.
                if (!host_ || !isVisible())
                    return;
                bindChildWindow(this, host_);
                onGeometryChanged(QRect(host_->x(), host_->y(), host_->width(), host_->height()));
            },
            Qt::QueuedConnection);
    });
    // Width, height and screen changes re-place the window only while dpiReplaceBudget_ lasts.
    connect(this, &QWindow::widthChanged, this, &TitleExpandWindow::replaceAfterResize);
    connect(this, &QWindow::heightChanged, this, &TitleExpandWindow::replaceAfterResize);
    connect(this, &QWindow::screenChanged, this, &TitleExpandWindow::replaceAfterResize);
    // Connected before the first show, so a failure during that show already reaches the recovery
    // timer.
    setupRenderRecovery();

    // Set before setSource, so the QML can use the name while it loads.
    rootContext()->setContextProperty(QStringLiteral("titleExpandWindow"), this);
    setSource(QUrl(QStringLiteral("qrc:/qml/Page/TitleExpend.qml")));
    qInfo() << "[TitleExpandWindow] setSource status:" << status() << "rootObject:" << rootObject()
            << "size:" << QStringLiteral("%1x%2").arg(width()).arg(height());
    setMinimumSize(size());
    setMaximumSize(size());

    // Shown first so the native window exists, then made transient for the host. The host is asked
    // to take activation back, and the window is then positioned from the given host geometry.
    show();
    bindChildWindow(this, host);
    if (host)
        host->requestActivate();
    onGeometryChanged(hostGeometry);
    qInfo() << "[TitleExpandWindow] setupAndShow done, mainWindow:" << host << "pos:" << position()
            << "visible:" << isVisible();
}

void TitleExpandWindow::onGeometryChanged(const QRect &rect)
{
    // Each explicit placement re-arms two follow-up re-placements in replaceAfterResize.
    dpiReplaceBudget_ = 2;
    // True only when the host is minimised, in which case the window is left where it is.
    // Otherwise the logical placement below applies.
    if (host_ && placeInHostCaption(this, host_, kCaptionMargin))
        return;
    // The window sits left of the window manager's button area. Example: rect x 100, width 1200,
    // own width 120 gives 100 + 1200 - 160 - 120 = 1020.
    const int x = rect.x() + rect.width() - kSystemButtonsArea - width();
    // With a host, the window is centred in the caption band. Without one, it sits directly above
    // the rect.
    const int y = host_ ? titleBarButtonY(host_, rect.y(), height()) : rect.y() - height();
    setPosition(x, y);
}

bool TitleExpandWindow::onHostMoving(const QRect &frame)
{
    // False when hidden or hostless. Otherwise the result of the caption placement, which is true
    // only for a minimised host.
    if (!host_ || !isVisible())
        return false;
    dpiReplaceBudget_ = 2;
    return placeInHostCaption(this, host_, frame, kCaptionMargin);
}

void TitleExpandWindow::replaceAfterResize()
{
    // Every signal uses one unit, so a resize that changes both width and height uses the whole
    // budget of 2.
    if (!host_ || !isVisible() || dpiReplaceBudget_ <= 0)
        return;
    --dpiReplaceBudget_;
    placeInHostCaption(this, host_, kCaptionMargin);
}

void TitleExpandWindow::bindChildWindow(QWindow *child, QWindow *parent)
{
    if (!child || !parent) {
        qWarning() << "[TitleExpandWindow_win] bindChildWindow: null window, child:" << child << "parent:" << parent;
        return;
    }
    // Only the transient parent is set; position and visibility are left alone.
    child->setTransientParent(parent);
    qInfo() << "[TitleExpandWindow_win] bindChildWindow child:" << child << "parent:" << parent
            << "childVisible:" << child->isVisible() << "childPos:" << child->position()
            << "parentPos:" << parent->position();
}

int TitleExpandWindow::titleBarButtonY(QWindow *host, int hostClientY, int childHeight) const
{
    if (!host)
        return 0;
    // The caption top is the host's frame top, raised to the screen's available top. If the client
    // top lies below it, the child is centred in that band. Example: top 100, client y 131, child
    // height 24 gives 100 + (31 - 24) / 2 = 103. With no band, the client y is returned.
    int top = host->frameGeometry().y();
    // A maximised window's frame starts above its screen.
    if (QScreen *screen = host->screen())
        top = std::max(top, screen->availableGeometry().top());
    if (hostClientY - top > 0)
        return top + (hostClientY - top - childHeight) / 2;
    return hostClientY;
}

bool TitleExpandWindow::placeInHostCaption(QWindow *child, QWindow *host, int rightMarginLogical)
{
    // Needs the host's native handle before its physical frame is taken.
    if (!child || !host || !host->handle())
        return false;
    return placeInHostCaption(child, host, physicalFrame(host), rightMarginLogical);
}

bool TitleExpandWindow::placeInHostCaption(QWindow *child, QWindow *host, const QRect &hostFrame,
                                           int rightMarginLogical)
{
    Q_UNUSED(rightMarginLogical)
    if (!child || !host || !child->handle() || !host->handle() || hostFrame.isEmpty())
        return false;
    if (host->windowStates().testFlag(Qt::WindowMinimized))
        return true;
    // The window manager draws the caption and tells nobody where its
    // buttons are: the logical placement always takes over.
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true)) {
        qWarning() << "[TitleExpandWindow_win] DWMWA_CAPTION_BUTTON_BOUNDS unavailable, hr:"
                   << QStringLiteral("0x80004001") << "fallback to logical placement";
    }
    return false;
}

void TitleExpandWindow::allowShowOverFullScreen(QWindow *) {}

void TitleExpandWindow::recreatePlatformWindow(QWindow *window)
{
    if (!window) {
        qWarning() << "[TitleExpandWindow] recreatePlatformWindow: null window";
        return;
    }
    qInfo() << "[TitleExpandWindow] recreatePlatformWindow:" << window << "geometry:" << window->geometry()
            << "visible:" << window->isVisible();
    // Replaces the native window. The recovery timeout calls show() afterwards.
    window->destroy();
    window->create();
}

void TitleExpandWindow::setupRenderRecovery()
{
    recoverTimer_ = new QTimer(this);
    recoverTimer_->setSingleShot(true);
    recoverTimer_->setInterval(500);
    // Requires a visible window, no pending attempt and fewer than two tries, so a burst of
    // broadcasts collapses into one attempt.
    connect(RenderFailureNotifier::getInstance(), &RenderFailureNotifier::sigSwapchainCreateFailed, this, [this] {
        // The broadcast names no window: a visible one claims it.
        if (isVisible() && !recoverTimer_->isActive() && renderRetry_ < 2)
            recoverTimer_->start();
    });
    // Hiding cancels a pending attempt. renderRetry_ is not reset, so tries count across shows.
    connect(this, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            recoverTimer_->stop();
    });
    connect(recoverTimer_, &QTimer::timeout, this, [this] {
        if (!isVisible())
            return;
        ++renderRetry_;
        // The first try recreates the native window and shows it again. The second switches to the
        // fallback strip, and no further tries are started.
        if (renderRetry_ != 2) {
            qInfo() << "[TitleExpandWindow] swapchain create failed, recreate platform window, retry:" << renderRetry_;
            recreatePlatformWindow(this);
            show();
            return;
        }
        // Icons and colour come from the QML root's properties. Without a root the list stays
        // empty, and activateFallbackStrip rejects it with a warning.
        QStringList icons;
        QColor color(Qt::transparent);
        if (QQuickItem *root = rootObject()) {
            icons = root->property("fallbackIcons").toStringList();
            color = root->property("fallbackIconColor").value<QColor>();
        }
        qInfo() << "[TitleExpandWindow] swapchain create failed twice,"
                << "switch to GDI fallback strip, buttons:" << icons.size();
        activateFallbackStrip(this, host_, icons, color);
    });
}

void TitleExpandWindow::syncStripGeometry(TitleBarFallbackStrip *strip, QWindow *source)
{
    if (!source || !source->handle())
        return;
    const QRect frame = physicalFrame(source);
    // The scale is the physical height over the logical height, with the divisor kept at 1 or
    // more. Example: 45 physical over 30 logical gives 1.5.
    strip->setGeometry(frame, double(frame.height()) / std::max(1, source->height()));
}

void TitleExpandWindow::showStrip(TitleBarFallbackStrip *strip, QWindow *source, QWindow *host)
{
    // Geometry is synced before the show, and the owner is set before the raise.
    syncStripGeometry(strip, source);
    strip->show();
    strip->setOwner(host);
    strip->raise();
}

void TitleExpandWindow::activateFallbackStrip(QWindow *sourceOverlay, QWindow *host, const QStringList &iconUrls,
                                              const QColor &iconColor)
{
    if (!sourceOverlay || !host || iconUrls.isEmpty()) {
        qWarning() << "[TitleExpandWindow] activateFallbackStrip: invalid args, source:" << sourceOverlay
                   << "host:" << host << "buttons:" << iconUrls.size();
        return;
    }
    // One strip per source: a repeated call does nothing.
    if (fallbackStrips_.contains(sourceOverlay))
        return;
    auto *strip = new TitleBarFallbackStrip(this);
    strip->setButtons(iconUrls, iconColor);
    fallbackStrips_.insert(sourceOverlay, strip);
    qInfo() << "[TitleExpandWindow] fallback strip activated, source:" << sourceOverlay << "host:" << host
            << "buttons:" << iconUrls.size();

    // QPointer guards let the queued lambdas notice a deleted source or host.
    const QPointer<QWindow> source(sourceOverlay);
    const QPointer<QWindow> guardedHost(host);
    // Defers showStrip to the event loop and skips it if the host is no longer visible by then.
    const auto queueShow = [this, strip, source, guardedHost] {
        QMetaObject::invokeMethod(
            strip,
            [this, strip, source, guardedHost] {
                if (guardedHost && guardedHost->isVisible())
                    showStrip(strip, source, guardedHost);
            },
            Qt::QueuedConnection);
    };
    // The strip mirrors each move and resize of the source. These connections use the strip as
    // context, so they end when the strip is deleted.
    const auto sync = [this, strip, source] { syncStripGeometry(strip, source); };
    connect(sourceOverlay, &QWindow::xChanged, strip, sync);
    connect(sourceOverlay, &QWindow::yChanged, strip, sync);
    connect(sourceOverlay, &QWindow::widthChanged, strip, sync);
    connect(sourceOverlay, &QWindow::heightChanged, strip, sync);
    // A host show queues the strip's show, while a host hide hides the strip at once.
    connect(host, &QWindow::visibleChanged, strip, [strip, queueShow](bool visible) {
        if (visible)
            queueShow();
        else
            strip->hide();
    });
    connect(host, &QWindow::activeChanged, strip, [strip, guardedHost] {
        if (guardedHost && guardedHost->isActive() && guardedHost->isVisible())
            strip->raise();
    });
    // A source made visible again, for instance from QML, is hidden straight away.
    connect(sourceOverlay, &QWindow::visibleChanged, strip, [source](bool visible) {
        // The source stays hidden while the strip stands in for it.
        if (visible && source)
            source->setVisible(false);
    });
    connect(strip, &TitleBarFallbackStrip::sigClicked, this,
            [this, source = sourceOverlay](int index) { emit sigFallbackButtonClicked(source, index); });
    // Runs when the source is destroyed: the strip is removed from the map and deleted later. The
    // captured pointer serves only as the map key.
    connect(sourceOverlay, &QObject::destroyed, this, [this, sourceOverlay] {
        if (TitleBarFallbackStrip *gone = fallbackStrips_.take(sourceOverlay))
            gone->deleteLater();
    });

    // The source is hidden at once. The strip appears now if the host is visible, or else on the
    // host's next show.
    sourceOverlay->setVisible(false);
    if (host->isVisible())
        queueShow();
}

void TitleExpandWindow::configWindowThemeAppearance(QWindow *window, bool isDark)
{
    if (!window) {
        qWarning() << "[TitleExpandWindow_win] configWindowThemeAppearance: null window";
        return;
    }
    // winId() creates the native window if it does not exist yet.
    setWindowDarkTitleBar(window->winId(), isDark);
}

void TitleExpandWindow::placeOnScreenOf(QWindow *window, QWindow *reference)
{
    if (!window)
        return;
    const QMargins margins = frameMarginsOf(window, reference);
    QPoint wanted = window->framePosition();
    if (reference) {
        const QRect host = reference->frameGeometry();
        const int frameWidth = window->width() + margins.left() + margins.right();
        // QRect::center() rounds down over right = left + width - 1, hence the +1. Example: host
        // left 0, width 1000 gives center 499, so 500 - 300 / 2 = 350, an exact centring for frame
        // width 300. Without a reference, the current frame position is kept.
        wanted = QPoint(host.center().x() + 1 - frameWidth / 2, host.top());
    }
    moveFrameInside(window, margins, wanted, availableAreaOf(window, reference));
}

void TitleExpandWindow::keepOnScreenOf(QWindow *window, QWindow *reference)
{
    if (!window)
        return;
    const QMargins margins = frameMarginsOf(window, reference);
    // The frame top-left is derived from the client position and the chosen margins, so assumed
    // margins give consistent results.
    const QPoint frameTopLeft = window->position() - QPoint(margins.left(), margins.top());
    moveFrameInside(window, margins, frameTopLeft, availableAreaOf(window, reference));
}

void TitleExpandWindow::moveOnScreenAt(QWindow *window, const QPointF &place, const QPointF &anchor,
                                       QWindow *reference)
{
    if (!window)
        return;
    const QMargins margins = frameMarginsOf(window, reference);
    // The area is that of the screen under the anchor, or the reference's or window's screen when
    // no screen lies there. The place is rounded, then offset by the margins to a frame top-left.
    QScreen *screen = QGuiApplication::screenAt(anchor.toPoint());
    const QRect area = screen ? screen->availableGeometry() : availableAreaOf(window, reference);
    const QPoint client(int(std::lround(place.x())), int(std::lround(place.y())));
    moveFrameInside(window, margins, client - QPoint(margins.left(), margins.top()), area);
}
