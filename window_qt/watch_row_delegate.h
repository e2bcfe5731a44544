#pragma once

#include <QStyledItemDelegate>

namespace cardbench {

class PortWatch;

// Item roles of a Watch row, set by the window after each round.
enum WatchRole {
    kWatchValueRole = Qt::UserRole,   // quint32
    kWatchBitsRole,                   // int: 8, 16 or 32
    kWatchMarkedRole,                 // quint32: bits just changed
    kWatchChangesRole,                // qulonglong
    kWatchAnswerRole,                 // QString
};

// Draws a Watch row as columns: the answer, the value in hex, the bits as
// numbered cells (most significant first, set bits filled, just-changed bits
// framed in the highlight colour), and the change count.
class WatchRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where each column starts, for the header above the rows.
    static int AnswerLeft() { return 4; }
    static int ValueLeft() { return 120; }
    static int BitsLeft() { return 200; }
    static int ChangesLeft() { return 200 + BitsWidth(32) + 12; }
    static int BitsWidth(int bits) { return bits * kCellWidth + (bits / 4 - 1) * kGroupGap; }
    static constexpr int kRowHeight = 30;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static constexpr int kCellWidth = 13;
    static constexpr int kGroupGap = 4;
};

} // namespace cardbench
