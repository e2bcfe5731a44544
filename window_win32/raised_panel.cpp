/*
 * Makes a bordered child window that paints its own bevel and hands its controls' notifications up
 * to its parent, whose answer goes back to the control.
 */
#include "raised_panel.h"

#include "window_class.h"

namespace cardbench {

namespace {

constexpr wchar_t kPanelClass[] = L"TPanel";

LRESULT CALLBACK PanelProcedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_CONTEXTMENU: // as the control sent it, naming itself
    case WM_DRAWITEM:
        // Sent, not posted: the DRAWITEMSTRUCT behind lParam is valid only while the message is
        // being handled.
        return SendMessageW(GetParent(panel), message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(panel, &paint);
        RECT bevel;
        GetClientRect(panel, &bevel);
        DrawEdge(dc, &bevel, BDR_RAISEDINNER, BF_RECT);
        EndPaint(panel, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(panel, message, wParam, lParam);
    }
}

} // namespace

HWND CreateRaisedPanel(HWND form, int id)
{
    RegisterWindowClass({kPanelClass, PanelProcedure, LoadCursorW(nullptr, IDC_ARROW)});
    // Made with no size: the creator places it. WS_CLIPCHILDREN keeps the background and bevel
    // from being painted over the controls inside.
    return CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, form,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

} // namespace cardbench
