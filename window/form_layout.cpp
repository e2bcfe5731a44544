#include "form_layout.h"

#include <algorithm>

namespace cardbench {

namespace {

int NotNegative(int size)
{
    return std::max(0, size);
}

} // namespace

FormPlacement PlaceControls(int clientWidth, int clientHeight, const FormColumns& columns)
{
    const int height = NotNegative(clientHeight);
    FormPlacement p;
    int x = 0;
    auto column = [&](int width) {
        const Rect placed{x, 0, width, height};
        x += width;
        return placed;
    };
    p.cardList = column(columns.cardListWidth);
    p.splitter1 = column(kSplitterWidth);
    p.panel2 = column(columns.panel2Width);
    p.splitter2 = column(kSplitterWidth);
    p.panel1 = column(kPanel1Width);
    p.resultMemo = {x, 0, NotNegative(clientWidth - x), height};

    // Inside Panel2's bevel. Until FormCreate docks it, IOEdit stays where
    // it was created, at the bottom of the panel's first size.
    const int innerWidth = NotNegative(columns.panel2Width - 2 * kPanelBevel);
    const int innerHeight = NotNegative(height - 2 * kPanelBevel);
    if (columns.ioEditDocked) {
        p.ioEdit = {kPanelBevel, kPanelBevel + innerHeight - kIOEditHeight, innerWidth, kIOEditHeight};
        p.ioList = {kPanelBevel, kPanelBevel, innerWidth, NotNegative(innerHeight - kIOEditHeight)};
    } else {
        p.ioEdit = {kPanelBevel, 174, 119, kIOEditHeight};
        p.ioList = {kPanelBevel, kPanelBevel, innerWidth, innerHeight};
    }

    p.irqCardEdit = {8, 8, 121, 21};
    p.irqWaitButton = {8, 40, 121, 25};
    p.irqWaitDataButton = {8, 72, 121, 25};
    p.waitLabel = {8, 104, 121, 81};
    return p;
}

int SplitterDragWidth(int startWidth, int memoStartWidth, int dx)
{
    const int widest = std::max(startWidth, startWidth + memoStartWidth - kMinPaneWidth);
    const int narrowest = std::min(kMinPaneWidth, startWidth);
    return std::clamp(startWidth + dx, narrowest, widest);
}

} // namespace cardbench
