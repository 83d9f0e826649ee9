#pragma once

#include <QObject>
#include <QPointF>

class QQuickView;

// Drags a frameless view with the left mouse button. Installed as the view's
// own event filter. With pass-through on, a press on a visible item whose
// object name begins with "noDrag" reaches that item instead, so buttons
// inside the window stay clickable.
class MoveFilter : public QObject
{
    Q_OBJECT
public:
    // The view is also the filter's parent.
    MoveFilter(QQuickView *view, bool passNoDragItems);

    bool dragging() const { return dragging_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool pressIsOnNoDragItem(const QPointF &scenePos) const;

    QQuickView *view_;
    bool passNoDragItems_;
    bool dragging_ = false;
    // The press point relative to the window's top-left corner.
    QPointF dragOffset_;
};
