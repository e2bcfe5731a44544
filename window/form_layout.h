#pragma once

#include "dpi_scale.h"

namespace cardbench {

// A control's place inside its parent's client area, in pixels.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// What the operator can change about the columns: the widths the two
// splitters set, in pixels at the window's DPI (the defaults are at 96 dpi;
// see InitialColumns), and whether FormCreate has docked IOEdit yet.
struct FormColumns {
    int cardListWidth = 121;
    int panel2Width = 121;
    bool ioEditDocked = false;
};

// Where every control of the main window sits for a client size. From left
// to right: CardList, Splitter1, Panel2, Splitter2 and Panel1 are docked to
// the left edge and take the full height; ResultMemo fills what is left, so
// it alone takes a change of width. Panel2 and Panel1 have a raised 1-pixel
// bevel; Panel2 holds IOList above IOEdit once IOEdit is docked to its bottom
// edge, and Panel1 holds the wait controls at fixed places. Children of a
// panel are in the panel's coordinates. Every fixed size is given at 96 dpi
// and placed scaled to the window's DPI (ScaleForDpi); the bevel alone stays
// one pixel, as the panel draws it.
struct FormPlacement {
    Rect cardList, splitter1, panel2, ioList, ioEdit, splitter2, panel1;
    Rect irqCardEdit, irqWaitButton, irqWaitDataButton, waitLabel;
    Rect resultMemo;
};

// At 96 dpi.
inline constexpr int kClientWidth = 739;
inline constexpr int kClientHeight = 196;
inline constexpr int kItemHeight = 13; // a list box's line
inline constexpr int kSplitterWidth = 3;
inline constexpr int kPanel1Width = 137;
inline constexpr int kPanelBevel = 1; // at every DPI: a drawn line
inline constexpr int kIOEditHeight = 21;
// A splitter never makes its control, or ResultMemo, narrower than this.
inline constexpr int kMinPaneWidth = 30;

// The columns' first widths at dpi.
FormColumns InitialColumns(int dpi);
// The operator's widths carried from one DPI to another (the window moved to
// a monitor of another scale): each keeps its share of the form.
FormColumns RescaleColumns(const FormColumns& columns, int fromDpi, int toDpi);

// The Qt window calls this at kBaseDpi: Qt lays out in device-independent
// pixels and scales them itself.
FormPlacement PlaceControls(int clientWidth, int clientHeight, const FormColumns& columns, int dpi);

// The width of a splitter's control during a drag that has moved the mouse
// by dx: at least kMinPaneWidth (scaled to dpi), and no wider than leaves
// ResultMemo that much of its width when the drag began. A control that
// already is narrower (or a ResultMemo that already is) is never pushed
// further: the drag may only move the other way.
int SplitterDragWidth(int startWidth, int memoStartWidth, int dx, int dpi);

} // namespace cardbench
