/*
 * Draws a row of icon buttons into a small frameless native window of its own and reports clicks
 * on them. The owner gives the icons, and the rectangle in physical pixels, through setButtons and
 * setGeometry. show creates the window on demand, and each state change repaints by rendering a
 * whole image with render and copying it through the window's backing store. StripWindow converts
 * mouse events to physical pixels for the handlers, which track hover and press indices;
 * sigClicked fires only when press and release land on the same button.
 */
#include "TitleBarFallbackStrip.h"

#include <QBackingStore>
#include <QDebug>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <cmath>

// The strip's native window: it turns the mouse events into the strip's
// input and never takes focus from its host.
class TitleBarFallbackStrip::StripWindow : public QWindow
{
public:
    // The window is a frameless tool window that does not take focus. It uses a raster surface
    // with an 8-bit alpha buffer, so the transparent pixels of the rendered image can stay
    // see-through.
    explicit StripWindow(TitleBarFallbackStrip &strip)
        : strip_(strip)
        , store_(this)
    {
        setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setSurfaceType(QSurface::RasterSurface);
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        setFormat(format);
    }

    QBackingStore &store() { return store_; }

protected:
    // Events arrive in logical pixels; the strip works in physical ones.
    QPointF physical(const QMouseEvent *event) const { return event->position() * devicePixelRatio(); }

    // Every move is forwarded, whether or not a button is pressed.
    void mouseMoveEvent(QMouseEvent *event) override { strip_.handleMouseMove(physical(event)); }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only the left button counts as a press; other buttons are ignored.
        if (event->button() == Qt::LeftButton)
            strip_.handleLeftButtonDown(physical(event));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            strip_.handleLeftButtonUp(physical(event));
    }
    // The Leave event is mapped here; the event is still passed to QWindow afterwards.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Leave)
            strip_.handleMouseLeave();
        return QWindow::event(event);
    }
    void exposeEvent(QExposeEvent *) override
    {
        // Expose events that leave the window unexposed do not repaint.
        if (isExposed())
            strip_.repaint();
    }

private:
    TitleBarFallbackStrip &strip_;
    // The backing store is bound to this window and provides what repaint draws into.
    QBackingStore store_;
};

TitleBarFallbackStrip::TitleBarFallbackStrip(QObject *parent)
    : QObject(parent)
{
}

TitleBarFallbackStrip::~TitleBarFallbackStrip() = default;

QWindow *TitleBarFallbackStrip::window() const
{
    return window_.get();
}

void TitleBarFallbackStrip::setButtons(const QStringList &iconUrls, const QColor &iconColor)
{
    iconUrls_ = iconUrls;
    iconColor_ = iconColor;
    repaint();
}

void TitleBarFallbackStrip::setGeometry(const QRect &rect, double scale)
{
    rect_ = rect;
    // A non-positive scale falls back to 1.0, so cell and icon sizes never come out zero or
    // negative.
    scale_ = scale > 0 ? scale : 1.0;
    repaint();
}

void TitleBarFallbackStrip::show()
{
    ensureWindow();
    if (!window_)
        return;
    // repaint skips invisible windows, so it has to come after show.
    window_->show();
    repaint();
}

void TitleBarFallbackStrip::hide()
{
    if (window_)
        window_->hide();
}

void TitleBarFallbackStrip::setOwner(QWindow *owner)
{
    // Before show has created the window, there is nothing to attach the owner to, and the call
    // does nothing.
    if (window_)
        window_->setTransientParent(owner);
}

void TitleBarFallbackStrip::raise()
{
    if (window_)
        window_->raise();
}

void TitleBarFallbackStrip::ensureWindow()
{
    if (window_)
        return;
    auto window = std::make_unique<StripWindow>(*this);
    // Geometry is set in logical pixels, which are physical pixels divided by the ratio. Example:
    // a 200x40 rectangle at ratio 2 gives 100x20, and each side is at least 1.
    const double ratio = window->devicePixelRatio() > 0 ? window->devicePixelRatio() : 1.0;
    window->setGeometry(QRect(QPoint(int(rect_.x() / ratio), int(rect_.y() / ratio)),
                              QSize(std::max(1, int(rect_.width() / ratio)), std::max(1, int(rect_.height() / ratio)))));
    window->create();
    // Without a native handle the new window is dropped and window_ stays null, so a later show
    // tries again.
    if (!window->handle()) {
        qWarning() << "[TitleBarFallbackStrip] CreateWindowExW failed:" << "no native window";
        return;
    }
    window_ = std::move(window);
    qInfo() << "[TitleBarFallbackStrip] window created, rect:" << rect_ << "scale:" << scale_
            << "buttons:" << iconUrls_.size();
}

// The buttons form a row centred in the strip. Example: 3 icons at scale 1 in a width of 200 take
// 3*28 + 2*12 = 108, so left is 46 and the cells start at 46, 86 and 126, each vertically centred.
QRectF TitleBarFallbackStrip::buttonCell(int index) const
{
    const double n = iconUrls_.size();
    const double size = 28 * scale_;
    const double gap = 12 * scale_;
    const double left = (rect_.width() - ((n - 1) * gap + n * size)) * 0.5;
    return QRectF(left + index * (gap + size), (rect_.height() - size) * 0.5, size, size);
}

