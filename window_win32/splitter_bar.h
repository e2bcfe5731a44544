#pragma once

#include "dpi_scale.h"
#include "owned_handles.h"

#include <functional>

#include <windows.h>

namespace cardbench {

// A 3-pixel bar (at 96 dpi) right of the control it resizes, with the size
// cursor. Dragging it changes only that control's width, live, within the
// limits of SplitterDragWidth at the form's DPI: the bar asks for
// ResultMemo's width when the drag begins and hands each new width to
// setWidth, which places the columns.
struct SplitterBar {
    HWND resized = nullptr;
    std::function<int()> memoWidth;
    std::function<void(int)> setWidth;
    int dpi = kBaseDpi; // the form's, kept up to date by the form

    // Set during a drag.
    bool dragging = false;
    int dragStartX = 0;
    int startWidth = 0;
    int memoStartWidth = 0;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Its window: made by CreateSplitterBar, destroyed with the bar or with
    // the form. Last, as in every window object.
    OwnedWindow window;
};

// Makes the bar's window; null if Windows cannot.
HWND CreateSplitterBar(HWND form, int id, SplitterBar& bar);

} // namespace cardbench
