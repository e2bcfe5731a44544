#pragma once

#include <functional>

#include <windows.h>

namespace cardbench {

// A 3-pixel bar right of the control it resizes, with the size cursor.
// Dragging it changes only that control's width, live, within the limits of
// SplitterDragWidth: the bar asks for ResultMemo's width when the drag
// begins and hands each new width to setWidth, which places the columns.
struct SplitterBar {
    HWND resized = nullptr;
    std::function<int()> memoWidth;
    std::function<void(int)> setWidth;

    // Set during a drag.
    bool dragging = false;
    int dragStartX = 0;
    int startWidth = 0;
    int memoStartWidth = 0;
};

// The bar must outlive its window.
HWND CreateSplitterBar(HWND form, int id, SplitterBar& bar);

} // namespace cardbench
