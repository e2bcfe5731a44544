#include "splitter_bar.h"

#include "form_layout.h"
#include "window_class.h"
#include "window_procedure.h"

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

} // namespace

LRESULT SplitterBar::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND bar = window.get();
    switch (message) {
    case WM_LBUTTONDOWN:
        SetCapture(bar);
        dragging = true;
        dragStartX = ScreenX(bar, lParam);
        startWidth = Width(resized);
        memoStartWidth = memoWidth();
        return 0;
    case WM_MOUSEMOVE:
        if (dragging) {
            const int width = SplitterDragWidth(startWidth, memoStartWidth, ScreenX(bar, lParam) - dragStartX, dpi);
            if (width != Width(resized))
                setWidth(width);
        }
        return 0;
    case WM_LBUTTONUP:
        if (dragging)
            ReleaseCapture(); // ends the drag through WM_CAPTURECHANGED
        return 0;
    case WM_CAPTURECHANGED:
        dragging = false;
        return 0;
    default:
        return DefWindowProcW(bar, message, wParam, lParam);
    }
}

HWND CreateSplitterBar(HWND form, int id, SplitterBar& bar)
{
    RegisterWindowClass({kSplitterClass,
                         OwnedWindowProcedure<SplitterBar, &SplitterBar::window, &SplitterBar::HandleMessage>,
                         LoadCursorW(nullptr, IDC_SIZEWE)});
    CreateWindowExW(0, kSplitterClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, form,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), &bar);
    return bar.window.get();
}

} // namespace cardbench
