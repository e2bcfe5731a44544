#pragma once

#include <QStyledItemDelegate>

namespace cardbench {

// Draws a Watch row's Bits cell: one numbered box per bit, most significant
// first in groups of four, set bits filled, just-changed bits framed in the
// link colour. Every size comes from the view's font, so the cell follows
// the user's font and the screen's scale.
class WatchBitsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell's size for so many bits in font; the row's height too.
    static QSize CellSize(const QFont& font, int bits);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace cardbench
