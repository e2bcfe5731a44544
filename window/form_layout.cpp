/*
 * Computes the main window's control rectangles from client size, column widths and DPI, keeping
 * no state between calls. The column widths are already pixels at the window's DPI, so placement
 * scales only the fixed sizes; after a DPI change the widths must first go through RescaleColumns.
 */
#include "form_layout.h"

#include <algorithm>

namespace cardbench {

namespace {

int NotNegative(int size)
{
    return std::max(0, size);
}

} // namespace

FormColumns InitialColumns(int dpi)
{
    const FormColumns defaults;
    return {ScaleForDpi(defaults.cardListWidth, dpi), ScaleForDpi(defaults.panel2Width, dpi), false};
}

FormColumns RescaleColumns(const FormColumns& columns, int fromDpi, int toDpi)
{
    // Clamping keeps the divisor above 0 and matches ScaleForDpi: 121 going from 96 to 144 dpi
    // becomes 182.
    const int from = ClampDpi(fromDpi);
    const int to = ClampDpi(toDpi);
    return {MulDivRounded(columns.cardListWidth, to, from), MulDivRounded(columns.panel2Width, to, from),
            columns.ioEditDocked};
}

FormPlacement PlaceControls(int clientWidth, int clientHeight, const FormColumns& columns, int dpi)
{
    const auto scaled = [dpi](int size) { return ScaleForDpi(size, dpi); };
    const int height = NotNegative(clientHeight);
    FormPlacement p;
    int x = 0;
    // Each call takes the strip at x and moves x on, so the calls must run from left to right.
    auto column = [&](int width) {
        const Rect placed{x, 0, width, height};
        x += width;
        return placed;
    };
    p.cardList = column(columns.cardListWidth);
    p.splitter1 = column(scaled(kSplitterWidth));
    p.panel2 = column(columns.panel2Width);
    p.splitter2 = column(scaled(kSplitterWidth));
    p.panel1 = column(scaled(kPanel1Width));
    // With the default widths at 96 dpi x is now 385, leaving 354 of a 739-pixel client.
    p.resultMemo = {x, 0, NotNegative(clientWidth - x), height};

    // Inside Panel2's bevel. Until FormCreate docks it, IOEdit stays where
    // it was created, at the bottom of the panel's first size.
    const int editHeight = scaled(kIOEditHeight);
    const int innerWidth = NotNegative(columns.panel2Width - 2 * kPanelBevel);
    const int innerHeight = NotNegative(height - 2 * kPanelBevel);
    if (columns.ioEditDocked) {
        // A height of 196 gives innerHeight 194: the edit starts at 174 and the list above it is
        // 173 high.
        p.ioEdit = {kPanelBevel, kPanelBevel + innerHeight - editHeight, innerWidth, editHeight};
        p.ioList = {kPanelBevel, kPanelBevel, innerWidth, NotNegative(innerHeight - editHeight)};
    } else {
        p.ioEdit = {kPanelBevel, scaled(174), scaled(119), editHeight};
        p.ioList = {kPanelBevel, kPanelBevel, innerWidth, innerHeight};
    }

    p.irqCardEdit = {scaled(8), scaled(8), scaled(121), scaled(21)};
    p.irqWaitButton = {scaled(8), scaled(40), scaled(121), scaled(25)};
    p.irqWaitDataButton = {scaled(8), scaled(72), scaled(121), scaled(25)};
    p.waitLabel = {scaled(8), scaled(104), scaled(121), scaled(81)};
    return p;
}

int SplitterDragWidth(int startWidth, int memoStartWidth, int dx, int dpi)
{
    const int minWidth = ScaleForDpi(kMinPaneWidth, dpi);
    // Both limits include startWidth, so std::clamp never gets a reversed range. Widths of 121 and
    // 354 at 96 dpi allow 30 to 445.
    const int widest = std::max(startWidth, startWidth + memoStartWidth - minWidth);
    const int narrowest = std::min(minWidth, startWidth);
    return std::clamp(startWidth + dx, narrowest, widest);
}

} // namespace cardbench
