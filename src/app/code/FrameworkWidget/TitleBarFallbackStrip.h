#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QStringList>

#include <memory>

class QWindow;

// Last resort for a caption window that gets no pixels: a frameless tool
// window, drawn in software, that shows the caption buttons' icons with a
// hover background and reports clicks by button index.
class TitleBarFallbackStrip : public QObject
{
    Q_OBJECT

public:
    explicit TitleBarFallbackStrip(QObject *parent = nullptr);
    ~TitleBarFallbackStrip() override;

    void setButtons(const QStringList &iconUrls, const QColor &iconColor);
    // The frame in physical screen pixels; scales of 0 or less count as 1.0.
    void setGeometry(const QRect &rect, double scale);
    void show();
    void hide();
    void setOwner(QWindow *owner);
    void raise();
    void ensureWindow();
    void repaint();

    // Mouse input in the strip's physical client pixels.
    void handleMouseMove(const QPointF &point);
    void handleLeftButtonDown(const QPointF &point);
    void handleLeftButtonUp(const QPointF &point);
    void handleMouseLeave();

    // The layout painting and hit-testing share, in physical pixels.
    QRectF buttonCell(int index) const;
    int iconSize() const;
    // The first button whose cell holds the point, edges included; -1 for none.
    int buttonAt(const QPointF &point) const;

    QRect rect() const { return rect_; }
    double scale() const { return scale_; }
    int hoverIndex() const { return hoverIndex_; }
    // The strip's picture at its physical size, as repaint hands it over.
    QImage render() const;
    // Pictures handed to the window so far.
    int repaintCount() const { return repaintCount_; }
    QWindow *window() const;

signals:
    void sigClicked(int index);

private:
    class StripWindow;

    std::unique_ptr<StripWindow> window_;
    QStringList iconUrls_;
    QColor iconColor_;
    QRect rect_;
    double scale_ = 1.0;
    int hoverIndex_ = -1;
    int pressedIndex_ = -1;
    bool trackingLeave_ = false;
    int repaintCount_ = 0;
};
