/*
 * Lets a frameless view be moved by dragging with the left button. A press records where the
 * cursor sits relative to the window's top-left corner. Each move while the button is held places
 * the window at the cursor minus that offset, and a release ends the drag. With pass-through on, a
 * press over a visible item whose name starts with "noDrag" is left to the scene, so that item
 * gets the click and no drag starts.
 */
#include "MoveFilter.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickView>

#include <cmath>

namespace {

// Depth-first search of the item's descendants in scene coordinates; the item itself is not
// tested, and the first match at any depth ends the search.
bool noDragItemAt(const QQuickItem *item, const QPointF &scenePos)
{
    for (QQuickItem *child : item->childItems()) {
        // An invisible item hides its whole subtree.
        if (!child->isVisible())
            continue;
        if (child->objectName().startsWith(QLatin1String("noDrag")) && child->contains(child->mapFromScene(scenePos)))
            return true;
        if (noDragItemAt(child, scenePos))
            return true;
    }
    return false;
}

} // namespace

MoveFilter::MoveFilter(QQuickView *view, bool passNoDragItems)
    : QObject(view)
    , view_(view)
    , passNoDragItems_(passNoDragItems)
{
}

bool MoveFilter::pressIsOnNoDragItem(const QPointF &scenePos) const
{
    const QQuickItem *root = view_->rootObject();
    return root && noDragItemAt(root, scenePos);
}

bool MoveFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        if (passNoDragItems_ && pressIsOnNoDragItem(mouse->scenePosition()))
            return false;
        dragging_ = true;
        // Example: a press at global (500, 300) on a window at (400, 250) gives an offset of (100,
        // 50); a later move to (520, 310) places the window at (420, 260).
        dragOffset_ = mouse->globalPosition() - QPointF(view_->position());
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!dragging_ || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPointF target = mouse->globalPosition() - dragOffset_;
        view_->setPosition(int(std::lround(target.x())), int(std::lround(target.y())));
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        return false;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
