/*
 * Turns mouse drags on a narrow bar into width changes of the left-docked widget touching it. A
 * press picks that widget and records the start position, start width and upper limit; moves work
 * from these values and rearrange the parent, until the left button is released.
 */
#include "dock_splitter.h"

#include "dock_layout.h"

#include <QMouseEvent>

#include <algorithm>

namespace cardbench {

DockSplitter::DockSplitter(QWidget* parent) : QWidget(parent)
{
    SetDock(this, Dock::Left);
    resize(kWidth, height());
    setCursor(Qt::SplitHCursor);
}

QWidget* DockSplitter::ResizedControl() const
{
    for (QWidget* sibling : parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // QRect::right() is x + width - 1, so a sibling at 0 that is 121 wide ends at 120 and
        // matches a splitter at x 121.
        if (sibling != this && DockOf(sibling) == Dock::Left && !sibling->isHidden()
            && sibling->geometry().right() + 1 == x())
            return sibling;
    }
    return nullptr;
}

QWidget* DockSplitter::ClientControl() const
{
    for (QWidget* sibling : parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (DockOf(sibling) == Dock::Client && !sibling->isHidden())
            return sibling;
    }
    return nullptr;
}

void DockSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragged_ = ResizedControl();
    if (!dragged_)
        return;
    dragStartX_ = int(event->globalPosition().x());
    startWidth_ = dragged_->width();
    // The client control gives up width only down to kMinSize; if it is
    // already narrower, the dragged control may still shrink but not grow.
    const int clientWidth = ClientControl() ? ClientControl()->width() : kMinSize;
    // With a start width of 121, a client 200 wide allows 121 + 200 - 30 = 291; one only 20 wide
    // would give 111, so the limit stays 121.
    maxWidth_ = std::max(startWidth_, startWidth_ + clientWidth - kMinSize);
}

void DockSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragged_)
        return;
    // Measured from the press in global coordinates, because the bar itself moves during the drag.
    const int wanted = startWidth_ + int(event->globalPosition().x()) - dragStartX_;
    // The lower bound drops to startWidth_ for a control already under kMinSize, so it never
    // exceeds maxWidth_, which std::clamp requires.
    const int width = std::clamp(wanted, std::min(kMinSize, startWidth_), maxWidth_);
    if (width == dragged_->width())
        return;
    dragged_->resize(width, dragged_->height());
    ArrangeDocked(parentWidget());
}

void DockSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragged_ = nullptr;
}

} // namespace cardbench