int TitleBarFallbackStrip::iconSize() const
{
    // Example: scale 1.5 gives a 24-pixel icon.
    return int(std::lround(16 * scale_));
}

int TitleBarFallbackStrip::buttonAt(const QPointF &point) const
{
    for (int i = 0; i < iconUrls_.size(); ++i) {
        const QRectF cell = buttonCell(i);
        // The edges are inclusive. The gap between cells keeps them from overlapping, so at most
        // one cell contains the point.
        if (point.x() >= cell.left() && point.x() <= cell.right() && point.y() >= cell.top()
            && point.y() <= cell.bottom())
            return i;
    }
    // -1 means the point is on no button.
    return -1;
}

void TitleBarFallbackStrip::handleMouseMove(const QPointF &point)
{
    const int index = buttonAt(point);
    // Repainting happens only when the hovered button changes, not on every move.
    if (index != hoverIndex_) {
        hoverIndex_ = index;
        repaint();
    }
    // The window system reports the leave by itself; the flag only mirrors
    // that one is due.
    trackingLeave_ = true;
}

void TitleBarFallbackStrip::handleLeftButtonDown(const QPointF &point)
{
    // A press outside every button stores -1, which no release can match.
    pressedIndex_ = buttonAt(point);
}

void TitleBarFallbackStrip::handleLeftButtonUp(const QPointF &point)
{
    const int index = buttonAt(point);
    // Pressing one button and releasing over another emits nothing.
    if (index >= 0 && index == pressedIndex_) {
        qInfo() << "[TitleBarFallbackStrip] button clicked:" << index;
        emit sigClicked(index);
    }
    // The press is cleared after every release, so a later release alone cannot click.
    pressedIndex_ = -1;
}

void TitleBarFallbackStrip::handleMouseLeave()
{
    trackingLeave_ = false;
    if (hoverIndex_ != -1) {
        hoverIndex_ = -1;
        repaint();
    }
}

void TitleBarFallbackStrip::repaint()
{
    // There is nothing to draw until the window exists, is shown and has a non-empty rectangle.
    if (!window_ || rect_.isEmpty() || !window_->isVisible())
        return;
    const double ratio = window_->devicePixelRatio() > 0 ? window_->devicePixelRatio() : 1.0;
    // The geometry is reapplied on every repaint, so a rectangle changed through setGeometry takes
    // effect here; rounding is used here, where ensureWindow truncates.
    const QSize logicalSize(std::max(1, int(std::lround(rect_.width() / ratio))),
                            std::max(1, int(std::lround(rect_.height() / ratio))));
    window_->setGeometry(
        QRect(QPoint(int(std::lround(rect_.x() / ratio)), int(std::lround(rect_.y() / ratio))), logicalSize));

    const QImage picture = render();
    QBackingStore &store = window_->store();
    // The store is sized in logical pixels while the image has physical size. At ratio 2, a 200x40
    // image fills the 100x20 logical area at full resolution.
    store.resize(logicalSize);
    const QRect area(QPoint(0, 0), logicalSize);
    store.beginPaint(area);
    {
        QPainter painter(store.paintDevice());
        // Source mode replaces the previous frame's pixels, transparency included, instead of
        // blending over them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(area), picture);
    }
    store.endPaint();
    store.flush(area);
    ++repaintCount_;
}

QImage TitleBarFallbackStrip::render() const
{
    // The image is made at the full physical size and starts fully transparent.
    QImage picture(rect_.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int icon = iconSize();
    for (int i = 0; i < iconUrls_.size(); ++i) {
        const QRectF cell = buttonCell(i);
        if (i == hoverIndex_) {
            QPainterPath path;
            path.addRoundedRect(cell, 4 * scale_, 4 * scale_, Qt::AbsoluteSize);
            // The hover background is grey at alpha 38 out of 255, with corners rounded by 4
            // pixels times the scale.
            painter.fillPath(path, QColor(128, 128, 128, 38));
        }
        // Example: "qrc:/icons/x.svg" becomes ":/icons/x.svg" after mid(3).
        QString path = iconUrls_[i];
        // The "qrc" scheme becomes the resource prefix ":".
        if (path.startsWith(QLatin1String("qrc:"), Qt::CaseSensitive))
            path = path.mid(3);
        QImageReader reader(path);
        // Asking the reader for the target size lets it render scalable formats directly at that
        // size instead of scaling a bitmap.
        reader.setScaledSize(QSize(icon, icon));
        QImage image = reader.read();
        // An icon that fails to load leaves its cell empty apart from any hover background.
        if (image.isNull()) {
            qWarning() << "[TitleBarFallbackStrip] icon load failed:" << path << reader.errorString();
            continue;
        }
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // SourceIn keeps the icon's alpha and replaces its colour. A fully transparent iconColor_
        // keeps the icon's own colours.
        if (iconColor_.alpha() > 0) {
            QPainter tint(&image);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(image.rect(), iconColor_);
        }
        // Dividing by 2.0 keeps the half-pixel, so an odd icon size stays exactly centred in its
        // cell.
        painter.drawImage(QPointF(cell.center().x() - icon / 2.0, cell.center().y() - icon / 2.0), image);
    }
    return picture;
}
