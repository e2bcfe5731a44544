/*
 * Paints a cell of numbered bit boxes and tells its callers how much room one takes. The sizes and
 * the drawing both go through Geometry, which works from a font alone, so they agree as long as
 * both are given the same font. The value, the bit count and the marked bits are read from the
 * index's roles at each call, and nothing is kept between calls.
 */
#include "watch_bits_delegate.h"

#include "watch_table_model.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace cardbench {

namespace {

// The bit numbers: the user's font, a fifth smaller, so that two digits sit
// above a box no wider than they are.
QFont NumberFont(const QFont& font)
{
    QFont numbers = font;
    // A font set in pixels has no point size and reports a negative one, so it is scaled by its
    // pixel size: 16 px becomes 12.
    if (font.pointSizeF() > 0)
        numbers.setPointSizeF(font.pointSizeF() * 0.8);
    else
        numbers.setPixelSize(std::max(1, font.pixelSize() * 4 / 5));
    return numbers;
}

struct Geometry {
    int margin, cell, gap, numberHeight, boxHeight;

    explicit Geometry(const QFont& font)
    {
        const QFontMetrics numbers(NumberFont(font));
        const QFontMetrics text(font);
        margin = std::max(2, text.height() / 6);
        cell = numbers.horizontalAdvance(QStringLiteral("88")) + std::max(2, numbers.height() / 6);
        gap = std::max(3, cell / 4);
        numberHeight = numbers.height();
        boxHeight = std::max(6, text.height() * 2 / 3);
    }
    // Gaps stand only between groups of four: 8 bits with margin 2, cell 16 and gap 4 take 4 + 128
    // + 4 = 136 pixels.
    int Width(int bits) const { return 2 * margin + bits * cell + (bits / 4 - 1) * gap; }
    // The extra pixel is for the outline, which drawRect puts one pixel beyond the box's height.
    int Height() const { return 2 * margin + numberHeight + boxHeight + 1; }
};

} // namespace

QSize WatchBitsDelegate::CellSize(const QFont& font, int bits)
{
    const Geometry geometry(font);
    return {geometry.Width(bits), geometry.Height()};
}

void WatchBitsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // The background and focus of the cell as the style draws them, no text.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Cleared after initStyleOption, which fills in the model's display text.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const int bits = index.data(kWatchBitsRole).toInt();
    if (bits <= 0)
        return; // not read yet
    const auto value = index.data(kWatchValueRole).toUInt();
    const auto marked = index.data(kWatchMarkedRole).toUInt();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor markColour = option.palette.color(QPalette::Link);
    const Geometry geometry(option.font);

    painter->save();
    painter->setFont(NumberFont(option.font));
    // Centred in the row; in a row that is too low the boxes start at its top, not above it.
    const int top = option.rect.top() + std::max(0, (option.rect.height() - geometry.Height()) / 2) + geometry.margin;
    int x = option.rect.left() + geometry.margin;
    const int boxWidth = std::max(4, geometry.cell * 2 / 3);
    for (int bit = bits - 1; bit >= 0; --bit) {
        const QRect number(x, top, geometry.cell, geometry.numberHeight);
        const QRect box(x + (geometry.cell - boxWidth) / 2, top + geometry.numberHeight, boxWidth,
                        geometry.boxHeight);
        painter->setPen(text);
        painter->drawText(number, Qt::AlignCenter, QString::number(bit));
        // Frame and fill are independent: a bit that just went to 0 is an empty box with a
        // coloured frame.
        const bool justChanged = (marked >> bit) & 1u;
        painter->setPen(QPen(justChanged ? markColour : text, justChanged ? std::max(2, geometry.margin) : 1));
        painter->setBrush((value >> bit) & 1u ? QBrush(text) : Qt::NoBrush);
        painter->drawRect(box);
        x += geometry.cell + (bit % 4 == 0 ? geometry.gap : 0);
    }
    painter->restore();
}

QSize WatchBitsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A row not read yet reports 0 bits, for which the width formula would subtract a gap, so it
    // is sized as 8.
    return CellSize(option.font, std::max(8, index.data(kWatchBitsRole).toInt()));
}

} // namespace cardbench
