/*
 * Turns a left-button drag into widths for a neighbouring control. A press records the pointer
 * position and both widths, moves derive a new width from those, and a release ends the drag.
 */
#include "dock_splitter.h"

#include "form_layout.h"

#include <QMouseEvent>

namespace cardbench {

DockSplitter::DockSplitter(QWidget* parent, QWidget* resized, std::function<int()> memoWidth,
                           std::function<void(int)> setWidth)
    : QWidget(parent), resized_(resized), memoWidth_(std::move(memoWidth)), setWidth_(std::move(setWidth))
{
    resize(kSplitterWidth, height());
    setCursor(Qt::SplitHCursor);
}

void DockSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    // Global coordinates, since the bar itself may move while it is dragged.
    dragStartX_ = int(event->globalPosition().x());
    startWidth_ = resized_->width();
    memoStartWidth_ = memoWidth_();
}

void DockSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    // Measured from the press, not the last move, so a limit hit on the way leaves no lasting
    // offset.
    const int dx = int(event->globalPosition().x()) - dragStartX_;
    const int width = SplitterDragWidth(startWidth_, memoStartWidth_, dx, kBaseDpi);
    if (width != resized_->width())
        setWidth_(width);
}

void DockSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}

} // namespace cardbench
