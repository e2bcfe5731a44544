/*
 * Shows equally high rows by arithmetic instead of Qt's item layout, so painting and hit testing
 * need to look only at the rows concerned, however long the list. The vertical scroll bar's value
 * is the index of the top row, and conversions between rows and pixels start from it and
 * kItemHeight. updateGeometries derives the bar's range from the row count and viewport height, so
 * it has to run after either changes.
 */
#include "line_list_view.h"

#include "line_list_model.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>

namespace cardbench {

LineListView::LineListView(QWidget* parent)
    : QListView(parent), lines_(new LineListModel(this))
{
    setModel(lines_);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A list box clips long lines at its edge; it does not shorten them.
    setTextElideMode(Qt::ElideNone);
}

int LineListView::RowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int LineListView::TopRow() const
{
    return verticalScrollBar()->value();
}

int LineListView::FullyVisibleRows() const
{
    // A partly visible row is not counted. The minimum of 1 keeps the scrolling arithmetic
    // meaningful in a viewport lower than one row.
    return std::max(1, viewport()->height() / kItemHeight);
}

int LineListView::RowAt(int y) const
{
    // Rounds down for negative y too, where plain division would put points just above the
    // viewport in the top row. If the height were 16, y = -1 and y = -16 would both give -1, and y
    // = -17 would give -2.
    const int offset = y >= 0 ? y / kItemHeight : -((kItemHeight - 1 - y) / kItemHeight);
    return TopRow() + offset;
}

QRect LineListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model())
        return {};
    // Far-away rows stay far away without overflowing int coordinates.
    const qint64 y = qint64(index.row() - TopRow()) * kItemHeight;
    const int clampedY = int(std::clamp<qint64>(y, -(1 << 28), 1 << 28));
    return QRect(0, clampedY, viewport()->width(), kItemHeight);
}

void LineListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    const int row = index.row();
    const int visible = FullyVisibleRows();
    int top = TopRow();
    switch (hint) {
    // With 10 rows visible from row 5, row 20 gives 20 - 10 + 1 = 11, which makes it the last full
    // row. A row already in view leaves top alone.
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + visible)
            top = row - visible + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - visible + 1;
        break;
    case PositionAtCenter:
        top = row - visible / 2;
        break;
    }
    // The computed top may be negative or past the end; the bar clamps it to its range.
    verticalScrollBar()->setValue(top);
}

QModelIndex LineListView::indexAt(const QPoint& point) const
{
    const int row = RowAt(point.y());
    if (point.x() < 0 || point.x() >= viewport()->width() || row < 0 || row >= RowCount())
        return {};
    return model()->index(row, 0, rootIndex());
}

void LineListView::doItemsLayout()
{
    // Rows need no layout; only the scroll range follows the row count.
    QAbstractItemView::doItemsLayout();
}

void LineListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // Extends the scroll range at once rather than in a delayed layout, so that a scrollTo right
    // after an append can reach the new row.
    updateGeometries();
    const QModelIndex first = model()->index(start, 0, rootIndex());
    // Stretches the first new row's rectangle over the others; cutting it to the viewport then
    // means that rows added out of view cause no repaint.
    const QRect rows = visualRect(first).adjusted(0, 0, 0, (end - start) * kItemHeight);
    viewport()->update(rows.intersected(viewport()->rect()));
}

void LineListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still in the model at this point, so the scroll range has to wait for the
    // delayed layout.
    scheduleDelayedItemsLayout();
}

void LineListView::updateGeometries()
{
    QScrollBar* bar = verticalScrollBar();
    const int visible = FullyVisibleRows();
    // With 100 rows and 10 visible, the last top row is 90; a list that fits gets 0 to 0.
    bar->setRange(0, std::max(0, RowCount() - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void LineListView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State baseState = option.state;
    const QModelIndex current = currentIndex();
    const bool focused = (hasFocus() || viewport()->hasFocus()) && current.isValid();

    const QRect area = event->rect();
    // Covers the rows the exposed area touches, partly visible ones included. An empty list gives
    // last = -1, which skips the loop.
    const int first = std::max(0, RowAt(area.top()));
    const int last = std::min(RowCount() - 1, RowAt(area.bottom()));
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // Reset for each row, or the selected and focus flags would carry over to the next.
        option.state = baseState;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void LineListView::resizeEvent(QResizeEvent* event)
{
    // Skips QListView's relayout on resize: rows do not depend on the width.
    QAbstractItemView::resizeEvent(event);
}

void LineListView::scrollContentsBy(int dx, int dy)
{
    // The scroll bar counts lines.
    viewport()->scroll(dx, dy * kItemHeight);
}

void LineListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked();
}

QModelIndex LineListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = RowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current row, -1 makes MoveDown land on row 0; MoveUp gives -2, which the clamp also
    // turns into 0.
    const int row = current.isValid() ? current.row() : -1;
    // One row less than a full page, to keep some context: with 10 rows in view, paging down from
    // the bottom row makes it the top row.
    const int page = std::max(1, FullyVisibleRows() - 1);
    int target = row;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        target = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        target = row + 1;
        break;
    case MovePageUp:
        target = row - page;
        break;
    case MovePageDown:
        target = row + page;
        break;
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(std::clamp(target, 0, rows - 1), 0, rootIndex());
}

int LineListView::horizontalOffset() const
{
    return 0;
}

int LineListView::verticalOffset() const
{
    return TopRow() * kItemHeight;
}

bool LineListView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void LineListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect area = rect.normalized();
    const int first = std::max(0, RowAt(area.top()));
    const int last = std::min(RowCount() - 1, RowAt(area.bottom()));
    QItemSelection selection;
    if (first <= last)
        selection.select(model()->index(first, 0, rootIndex()),
                         model()->index(last, 0, rootIndex()));
    // Applied even when empty, so a command that clears takes effect where the rectangle touches
    // no row.
    selectionModel()->select(selection, command);
}

QRegion LineListView::visualRegionForSelection(const QItemSelection& selection) const
{
    const int top = TopRow();
    // Used as an inclusive limit, one row beyond the full ones, to cover a partly visible row at
    // the lower edge.
    const int bottom = top + FullyVisibleRows();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last)
            continue;
        region += QRect(0, (first - top) * kItemHeight, viewport()->width(),
                        (last - first + 1) * kItemHeight);
    }
    return region;
}

QSize LineListView::viewportSizeHint() const
{
    // Multiplied in 64 bits because a very long list can exceed int, then capped at Qt's largest
    // widget size.
    const qint64 height = qint64(RowCount()) * kItemHeight;
    return QSize(viewport()->width(), int(std::min<qint64>(height, QWIDGETSIZE_MAX)));
}

} // namespace cardbench
