/*
 * Turns mouse drags on a narrow child window into new widths for another control. The press
 * records the pointer's place and the widths, each move works out a width from those, and losing
 * the mouse capture ends the drag. All of this state lives in the SplitterBar given at creation,
 * which the procedure reaches through the window's user data.
 */
#include "splitter_bar.h"

#include "form_layout.h"
#include "window_class.h"

#include <windowsx.h>

namespace cardbench {

namespace {

constexpr wchar_t kSplitterClass[] = L"TSplitter";

int Width(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return r.right - r.left;
}

// Screen coordinates: the bar itself moves while it is dragged.
int ScreenX(HWND bar, LPARAM lParam)
{
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(bar, &point);
    return point.x;
}

LRESULT CALLBACK SplitterProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* bar = reinterpret_cast<SplitterBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!bar)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
        // Capture keeps the moves coming here when the pointer runs ahead of the narrow bar.
        SetCapture(window);
        bar->dragging = true;
        bar->dragStartX = ScreenX(window, lParam);
        bar->startWidth = Width(bar->resized);
        bar->memoStartWidth = bar->memoWidth();
        return 0;
    case WM_MOUSEMOVE:
        if (bar->dragging) {
            // Measured from the press, not from the previous move, so limits and rounding do not
            // add up: pressed at x 500 and now at 530, the offset is 30 whatever came between.
            const int width = SplitterDragWidth(bar->startWidth, bar->memoStartWidth,
                                                ScreenX(window, lParam) - bar->dragStartX, bar->dpi);
            if (width != Width(bar->resized))
                bar->setWidth(width);
        }
        return 0;
    case WM_LBUTTONUP:
        if (bar->dragging)
            ReleaseCapture(); // ends the drag through WM_CAPTURECHANGED
        return 0;
    // Also arrives when another window takes the capture, so a drag cut short that way does not
    // stay on.
    case WM_CAPTURECHANGED:
        bar->dragging = false;
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

HWND CreateSplitterBar(HWND form, int id, SplitterBar& bar)
{
    RegisterWindowClass({kSplitterClass, SplitterProcedure, LoadCursorW(nullptr, IDC_SIZEWE)});
    return CreateWindowExW(0, kSplitterClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, form,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), &bar);
}

} // namespace cardbench
