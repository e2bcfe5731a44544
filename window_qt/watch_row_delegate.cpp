/*
 * Paints a Watch row from the roles stored in its item, without reaching the watch itself. The
 * style draws the background first, then the text columns go into the lower half of the row and
 * the bit cells use its full height. The column offsets are shared with the window's header, so a
 * change to them moves both.
 */
#include "watch_row_delegate.h"

#include <QApplication>
#include <QPainter>

namespace cardbench {

void WatchRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    // The background and focus of the row as the style draws them, no text.
    QStyleOptionViewItem background = option;
    // This call fills in the item's display text, so the text has to be cleared after it;
    // otherwise the style would draw the sentence beneath the columns.
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor marked = palette.color(QPalette::Link);
    const QRect r = option.rect;
    const auto bits = index.data(kWatchBitsRole).toInt();
    const auto value = index.data(kWatchValueRole).toUInt();
    const auto markedBits = index.data(kWatchMarkedRole).toUInt();

    painter->save();
    painter->setPen(text);
    const int textTop = r.top() + kRowHeight / 2 - 1;
    const QRect line(r.left(), textTop, r.width(), kRowHeight / 2);
    painter->drawText(line.adjusted(AnswerLeft(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(kWatchAnswerRole).toString());
    // Four bits make one hex digit: with 8 bits, the value 10 is padded to two digits and shown as
    // "0A".
    painter->drawText(line.adjusted(ValueLeft(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("%1").arg(value, bits / 4, 16, QLatin1Char('0')).toUpper());
    painter->drawText(line.adjusted(ChangesLeft(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QString::number(index.data(kWatchChangesRole).toULongLong()));

    // The bits: each cell its number above, its box below; MSB at the left.
    QFont small = painter->font();
    small.setPixelSize(8);
    painter->setFont(small);
    int x = r.left() + BitsLeft();
    // An item without a bit count yields 0 here, and no cell is drawn.
    for (int bit = bits - 1; bit >= 0; --bit) {
        const QRect number(x, r.top() + 1, kCellWidth, kRowHeight / 2 - 3);
        const QRect box(x + 1, textTop + 2, kCellWidth - 3, kRowHeight / 2 - 4);
        painter->setPen(text);
        painter->drawText(number, Qt::AlignCenter, QString::number(bit));
        const bool set = (value >> bit) & 1u;
        const bool justChanged = (markedBits >> bit) & 1u;
        painter->setPen(QPen(justChanged ? marked : text, justChanged ? 2 : 1));
        painter->setBrush(set ? QBrush(text) : Qt::NoBrush);
        painter->drawRect(box);
        // The gap follows bits 28, 24 and so on down to 4, splitting the cells into groups of
        // four; the one after bit 0 has no cell behind it.
        x += kCellWidth + (bit % 4 == 0 ? kGroupGap : 0);
    }
    // Gives back the pen, brush and font, as the view uses the same painter for the next row.
    painter->restore();
}

QSize WatchRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // ChangesLeft is 200 + (32 * 13 + 7 * 4) + 12 = 656, so the hint is 716 pixels wide, whatever
    // the row's own bit count.
    return {ChangesLeft() + 60, kRowHeight};
}

} // namespace cardbench
